// webhost_verify_load: uploads campaign games to a web host under --verify (run with
// --trust-forwarded-for: each game comes from an address of its own, so that the fair
// order lets workers play them side by side) and waits until every one is decided;
// reports games, replays and frames verified per second. Exit status 1 when a game was
// not listed or the time ran out.
//
//   webhost_verify_load --port N --archive LEV --sources DIR [--jobs 12] [--retries 60] [--timeout 300]
//
// A game is level 1 lost `retries` times, then levels 1 and 2 won and level 3 left.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "campaign_games.h"
#include "common/score_digest.h"
#include "gameplay/replay.h"
#include "protocol/web_host.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Builds one game bundle and uploads it once per job, each after its own score put. It then polls
// every job's state until all are decided or the timeout passes. Timing starts before the first
// upload, so the decided time includes uploading.
int main(int argc, char** argv) {
  int port = 0, jobs = 12, retries = 60, timeout = 300;
  std::string archive, sources;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (a == "--archive" && i + 1 < argc) archive = argv[++i];
    else if (a == "--sources" && i + 1 < argc) sources = argv[++i];
    else if (a == "--jobs" && i + 1 < argc) jobs = std::atoi(argv[++i]);
    else if (a == "--retries" && i + 1 < argc) retries = std::atoi(argv[++i]);
    else if (a == "--timeout" && i + 1 < argc) timeout = std::atoi(argv[++i]);
    else port = 0, i = argc;
  }
  // Capping jobs at 1000 keeps the forwarded addresses below distinct: the third octet j / 250
  // runs 0 to 3 and the fourth, j % 250 + 1, runs 1 to 250.
  if (port <= 0 || archive.empty() || sources.empty() || jobs < 1 || jobs > 1000 || retries < 0 || retries > 500) {
    std::fprintf(stderr, "usage: webhost_verify_load --port N --archive LEV --sources DIR [--jobs N] [--retries N]"
                         " [--timeout S]\n");
    return 2;
  }
  std::vector<gameplay::Replay> game;
  const gameplay::Replay lost = campaign_games::playLevel(archive, sources, 1, 0, 100000, false);
  // The lost replay is repeated as the retries, so it must end at score 0 for the later levels to
  // start from a score of 0.
  if (lost.result.end != gameplay::ReplayEnd::Lost || lost.result.score != 0) {
    std::fprintf(stderr, "webhost_verify_load: level 1 without clicks is not lost at score 0\n");
    return 1;
  }
  // The game is retries copies of the lost replay followed by levels 1 to 3, so with the default
  // of 60 it holds 63 replays.
  game.assign(size_t(retries), lost);
  int32_t score = 0;
  for (int n = 1; n <= 3; ++n) {
    // Each level starts from the score the previous replay ended with; the score left after level
    // 3 is the one put and hashed for every job.
    game.push_back(campaign_games::playLevel(archive, sources, n, score, n == 3 ? 300 : 100000));
    score = game.back().result.score;
  }
  size_t frames = 0;
  for (const auto& r : game) frames += r.frames();
  const std::vector<uint8_t> bundle = campaign_games::bundleOf(game);
  const std::string body(bundle.begin(), bundle.end());

  const auto begin = Clock::now();
  std::vector<std::string> ids;
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  client.set_write_timeout(30, 0);
  for (int j = 0; j < jobs; ++j) {
    const std::string name = "bench" + std::to_string(j);
    // Job 251, for example, appears as 10.9.1.2.
    const httplib::Headers from = {{"X-Forwarded-For", "10.9." + std::to_string(j / 250) + "." + std::to_string(j % 250 + 1)}};
    const std::string query = "name=" + name + "&score=" + std::to_string(score) + "&hash=" +
                              common::highscoreDigest(name, score);
    auto put = client.Get("/highscore.php?action=put&" + query, from);
    if (!put || put->status != 200) {
      std::fprintf(stderr, "webhost_verify_load: put %d refused\n", j);
      return 1;
    }
    // The upload carries the same name, score and hash as the put before it and must be answered
    // 202, not 200.
    auto up = client.Post(std::string(protocol::kReplayUploadPath) + "?" + query, from, body, "application/octet-stream");
    if (!up || up->status != 202) {
      std::fprintf(stderr, "webhost_verify_load: upload %d refused: %s\n", j,
                   up ? (std::to_string(up->status) + " " + up->body).c_str() : "no answer");
      return 1;
    }
    // The job id is the answer body without its first four characters and its last one; a
    // 12-character body gives the 7 characters from index 4.
    ids.push_back(up->body.substr(4, up->body.size() - 5));
  }
  const double uploaded = std::chrono::duration<double>(Clock::now() - begin).count();

  int listed = 0, dropped = 0;
  std::vector<bool> done(ids.size(), false);
  const auto deadline = begin + std::chrono::seconds(timeout);
  // Each round asks once for every undecided job. A failed request or a non-200 answer leaves the
  // job for the next round, and done keeps a decided job from being counted twice.
  while (listed + dropped < jobs && Clock::now() < deadline) {
    for (size_t j = 0; j < ids.size(); ++j) {
      if (done[j]) continue;
      auto state = client.Get("/verify.php?job=" + ids[j]);
      if (!state || state->status != 200 || state->body == "pending\n") continue;
      // Any decided answer other than listed counts as dropped.
      done[j] = true;
      (state->body == "listed\n" ? listed : dropped)++;
    }
    // The 50 ms pause is skipped once every job is decided, so the measured time ends at the last
    // answer.
    if (listed + dropped < jobs) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  std::printf("verify: %d games of %zu replays and %zu frames each, uploaded in %.2f s, decided in %.2f s\n", jobs,
              game.size(), frames, uploaded, elapsed);
  // The rates count listed games only; dropped and undecided games add nothing to replays/s or
  // frames/s.
  std::printf("verify: %.2f games/s, %.0f replays/s, %.0f frames/s; %d listed, %d dropped, %d undecided\n",
              listed / elapsed, double(listed) * double(game.size()) / elapsed, double(listed) * double(frames) / elapsed,
              listed, dropped, jobs - listed - dropped);
  return listed == jobs ? 0 : 1;
}
