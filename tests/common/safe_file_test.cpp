/*
 * Checks file replacement. writeFileAtomically and the streamed AtomicFileWriter replace the
 * target only when the whole write succeeds, and the replacement keeps the old file's permission
 * bits and leaves no extra file in the folder. readWholeFile returns a file's bytes only when the
 * file is a readable regular file no larger than the given bound.
 */
#include "common/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"

namespace {

// The span points into s without copying, so it is only valid while s lives; here each temporary
// string outlives the call it is passed to.
std::span<const uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(SafeFile, ReplacesTheTargetAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir / "kv.cfg";
  writeText(target, "old contents");
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(common::writeFileAtomically(target, asBytes("new")));
  EXPECT_EQ(readText(target), "new");
  // Seeing only kv.cfg in the folder shows that the temporary file was renamed or removed.
  EXPECT_EQ(listFolder(dir.path), std::vector<std::string>{"kv.cfg"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  // A folder in the way of the rename: the write fails and nothing else changes.
  const auto blocked = dir / "level";
  std::filesystem::create_directory(blocked);
  writeText(blocked / "inside", "keep");
  // The rename cannot replace a folder, so the call reports failure.
  EXPECT_FALSE(common::writeFileAtomically(blocked, asBytes("digest")));
  EXPECT_EQ(readText(blocked / "inside"), "keep");
  // No temporary file is left beside the folder after the failure.
  EXPECT_EQ(listFolder(dir.path), std::vector<std::string>{"level"});
  // A folder that does not exist.
  EXPECT_FALSE(common::writeFileAtomically(dir / "missing/file", asBytes("x")));
}

TEST(SafeFile, StreamedWriterDiscardsUnlessCommitted) {
  TempDir dir;
  const auto target = dir / "map.lvx";
  writeText(target, "previous");
  {
    common::AtomicFileWriter w;
    ASSERT_TRUE(w.open(target));
    ASSERT_TRUE(w.write("half", 4));
  }
  EXPECT_EQ(readText(target), "previous");
  EXPECT_EQ(listFolder(dir.path), std::vector<std::string>{"map.lvx"});
  common::AtomicFileWriter w;
  ASSERT_TRUE(w.open(target));
  ASSERT_TRUE(w.write("whole", 5));
  // Only commit puts the new bytes in place of the target.
  ASSERT_TRUE(w.commit());
  EXPECT_EQ(readText(target), "whole");
}

TEST(SafeFile, ReadWholeFileHonoursItsBound) {
  TempDir dir;
  const auto p = dir / "data";
  writeText(p, std::string(70000, 'x'));
  // The bound is inclusive: a 70000-byte file is read with a bound of 70000 and refused with
  // 69999.
  EXPECT_EQ(common::readWholeFile(p, 70000)->size(), 70000u);
  EXPECT_FALSE(common::readWholeFile(p, 69999));
  EXPECT_FALSE(common::readWholeFile(dir / "absent", 10));
  EXPECT_FALSE(common::readWholeFile(dir.path, 10));  // a folder
  writeText(p, "");
  // An empty file within a zero bound gives an empty vector, not a failure.
  EXPECT_TRUE(common::readWholeFile(p, 0)->empty());
}

}  // namespace
