// The update path end to end against the real server, and patcher.exe on real
// patch archives.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cctype>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "common/log.h"
#include "levelfiles/dpack.h"
#include "online/update.h"
#include "online_test_support.h"

namespace {

// Turns a case description into a gtest parameter name by replacing each character that is not a
// letter or digit with '_'. For example, "one file twice" becomes "one_file_twice".
std::string testName(std::string what) {
  for (char& c : what)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return what;
}

using namespace online_test;

// The key file passed to the server program's sign subcommand for every correctly signed file in
// these tests.
const std::string kSecretKey = std::string(KORVANA_KEY_DIR) + "/update_key.secret";

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Each file becomes a pack entry of kind "file", named by its path inside the game folder. A
// failed ASSERT_TRUE returns only from this helper; the caller carries on with the failure
// recorded.
void writePatch(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<levelfiles::PackInput> entries;
  for (const auto& [name, data] : files) entries.push_back({"file", name, bytesOf(data)});
  ASSERT_TRUE(levelfiles::writePack(path, entries));
}

// Signs by running the server program's sign subcommand. The request lists below show the host
// then serving the file's ".sig" next to it.
void sign(const fs::path& file) {
  ASSERT_EQ(runProgram({KORVANA_SERVER_BIN, "sign", file.string(), "--key", kSecretKey}), 0);
}

// Children of this process that have exited but were never reaped.
int zombieChildren() {
  // Reads /proc/<pid>/stat of every process. State and parent pid are taken after the last ')',
  // because the command name in parentheses may itself hold spaces or ')'. /proc entries without a
  // stat file read as empty and are skipped.
  int count = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    std::string stat = readText(fs::path("/proc") / e->d_name / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z')
      ++count;
  }
  if (proc) closedir(proc);
  return count;
}

// Polls up to 500 times, 10 ms apart (about 5 s, not scaled), then checks once more so a result
// arriving right at the end still counts.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Each test gets its own server, a game folder and an update offered from the server's files
// folder. settings_ points the client at the server's URL and at that game folder.
class Update : public ::testing::Test {
 protected:
  // The server must be running before prepare(), since files_ comes from it and prepare() writes
  // and signs files there.
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>(dir_.path());
    ASSERT_TRUE(server_->running());
    files_ = server_->filesDir();
    game_ = dir_.path() / "game";
    prepare();
    log_.openLog(dir_.path() / "log.txt", "test");
    settings_.webHost = server_->url();
    settings_.gameDir = game_;
  }
  // A game folder at 1.0.2 and a server folder offering a correctly signed 1.0.3.
  void prepare() {
    // Removing the whole game folder first also clears any patch.dat, patcher.exe, patch.log or
    // marker file left by an earlier case.
    fs::remove_all(game_);
    fs::create_directories(game_ / "levels");
    writeBytes(game_ / "levels/custom.lvx", "OLD LEVEL");
    writeBytes(files_ / "update.cfg", "# offered to 1.0.2 players\nversion 1.0.3\npatch patch.dat\n");
    writePatch(files_ / "patch.dat", {{"levels/custom.lvx", "NEW LEVEL"}});
    sign(files_ / "patch.dat");
    fs::copy_file(KORVANA_PATCHER_BIN, files_ / "patcher.exe", fs::copy_options::overwrite_existing);
    sign(files_ / "patcher.exe");
  }
  // The patcher runs as a separate process, so this polls until the level holds the expected text,
  // patch.dat is gone and patch.log exists: the three signs of a finished run.
  bool patchApplied(const std::string& expected) {
    return waitFor([&] {
      return readText(game_ / "levels/custom.lvx") == expected && !fs::exists(game_ / "patch.dat") &&
             fs::exists(game_ / "patch.log");
    });
  }

  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
  fs::path files_, game_;
  common::Log log_;
  online::UpdateSettings settings_;
};

