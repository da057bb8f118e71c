/*
 * Implements each writer behind the CrashWriter interface by calling the program's own save
 * routine for a numbered version, and checks the disk by rebuilding the expected bytes from the
 * same number. write() and holds() derive every file's content from n alone through shared static
 * builders, so the helper process writing version n and the test checking it agree without passing
 * any data. ScoreStoreWriter keeps a database handle open from open() through its writes, and
 * holds() drops that handle before it checks. crashWriters() builds the registry once, and
 * findCrashWriter() looks a writer up in it by name.
 */
#include "crash_writers.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "common/log.h"
#include "common/safe_file.h"
#include "common/sha1.h"
#include "gameplay/replay.h"
#include "editor/editor_grid.h"
#include "editor/map_io.h"
#include "levelfiles/catalogue.h"
#include "levelfiles/map_file.h"
#include "score_store.h"
#include "shell/map_picture.h"
#include "shell/replay_files.h"
#include "shell/options.h"

namespace crash_safety {
namespace {

std::optional<std::vector<uint8_t>> readFile(const fs::path& path) { return common::readWholeFile(path, 1 << 24); }

// Compares byte for byte; an unreadable file counts as not equal, as it does in every holds() that
// reads through readFile.
bool fileEquals(const fs::path& path, const std::string& expected) {
  auto bytes = readFile(path);
  return bytes && std::string(bytes->begin(), bytes->end()) == expected;
}

// The progress file "level": version n records campaign level n + 1.
class ProgressWriter : public CrashWriter {
 public:
  std::string name() const override { return "progress"; }
  // Version 0 goes through the same writer, so the folder starts with the progress file for level
  // 1.
  void prepare(const fs::path& dir) override { write(dir, 0); }
  bool write(const fs::path& dir, int n) override {
    levelfiles::LevelCatalogue cat;
    cat.root = dir;
    return levelfiles::writeProgress(cat, int16_t(n + 1));
  }
  bool holds(const fs::path& dir, int n) override {
    // Version n holds only when the file's content is exactly progressDigest(n + 1), so a file cut
    // short or left stale fails.
    return fileEquals(dir / levelfiles::kProgressFile, levelfiles::progressDigest(n + 1));
  }
};

// kv.cfg: the settings and a name whose length changes with the version.
class OptionsWriter : public CrashWriter {
 public:
  std::string name() const override { return "options"; }
  void prepare(const fs::path& dir) override { write(dir, 0); }
  bool write(const fs::path& dir, int n) override {
    common::Log log;
    return shell::saveOptions(options(n), playerName(n), log, dir / shell::kOptionsFile);
  }
  bool holds(const fs::path& dir, int n) override {
    return fileEquals(dir / shell::kOptionsFile, shell::encodeOptions(options(n), playerName(n)));
  }

 private:
  // Each field moves with n so neighbouring versions differ: n = 4 gives width 644, cameraSetting
  // 30 and music 0; n = 7 gives 647, 10 and 1.
  static shell::Options options(int n) {
    shell::Options o = shell::defaultOptions();
    o.width = uint16_t(640 + n % 1000);
    o.cameraSetting = int16_t(n % 4 == 0 ? 30 : 10);
    o.music = uint8_t(n & 1);
    return o;
  }
  // Truncates or pads with '*' to n % 40 + 1 characters, so the file length changes. For n = 3,
  // "Player 3" becomes "Play"; for n = 12 it becomes "Player 12****".
  static std::string playerName(int n) {
    std::string name = "Player " + std::to_string(n);
    name.resize(size_t(n % 40) + 1, '*');
    return name;
  }
};

// A map saved by the editor: settings, arrows and a wall row that grow with the version.
class EditorMapWriter : public CrashWriter {
 public:
  std::string name() const override { return "editor-map"; }
  void prepare(const fs::path& dir) override { write(dir, 0); }
  bool write(const fs::path& dir, int n) override {
    editor::EditorGrid grid;
    editor::MapSettings settings;
    build(n, grid, settings);
    return editor::saveMap((dir / "map.lvx").string(), grid, settings);
  }
  bool holds(const fs::path& dir, int n) override {
    editor::EditorGrid grid;
    editor::MapSettings settings;
    build(n, grid, settings);
    std::vector<uint8_t> packed;
    // Holds only when the file equals a level-9 deflate of mapContent for the same grid and
    // settings, so it relies on saveMap producing exactly those packed bytes.
    if (levelfiles::deflateMemory(editor::mapContent(grid, settings), packed, 9) != 0) return false;
    auto bytes = readFile(dir / "map.lvx");
    return bytes && *bytes == packed;
  }

