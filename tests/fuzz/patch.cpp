// patch.dat as patcher.exe reads and checks it before it writes a single file.
// Whatever the archive says, every file it would write lies inside the game folder
// and takes its data from inside the archive.
#include "common/safe_file.h"
#include "fuzz_support.h"
#include "levelfiles/dpack.h"
#include "patch_check.h"

namespace {

// The same promise, stated apart from the patcher's own check.
bool staysInside(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  std::filesystem::path p(path);
  for (const auto& part : p)
    if (part == ".." || part == "." || part.empty()) return false;
  return p.is_relative();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::scratchDir() / "patch.dat";
  if (!fuzz::writeFile(file, {data, size})) return 0;
  levelfiles::DPackDirectory dir;
  if (levelfiles::readPackDirectory(file, dir) != levelfiles::PackStatus::Ok) return 0;
  auto bytes = common::readWholeFile(file, size_t(1) << 26);
  FUZZ_REQUIRE(bytes);

  std::vector<std::string> refusals;
  const auto files = patcher::checkPatch(dir, bytes->size(), refusals);
  FUZZ_REQUIRE(refusals.empty() ? files.size() == dir.entries.size() : files.empty());
  for (const auto& f : files) {
    FUZZ_REQUIRE(staysInside(f.path));
    FUZZ_REQUIRE(f.offset <= bytes->size() && f.size <= bytes->size() - f.offset);
  }
  // The path check alone, on the input as one name.
  std::string why;
  const std::string name(fuzz::text({data, size}));
  if (patcher::safeRelativePath(name, why)) FUZZ_REQUIRE(staysInside(name));
  return 0;
}