// On the first run there is no patcher in the game folder. The client fetches the version reply,
// the patch, its signature, the patcher and its signature, in that order, and then starts the
// patcher. The patcher is left executable and no child is left unreaped.
TEST_F(Update, SignedPatchIsWrittenThePatcherFetchedStartedAndTheFileReplaced) {
  EXPECT_EQ(online::checkForUpdate(settings_, log_), online::UpdateOutcome::Started) << [&] {
    log_.closeLog();
    return readText(dir_.path() / "log.txt");
  }();
  ASSERT_TRUE(patchApplied("NEW LEVEL"));
  EXPECT_NE(readText(game_ / "patch.log").find("replaced levels/custom.lvx"), std::string::npos);
  EXPECT_EQ(::access((game_ / "patcher.exe").c_str(), X_OK), 0);
  EXPECT_EQ(server_->requests(5), (std::vector<std::string>{
                                      "GET /update.php 200", "GET /download/patch.dat 200",
                                      "GET /download/patch.dat.sig 200", "GET /download/patcher.exe 200",
                                      "GET /download/patcher.exe.sig 200"}));
  EXPECT_EQ(zombieChildren(), 0);

  // patcher.exe is there now: the version reply, the patch and the patcher's signature
  // are fetched, and the patcher present is checked against that signature.
  writePatch(files_ / "patch.dat", {{"levels/custom.lvx", "NEWER LEVEL"}});
  sign(files_ / "patch.dat");
  EXPECT_EQ(online::checkForUpdate(settings_, log_), online::UpdateOutcome::Started);
  ASSERT_TRUE(patchApplied("NEWER LEVEL"));
  auto requests = server_->requests(9);
  // Only the requests after the first five belong to the second run, and patcher.exe itself is not
  // downloaded again.
  EXPECT_EQ(std::vector<std::string>(requests.begin() + 5, requests.end()),
            (std::vector<std::string>{"GET /update.php 200", "GET /download/patch.dat 200",
                                      "GET /download/patch.dat.sig 200", "GET /download/patcher.exe.sig 200"}));
  EXPECT_EQ(zombieChildren(), 0);
}

// A reply naming the game's own version ends the check after update.php: nothing is downloaded and
// no patch.dat is written.
TEST_F(Update, SameVersionFetchesNothingMore) {
  writeBytes(files_ / "update.cfg", "version 1.0.2\npatch patch.dat\n");
  EXPECT_EQ(online::checkForUpdate(settings_, log_), online::UpdateOutcome::NoUpdate);
  EXPECT_EQ(server_->requests(1), std::vector<std::string>{"GET /update.php 200"});
  EXPECT_FALSE(fs::exists(game_ / "patch.dat"));
}

// Each case spoils one signed file and expects BadSignature, with the level keeping its old text.
// A bad patch is never written into the game folder. With a bad patcher the patch is written first
// (patchWritten true), but the patcher is neither saved nor started. prepare() restores everything
// before the next case.
TEST_F(Update, NothingUnsignedOrBadlySignedIsWrittenOrStarted) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    bool patchWritten;
  };
  const Case cases[] = {
      {"patch changed after signing", [&] { writePatch(files_ / "patch.dat", {{"levels/custom.lvx", "EVIL"}}); },
       false},
      {"patch without signature", [&] { fs::remove(files_ / "patch.dat.sig"); }, false},
      {"signature too short", [&] { writeBytes(files_ / "patch.dat.sig", "short"); }, false},
      {"patch signed by another key",
       [&] {
         // A fresh libsodium key pair gives a valid signature from a key other than the tests'
         // own. A failed ASSERT here returns only from the lambda.
         unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
         ASSERT_EQ(sodium_init() < 0, false);
         crypto_sign_keypair(pk, sk);
         writeBytes(dir_.path() / "other.secret", std::string(reinterpret_cast<char*>(sk), sizeof sk));
         ASSERT_EQ(runProgram({KORVANA_SERVER_BIN, "sign", (files_ / "patch.dat").string(), "--key",
                               (dir_.path() / "other.secret").string()}),
                   0);
       },
       false},
      {"patcher changed after signing", [&] { writeBytes(files_ / "patcher.exe", "#!/bin/sh\ntouch pwned\n"); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    EXPECT_EQ(online::checkForUpdate(settings_, log_), online::UpdateOutcome::BadSignature);
    EXPECT_EQ(fs::exists(game_ / "patch.dat"), c.patchWritten);
    EXPECT_FALSE(fs::exists(game_ / "patcher.exe"));
    EXPECT_EQ(readText(game_ / "levels/custom.lvx"), "OLD LEVEL");
    prepare();
  }
  log_.closeLog();
  // At least one case must have logged a line containing "signature for".
  EXPECT_NE(readText(dir_.path() / "log.txt").find("signature for"), std::string::npos);
}

// Each case leaves a patcher in the game folder that the host's signature does not cover, or gives
// no signature to check it against. The client must neither start it nor download a replacement.
TEST_F(Update, APatcherInTheFolderThatTheKeyDidNotSignIsNotStarted) {
  // A patcher that would leave a mark, in place of the real one.
  const std::string tampered = "#!/bin/sh\ntouch started\n";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* logged;
  };
  const Case cases[] = {
      {"tampered", [&] { writeBytes(game_ / "patcher.exe", tampered); },
       "Bad signature for patcher.exe in the game folder: not started"},
      {"signed patcher, the host serves no signature",
       [&] {
         fs::copy_file(KORVANA_PATCHER_BIN, game_ / "patcher.exe");
         fs::remove(files_ / "patcher.exe.sig");
       },
       "No signature for patcher.exe in the game folder: not started"},
      {"the host's signature is for another file",
       [&] {
         writeBytes(game_ / "patcher.exe", tampered);
         writeBytes(files_ / "patcher.exe", tampered + "# padding\n");
         sign(files_ / "patcher.exe");
       },
       "Bad signature for patcher.exe in the game folder: not started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    ::chmod((game_ / "patcher.exe").c_str(), 0755);
    EXPECT_EQ(online::checkForUpdate(settings_, log_), online::UpdateOutcome::BadSignature);
    // The log is closed so it can be read, then reopened at the end of the loop before prepare()
    // resets the folders.
    log_.closeLog();
    EXPECT_NE(readText(dir_.path() / "log.txt").find(c.logged), std::string::npos)
        << readText(dir_.path() / "log.txt");
    // The patcher present is kept as it was and never run; nothing was downloaded in its place.
    EXPECT_FALSE(fs::exists(game_ / "started"));
    EXPECT_FALSE(fs::exists(game_ / "patch.log"));
    // With no minimum, requests() returns what the server has logged so far without waiting.
    for (const auto& request : server_->requests()) EXPECT_NE(request, "GET /download/patcher.exe 200");
    log_.openLog(dir_.path() / "log.txt", "test");
    prepare();
  }
}

// ---- patcher.exe on its own -------------------------------------------------------

struct PatcherCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> entries;
  // applied means the patcher should exit 0, write every entry and remove patch.dat. Otherwise it
  // should exit 1, change nothing and log a refusal.
  bool applied;
};