 private:
  // For n = 5 (binary 101), arrow codes 1 and 3 go at (2, 5) and (4, 5), and cells x = 0..4 of row
  // 10 become walls.
  static void build(int n, editor::EditorGrid& grid, editor::MapSettings& settings) {
    settings.convictsIndex = n % editor::kConvictsChoices;
    settings.speedIndex = n % editor::kSpeedChoices;
    for (int i = 0; i < 16; ++i)
      if ((n >> i) & 1) grid.at(2 + i, 5) = uint8_t(1 + i % 10);
    for (int x = 0; x < n % 25; ++x) grid.at(x, 10) = 11;  // wall cells: more quads, a longer file
  }
};

// The web host's score store: version n holds the best ten of the scores 1..n.
class ScoreStoreWriter : public CrashWriter {
 public:
  std::string name() const override { return "score-store"; }
  // Opens and then closes the store, so version 0 is the store as open() leaves it, with no scores
  // and no handle left open in the test process.
  void prepare(const fs::path& dir) override { open(dir); store_.reset(); }
  bool open(const fs::path& dir) override {
    store_ = std::make_unique<server::ScoreStore>();
    std::string error;
    return store_->open((dir / kDatabase).string(), error);
  }
  bool write(const fs::path& dir, int n) override {
    // Reuses the handle from open(), and reopens after holds() has reset it. Each version adds
    // exactly one score, "pN" with score N.
    if (!store_ && !open(dir)) return false;
    return store_->add("p" + std::to_string(n), n);
  }
  bool holds(const fs::path& dir, int n) override {
    // Closes the writer's own connection first, so the check reads the file through a fresh
    // connection.
    store_.reset();
    if (!intact(dir / kDatabase)) return false;
    server::ScoreStore store;
    std::string error;
    if (!store.open((dir / kDatabase).string(), error)) return false;
    std::vector<std::pair<std::string, int>> rows, expected;
    std::vector<server::ScoreRow> listed;
    if (!store.topTen(listed)) return false;
    for (const auto& row : listed) rows.emplace_back(row.name, row.score);
    // The expected list is the best ten in descending order: n = 13 gives p13..p4, n = 3 gives
    // p3..p1, and n = 0 gives an empty list.
    for (int k = n; k >= 1 && k > n - 10; --k) expected.emplace_back("p" + std::to_string(k), k);
    return rows == expected;
  }

