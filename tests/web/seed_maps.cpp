// Puts published maps and runs on them into a host's store as the verify workers do (a
// job claimed and finished), for the browser tests of the maps' pages.
//   seed_maps DB map MAP_FILE PROOF TITLE AUTHOR HINT   prints "map ID"
//   seed_maps DB run MAP_ID NAME SCORE CLICKS TIME_MS REPLAY
// The map file's title, author and hint are set to the ones given (its own digest).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "common/sha1.h"
#include "levelfiles/map_meta.h"
#include "score_store.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "seed_maps: %s\n", why.c_str());
  return 1;
}

std::optional<std::vector<uint8_t>> fileBytes(const char* path) {
  return common::readWholeFile(path, 16u << 20);
}

bool finish(server::ScoreStore& store, int64_t job, server::JobVerdict verdict, int64_t* mapId) {
  bool ok = false;
  auto claimed = store.claimJob("seed_maps", std::chrono::seconds(60), int64_t(1) << 40, ok);
  if (!ok || !claimed || claimed->id != job) return false;
  if (verdict.mapRun) verdict.mapRun->replay = claimed->bundle;
  return store.finishJob(*claimed, verdict, mapId) == server::ScoreStore::Finish::Done;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 2 ? argv[2] : "";
  if (!((what == "map" && argc == 8) || (what == "run" && argc == 9))) {
    std::fprintf(stderr, "usage: seed_maps DB map MAP_FILE PROOF TITLE AUTHOR HINT\n"
                         "       seed_maps DB run MAP_ID NAME SCORE CLICKS TIME_MS REPLAY\n");
    return 2;
  }
  server::ScoreStore store;
  std::string error;
  if (!store.open(argv[1], error)) return fail(error);
  server::JobVerdict verdict;
  verdict.ok = true;
  verdict.frames = 1;
  if (what == "map") {
    const auto level = fileBytes(argv[3]);
    const auto proof = fileBytes(argv[4]);
    if (!level || !proof) return fail("cannot read the map or the proof");
    const std::vector<uint8_t> file = levelfiles::withMapMeta(*level, {argv[5], argv[7], argv[6]});
    verdict.map = server::PublishedMapRow{common::sha1Hex(file.data(), file.size()), argv[5], argv[6], argv[7], file, *proof};
    const int64_t job = store.enqueueMapJob("seed", std::vector<uint8_t>{1});
    int64_t id = 0;
    if (job <= 0 || !finish(store, job, verdict, &id) || id <= 0) return fail("the map was not published");
    std::printf("map %lld\n", static_cast<long long>(id));
    return 0;
  }
  const auto replay = fileBytes(argv[8]);
  if (!replay) return fail("cannot read the replay");
  const int64_t map = std::atoll(argv[3]);
  verdict.mapRun = server::RecordCandidate{0, std::atoll(argv[5]), std::atoll(argv[6]), std::atoll(argv[7]), {}};
  const int64_t job = store.enqueueRunJob(argv[4], int32_t(std::atoll(argv[5])), map, "seed", *replay);
  if (job <= 0 || !finish(store, job, verdict, nullptr)) return fail("the run was not kept");
  return 0;
}