// Lets gtest print the case description instead of the struct's raw bytes in failure messages.
void PrintTo(const PatcherCase& c, std::ostream* os) { *os << c.what; }

class Patcher : public ::testing::TestWithParam<PatcherCase> {};

// Runs the patcher with the game folder as working directory, where it reads patch.dat and writes
// patch.log. A refused patch must leave a.lvx as it was, must not create b.lvx even when b.lvx is
// listed before the bad entry, and must not write "escaped" outside the folder.
TEST_P(Patcher, AppliesSafePatchesWhole) {
  const PatcherCase& c = GetParam();
  TempDir dir;
  fs::path game = dir.path() / "game";
  fs::create_directories(game / "levels");
  writeBytes(game / "levels/a.lvx", "OLD");
  writePatch(game / "patch.dat", c.entries);
  EXPECT_EQ(runProgram({KORVANA_PATCHER_BIN}, game), c.applied ? 0 : 1);
  EXPECT_EQ(fs::exists(game / "patch.dat"), !c.applied);
  std::string log = readText(game / "patch.log");
  if (c.applied) {
    for (const auto& [name, data] : c.entries) EXPECT_EQ(readText(game / name), data) << name;
    EXPECT_NE(log.find("patch.dat removed"), std::string::npos) << log;
  } else {
    EXPECT_EQ(readText(game / "levels/a.lvx"), "OLD");
    EXPECT_FALSE(fs::exists(game / "levels/b.lvx"));
    EXPECT_FALSE(fs::exists(dir.path() / "escaped"));
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
  }
}

// Several refused cases put a valid levels/b.lvx ahead of the bad entry, so these cases also check
// that a patch is applied whole or not at all.
INSTANTIATE_TEST_SUITE_P(
    Paths, Patcher,
    ::testing::Values(
        PatcherCase{"replace and create nested", {{"levels/a.lvx", "NEW"}, {"levels/new/deep/b.lvx", "B"}}, true},
        PatcherCase{"empty file", {{"levels/a.lvx", ""}}, true},
        PatcherCase{"parent folder", {{"levels/b.lvx", "B"}, {"../escaped", "X"}}, false},
        PatcherCase{"parent inside", {{"levels/b.lvx", "B"}, {"levels/../../escaped", "X"}}, false},
        PatcherCase{"absolute", {{"levels/b.lvx", "B"}, {"/tmp/korvana-escaped", "X"}}, false},
        PatcherCase{"empty component", {{"levels//b.lvx", "B"}}, false},
        PatcherCase{"dot component", {{"./levels/b.lvx", "B"}}, false},
        PatcherCase{"backslash", {{"levels\\b.lvx", "B"}}, false},
        PatcherCase{"empty name", {{"levels/b.lvx", "B"}, {"", "X"}}, false}),
    [](const auto& info) { return testName(info.param.what); });