 private:
  static constexpr const char* kDatabase = "scores.db";
  // Opens read-write without the create flag, so a missing file fails. It passes only when
  // integrity_check's first row is "ok". Finalize and close both accept null, so cleanup runs on
  // every path.
  static bool intact(const fs::path& path) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
         sqlite3_step(stmt) == SQLITE_ROW &&
         std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
  }
  // The long-lived connection; it is null between a holds() call and the next write.
  std::unique_ptr<server::ScoreStore> store_;
};

// The game's replays folder: version n is the runs 1..n, of which the newest ones are
// kept as the game keeps them (one more while a run is written and the oldest not yet
// removed). Run k is campaign level k with a map file whose length changes with k.
class ReplayWriter : public CrashWriter {
 public:
  std::string name() const override { return "replays"; }
  // Version 0 is an empty folder; holds(0) accepts the folder only when it has no replay files.
  void prepare(const fs::path& dir) override { (void)dir; }
  bool write(const fs::path& dir, int n) override {
    const gameplay::Replay run = replay(n);
    const std::vector<uint8_t> bytes = gameplay::encodeReplay(run);
    // The time stamp grows by one second per version, so each run gets its own increasing time. An
    // empty returned path means the write failed.
    if (shell::writeReplay(dir, run, bytes, std::time_t(1700000000) + n).empty()) return false;
    // Pruning runs only after the new run is written, so for a moment kKept + 1 files can exist;
    // holds() allows that.
    shell::pruneReplays(dir, kKept);
    return true;
  }
  bool holds(const fs::path& dir, int n) override {
    std::vector<int> runs;
    // Every replay file must decode and re-encode to exactly the bytes of replay(k) for the level
    // it names, so any torn file fails the whole check.
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != gameplay::kReplayExtension) continue;
      auto bytes = readFile(entry.path());
      gameplay::Replay read;
      std::string error;
      if (!bytes || !gameplay::decodeReplay(*bytes, read, error)) return false;
      const int k = read.start.campaignLevel;
      if (*bytes != gameplay::encodeReplay(replay(k))) return false;
      runs.push_back(k);
    }
    std::sort(runs.begin(), runs.end());
    // The runs must be consecutive and end at n. For example, with kKept = 5 and n = 8, runs 4..8
    // or 3..8 pass, while 5..7 fails.
    if (n == 0) return runs.empty();
    if (runs.empty() || runs.back() != n) return false;
    for (size_t i = 1; i < runs.size(); ++i)
      if (runs[i] != runs[i - 1] + 1) return false;
    const size_t least = std::min<size_t>(size_t(n), kKept);
    return runs.size() >= least && runs.size() <= least + 1;
  }

 private:
  static constexpr size_t kKept = shell::kKeptReplays;
  // The run depends only on k, so holds() can rebuild its bytes from the level stored in the file.
  // The wall count is k * 37 % 400: 37 for k = 1 and 7 for k = 11.
  static gameplay::Replay replay(int k) {
    gameplay::Replay r;
    r.start.campaignLevel = uint16_t(k);
    r.start.levelName = "Level " + std::to_string(k);
    // A real map file, with a number of wall quads that changes the file's length.
    levelfiles::MapData map;
    map.convictsPerCar = 1 + k % 3;
    map.escapeSpeedMs = 1000 + k;
    map.walls.resize(size_t(k * 37 % 400));
    for (size_t i = 0; i < map.walls.size(); ++i) map.walls[i].pos[0][0] = float(i * size_t(k) % 997);
    levelfiles::deflateMemory(levelfiles::serializeMapData(map), r.start.mapFile, 1);
    for (int f = 0; f < 50; ++f) {
      r.clock.push_back(uint32_t(1000 + 28 * f));
      r.timeScale.push_back(1.0f);
    }
    r.result.score = k;
    return r;
  }
};

// The custom list's picture cache: version n is map.lvx with a car that moves with n and
// its sound picture in map_pictures/ (the older one pruned after it).
class MapPictureWriter : public CrashWriter {
 public:
  std::string name() const override { return "map-pictures"; }
  void prepare(const fs::path& dir) override { write(dir, 0); }
  bool write(const fs::path& dir, int n) override {
    // The new picture is found or written before any pruning, so the previous version's picture
    // stays until the new one is whole.
    if (!common::writeFileAtomically(dir / "map.lvx", mapBytes(n))) return false;
    const shell::MapPictureLookup found = shell::lookUpMapPicture(dir / "map.lvx", dir / shell::kMapPictureFolder);
    if (!found.picture || !(found.fromCache || found.written)) return false;
    shell::pruneMapPictures(dir / shell::kMapPictureFolder, {found.cacheName});
    return true;
  }
  bool holds(const fs::path& dir, int n) override {
    const std::vector<uint8_t> map = mapBytes(n);
    // The picture's file name comes from the SHA-1 of the map bytes. It must decode against that
    // digest and match a freshly drawn picture pixel for pixel.
    const common::Sha1Digest digest = common::sha1(map.data(), map.size());
    auto bytes = readFile(dir / shell::kMapPictureFolder / shell::mapPictureFileName(digest));
    if (!bytes) return false;
    const auto picture = shell::decodeMapPicture(*bytes, digest);
    return picture && picture->rgba == shell::drawMapPicture(mapOf(n)).rgba;
  }