// ---- all or nothing ------------------------------------------------------------

// Everything below a folder, with contents and modes, but the patcher's own log.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // Keys are paths relative to root. Values are the lstat mode, so a link is recorded as a link
  // and not as its target, followed by the contents for regular files.
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (name == "patch.log") continue;
    struct stat st{};
    ::lstat(e.path().c_str(), &st);
    all[name] = std::to_string(st.st_mode) + (e.is_regular_file() ? " " + readText(e.path()) : "");
  }
  return all;
}

// Sets or clears the immutable flag of a file: not even root may replace it then.
bool setImmutable(const fs::path& path, bool on) {
  // Uses the Linux FS_IOC_GETFLAGS and FS_IOC_SETFLAGS ioctls and reads the current flags first so
  // that only the immutable bit changes. This needs a file system and privileges that allow it;
  // otherwise the result is false.
  const int fd = ::open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// logged is a text the patcher's log must contain for this case.
struct AllOrNothingCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> entries;
  const char* logged;
  const char* locked = nullptr;  // a file made immutable after the check could pass
};

void PrintTo(const AllOrNothingCase& c, std::ostream* os) { *os << c.what; }

class PatcherAllOrNothing : public ::testing::TestWithParam<AllOrNothingCase> {};

// A patch that cannot be applied whole leaves every file, folder and mode as it was,
// patch.dat included, whether the check refuses it or a rename fails half-way.
TEST_P(PatcherAllOrNothing, LeavesEveryFileAsItWas) {
  // a.lvx gets mode 0640, so a patcher that rewrote it with other permissions would change the
  // snapshot.
  const AllOrNothingCase& c = GetParam();
  TempDir dir;
  const fs::path game = dir.path() / "game";
  fs::create_directories(game / "levels");
  writeBytes(game / "levels/a.lvx", "OLD");
  ::chmod((game / "levels/a.lvx").c_str(), 0640);
  writeBytes(game / "notes", "NOTES");
  writeBytes(game / "locked.txt", "LOCKED");
  writePatch(game / "patch.dat", c.entries);
  // Unlock's destructor clears the immutable flag however the test ends, so TempDir can remove the
  // folder. Declared after dir, it runs before dir's destructor.
  struct Unlock {
    fs::path path;
    ~Unlock() {
      if (!path.empty()) setImmutable(path, false);
    }
  } unlock;
  if (c.locked) {
    // GTEST_SKIP ends this test as skipped rather than failed when the flag cannot be set.
    if (!setImmutable(game / c.locked, true)) GTEST_SKIP() << "this file system or user cannot make a file immutable";
    unlock.path = game / c.locked;
  }
  const auto before = snapshot(game);
  EXPECT_EQ(runProgram({KORVANA_PATCHER_BIN}, game), 1);
  EXPECT_EQ(snapshot(game), before);
  const std::string log = readText(game / "patch.log");
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  EXPECT_NE(log.find("nothing was changed; patch.dat is kept"), std::string::npos) << log;
}

// In the last case every entry passes the check, but locked.txt is immutable, so replacing it
// fails. The unchanged snapshot shows that neither the new a.lvx nor the levels/new folder
// remains.
INSTANTIATE_TEST_SUITE_P(
    Conflicts, PatcherAllOrNothing,
    ::testing::Values(
        AllOrNothingCase{"a file and a folder of one name",
                         {{"levels/a.lvx", "NEW"}, {"readme.txt", "R"}, {"readme.txt/x", "X"}},
                         "refused \"readme.txt/x\": \"readme.txt\" is a file of the patch, not a folder"},
        AllOrNothingCase{"an existing folder", {{"levels/a.lvx", "NEW"}, {"levels", "L"}},
                         "refused \"levels\": a folder of that name is there"},
        AllOrNothingCase{"a file where a folder goes", {{"levels/a.lvx", "NEW"}, {"notes/x", "X"}},
                         "refused \"notes/x\": \"notes\" is not a folder"},
        AllOrNothingCase{"one file twice", {{"levels/b.lvx", "1"}, {"levels/b.lvx", "2"}},
                         "refused \"levels/b.lvx\": it is named twice"},
        AllOrNothingCase{"a rename that fails",
                         {{"levels/a.lvx", "NEW"}, {"levels/new/b.lvx", "B"}, {"locked.txt", "L"}},
                         "cannot replace \"locked.txt\"", "locked.txt"}),
    [](const auto& info) { return testName(info.param.what); });