 private:
  // Every cell is a wall except one car cell at n % 600 with colour n % 5; n = 601 puts colour 1
  // at cell 1.
  static levelfiles::MapData mapOf(int n) {
    levelfiles::MapData map;
    map.convictsPerCar = 1;
    map.escapeSpeedMs = 1000;
    for (auto& cell : map.cells) cell.wall = 1;
    levelfiles::MapCell& car = map.cells[size_t(n % 600)];
    car.wall = 0;
    car.car = 1;
    car.colour = uint8_t(n % 5);
    return map;
  }
  static std::vector<uint8_t> mapBytes(int n) {
    std::vector<uint8_t> packed;
    levelfiles::deflateMemory(levelfiles::serializeMapData(mapOf(n)), packed, 1);
    return packed;
  }
};

// Maps downloaded into the levels folder (common::writeFileNoReplace): version n is the
// files d1.lvx .. dn.lvx, each whole, and no d<n+1>.lvx at all.
class NoReplaceWriter : public CrashWriter {
 public:
  std::string name() const override { return "no-replace"; }
  void prepare(const fs::path& dir) override { (void)dir; }
  bool write(const fs::path& dir, int n) override {
    // Success requires Written, so finding the file already present counts as a failure.
    return common::writeFileNoReplace(dir / fileName(n), content(n)) == common::NoReplaceResult::Written;
  }
  bool holds(const fs::path& dir, int n) override {
    for (int k = 1; k <= n; ++k) {
      auto bytes = readFile(dir / fileName(k));
      if (!bytes || *bytes != content(k)) return false;
    }
    std::error_code ec;
    // The error_code form does not throw; on an error, exists returns false.
    return !fs::exists(dir / fileName(n + 1), ec);
  }

 private:
  static std::string fileName(int k) { return "d" + std::to_string(k) + ".lvx"; }
  // Longer than the size test's limit, and of a length that changes with k.
  static std::vector<uint8_t> content(int k) {
    // Lengths run from 4000 to 6999 bytes: k = 1 gives 4097, and k = 31 gives 4007.
    std::vector<uint8_t> bytes(size_t(4000 + k * 97 % 3000));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + size_t(k));
    return bytes;
  }
};

}  // namespace

const std::vector<std::unique_ptr<CrashWriter>>& crashWriters() {
  // A function-local static is built once, on the first call, even from several threads; its order
  // sets the order of the test instances.
  static const std::vector<std::unique_ptr<CrashWriter>> writers = [] {
    std::vector<std::unique_ptr<CrashWriter>> w;
    w.push_back(std::make_unique<ProgressWriter>());
    w.push_back(std::make_unique<OptionsWriter>());
    w.push_back(std::make_unique<EditorMapWriter>());
    w.push_back(std::make_unique<ScoreStoreWriter>());
    w.push_back(std::make_unique<ReplayWriter>());
    w.push_back(std::make_unique<MapPictureWriter>());
    w.push_back(std::make_unique<NoReplaceWriter>());
    return w;
  }();
  return writers;
}

// Linear search by name. It returns null when nothing matches; the pointer stays owned by the
// static registry.
CrashWriter* findCrashWriter(const std::string& name) {
  for (const auto& w : crashWriters())
    if (w->name() == name) return w.get();
  return nullptr;
}

}  // namespace crash_safety