// Links inside the game folder lead nowhere the patch may write: a linked folder (to a
// folder outside, or inside), a linked file and a link deeper down are refused, nothing is
// written or made outside the game folder or through the link, and patch.dat is kept.
TEST(PatcherFiles, LinksAreNeverFollowed) {
  struct Case {
    const char* link;    // in the game folder
    const char* target;  // "@/..." outside the game folder, else inside
    const char* entry;
  } cases[] = {
      {"levels", "@/outside", "levels/x.lvx"},
      {"levels", "@/outside", "levels/new/deep/x.lvx"},
      {"mods", "real", "mods/x.lvx"},
      {"levels/a.lvx", "@/outside/file", "levels/a.lvx"},
      {"real/inner", "@/outside", "real/inner/x.lvx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    TempDir dir;
    const fs::path game = dir.path() / "game", outside = dir.path() / "outside";
    fs::create_directories(game / "real");
    fs::create_directories(outside);
    writeBytes(outside / "file", "OUTSIDE");
    if (std::string(c.link).find('/') != std::string::npos) fs::create_directories(game / fs::path(c.link).parent_path());
    // A target starting with "@/" has those two characters cut and is placed under the temporary
    // folder, so "@/outside/file" becomes <tmp>/outside/file. Other targets stay relative, so
    // "real" points at the real folder inside the game folder.
    const std::string target = c.target[0] == '@' ? (dir.path() / (c.target + 2)).string() : c.target;
    fs::create_symlink(target, game / c.link);
    // readme.txt is a harmless entry that must not be written either, since the linked entry fails
    // the whole patch.
    writePatch(game / "patch.dat", {{"readme.txt", "R"}, {c.entry, "NEW"}});
    EXPECT_EQ(runProgram({KORVANA_PATCHER_BIN}, game), 1);
    EXPECT_TRUE(fs::exists(game / "patch.dat"));
    EXPECT_FALSE(fs::exists(game / "readme.txt"));
    EXPECT_EQ(readText(outside / "file"), "OUTSIDE");
    std::vector<fs::path> outsideNow;
    for (const auto& e : fs::recursive_directory_iterator(outside)) outsideNow.push_back(e.path());
    EXPECT_EQ(outsideNow, std::vector<fs::path>{outside / "file"});
    // The game's real folder must stay empty, except in the case whose link lives inside it.
    EXPECT_TRUE(fs::is_empty(game / "real") || std::string(c.link) == "real/inner");
    EXPECT_NE(readText(game / "patch.log").find("is a link"), std::string::npos) << readText(game / "patch.log");
  }
}

// tool starts with mode 0755, and replacing it must keep those permission bits.
TEST(PatcherFiles, DamagedPatchIsKeptAndProgramsStayPrograms) {
  TempDir dir;
  const fs::path& game = dir.path();
  writeBytes(game / "tool", "#!/bin/sh\n");
  ::chmod((game / "tool").c_str(), 0755);
  writePatch(game / "patch.dat", {{"tool", "#!/bin/sh\nexit 0\n"}});
  EXPECT_EQ(runProgram({KORVANA_PATCHER_BIN}, game), 0);
  struct stat st{};
  ASSERT_EQ(::stat((game / "tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Data that runs past the end of the archive, and a file that is no archive.
  auto encoded = levelfiles::encodePack({{"f", "levels/x.lvx", bytesOf("0123456789")}});
  ASSERT_TRUE(encoded);
  // Cutting the last three bytes of a valid encoding leaves the entry's data running past the end
  // of the archive.
  const std::string truncated(encoded->begin(), encoded->end() - 3);
  for (const std::string& patch : {truncated, std::string("not a patch at all")}) {
    writeBytes(game / "patch.dat", patch);
    EXPECT_EQ(runProgram({KORVANA_PATCHER_BIN}, game), 1);
    EXPECT_TRUE(fs::exists(game / "patch.dat"));
    EXPECT_FALSE(fs::exists(game / "levels/x.lvx"));
  }
  // With no patch.dat at all, the patcher exits 1 and says so in its log.
  fs::remove(game / "patch.dat");
  EXPECT_EQ(runProgram({KORVANA_PATCHER_BIN}, game), 1);
  EXPECT_NE(readText(game / "patch.log").find("cannot open patch.dat"), std::string::npos);
}

}  // namespace
