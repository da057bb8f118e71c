// webhost_attack_load: a verifying web host (run with --trust-forwarded-for) under the
// heaviest load one address can make with the game's own requests, while a player lists
// and puts. First a game of 16 MiB is listed (hundreds of one-frame runs of level 1
// before a real game), then at once: one address puts and uploads 30 such games (for a
// score one more, so each is played whole and dropped), 16
// clients fetch its /watch and /runs pages over and over, and the player lists and puts.
// Prints the player's slowest list and put against their medians before the load, the
// host's peak memory, and the store's file before, at most during and after the queue
// drained, each figure with its goal ("met" or "NOT MET"). Exit status 1 when a goal is
// not met or the load could not be made.
//
//   webhost_attack_load --port N --pid PID --db FILE --archive LEV --sources DIR [--uploads 30] [--watchers 16]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "campaign_games.h"
#include "common/score_digest.h"
#include "gameplay/replay.h"
#include "proc_memory.h"
#include "protocol/web_host.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string query(const std::string& name, int32_t score) {
  return "name=" + name + "&score=" + std::to_string(score) + "&hash=" + common::highscoreDigest(name, score);
}

double megabytes(uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

// The player: one list or one put, timed; false when it was not answered 200.
struct Player {
  int port;
  int serial = 0;
  bool list(double& ms) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    const auto t = Clock::now();
    auto res = c.Get("/highscore.php", {{"X-Forwarded-For", "198.51.100.7"}});
    ms = msSince(t);
    return res && res->status == 200;
  }
  bool put(double& ms) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    const std::string name = "Player" + std::to_string(++serial);
    const auto t = Clock::now();
    auto res = c.Get("/highscore.php?action=put&" + query(name, 1000 + serial), {{"X-Forwarded-For", "198.51.100.7"}});
    ms = msSince(t);
    return res && res->status == 200;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int port = 0, pid = 0, uploads = 30, watchers = 16;
  std::string db, archive, sources;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (a == "--pid" && i + 1 < argc) pid = std::atoi(argv[++i]);
    else if (a == "--db" && i + 1 < argc) db = argv[++i];
    else if (a == "--archive" && i + 1 < argc) archive = argv[++i];
    else if (a == "--sources" && i + 1 < argc) sources = argv[++i];
    else if (a == "--uploads" && i + 1 < argc) uploads = std::atoi(argv[++i]);
    else if (a == "--watchers" && i + 1 < argc) watchers = std::atoi(argv[++i]);
    else port = 0, i = argc;
  }
  if (port <= 0 || pid <= 0 || db.empty() || archive.empty() || sources.empty() || uploads < 1 || uploads > 1000 ||
      watchers < 0 || watchers > 256) {
    std::fprintf(stderr, "usage: webhost_attack_load --port N --pid PID --db FILE --archive LEV --sources DIR"
                         " [--uploads N] [--watchers N]\n");
    return 2;
  }

  // The largest game a bundle holds: one-frame runs of level 1 left, then a real game.
  std::vector<gameplay::Replay> game;
  int32_t score = 0;
  for (int n = 1; n <= 3; ++n) {
    game.push_back(campaign_games::playLevel(archive, sources, n, score, n == 3 ? 300 : 100000));
    score = game.back().result.score;
  }
  const gameplay::Replay left = campaign_games::playLevel(archive, sources, 1, 0, 1, false);
  if (left.result.end != gameplay::ReplayEnd::Left || score <= 0) {
    std::fprintf(stderr, "webhost_attack_load: the campaign game could not be made\n");
    return 1;
  }
  const size_t leftBytes = gameplay::encodeReplay(left).size() + 8;
  const size_t gameBytes = campaign_games::bundleOf(game).size();
  const size_t runs = std::min((gameplay::kMaxBundleBytes - gameBytes) / leftBytes, gameplay::kMaxBundleReplays - 3);
  std::vector<gameplay::Replay> replays(runs, left);
  replays.insert(replays.end(), game.begin(), game.end());
  std::vector<uint8_t> bundle = campaign_games::bundleOf(replays);
  while (bundle.size() > gameplay::kMaxBundleBytes) {
    replays.erase(replays.begin());
    bundle = campaign_games::bundleOf(replays);
  }
  const std::string body(bundle.begin(), bundle.end());

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(120, 0);
  client.set_write_timeout(120, 0);
  // An upload for a score: the game's own, or one more, which the host finds only after
  // playing every replay (the most work a dropped upload can cost).
  const auto upload = [&](const std::string& address, const std::string& name, int32_t claimed, std::string& job) {
    const httplib::Headers from = {{"X-Forwarded-For", address}};
    auto put = client.Get("/highscore.php?action=put&" + query(name, claimed), from);
    if (!put || put->status != 200) return 0;
    auto up = client.Post(std::string(protocol::kReplayUploadPath) + "?" + query(name, claimed), from, body,
                          "application/octet-stream");
    if (!up) return 0;
    if (up->status == 202) job = up->body.substr(4, up->body.size() - 5);
    return up->status;
  };
  const auto decided = [&](const std::string& job, int timeoutS) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutS);
    while (Clock::now() < deadline) {
      auto state = client.Get("/verify.php?job=" + job);
      if (state && state->status == 200 && state->body != "pending\n") return state->body;
      if (state && state->status == 404) return std::string("forgotten\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string("undecided\n");
  };

  // The run to watch.
  std::string job;
  if (upload("203.0.113.1", "Big", score, job) != 202 || decided(job, 300) != "listed\n") {
    std::fprintf(stderr, "webhost_attack_load: the game of %zu bytes was not listed\n", bundle.size());
    return 1;
  }
  const std::string run = "g" + job;
  std::printf("webhost_attack: a game of %zu replays, %.1f MiB, listed as %s\n", replays.size(), megabytes(body.size()),
              run.c_str());
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the verdict's space given back
  const auto storeSize = [&] {
    std::error_code ec;
    const uint64_t n = fs::file_size(db, ec);
    return ec ? uint64_t(0) : n;
  };
  const uint64_t before = storeSize();

  Player player{port};
  std::vector<double> lists, puts;
  for (int i = 0; i < 40; ++i) {
    double ms = 0;
    if (player.list(ms)) lists.push_back(ms);
    if (player.put(ms)) puts.push_back(ms);
  }
  const double listMedian = median(lists), putMedian = median(puts);

  std::atomic<bool> done{false};
  std::atomic<uint64_t> duringMax{before};
  std::atomic<long> runsServed{0}, watchFailures{0};
  std::thread sampler([&] {
    while (!done) {
      const uint64_t n = storeSize();
      if (n > duringMax) duringMax = n;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::vector<std::thread> watching;
  for (int w = 0; w < watchers; ++w)
    watching.emplace_back([&, w] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(120, 0);
      for (int i = 0; !done; ++i) {
        auto res = c.Get((i + w) % 2 ? "/watch/" + run : "/runs/" + run);
        if (res && res->status == 200) ++runsServed;
        else ++watchFailures;
      }
    });
  std::mutex timesMutex;
  double slowestList = 0, slowestPut = 0;
  long playerFailures = 0;
  std::thread playing([&] {
    while (!done) {
      double ms = 0;
      const bool listed = player.list(ms);
      std::lock_guard lock(timesMutex);
      slowestList = std::max(slowestList, ms);
      playerFailures += !listed;
      const bool put = player.put(ms);
      slowestPut = std::max(slowestPut, ms);
      playerFailures += !put;
    }
  });

  const auto attackStart = Clock::now();
  std::vector<std::string> jobs;
  int accepted = 0, refused = 0, failed = 0;
  for (int i = 1; i <= uploads; ++i) {
    std::string id;
    const int status = upload("192.0.2.1", "Flood" + std::to_string(i), score + 1, id);
    if (status == 202) ++accepted, jobs.push_back(id);
    else if (status == 429 || status == 503) ++refused;
    else ++failed;
  }
  const double attackSeconds = msSince(attackStart) / 1000;
  int undecided = 0;
  for (const std::string& id : jobs) undecided += decided(id, 600) == "undecided\n";
  const double drainSeconds = msSince(attackStart) / 1000;
  done = true;
  for (auto& t : watching) t.join();
  playing.join();
  sampler.join();
  // Once the queue has drained, the file comes back down as readers let it.
  uint64_t after = storeSize();
  for (int i = 0; i < 300 && after > before + before / 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = storeSize();
  }
  const long peakKb = procStatusKb(std::to_string(pid), "VmHWM");

  std::printf("webhost_attack: %d uploads of %.1f MiB from one address in %.1f s: %d taken, %d refused (429/503), %d"
              " failed; the queue drained after %.1f s (%d undecided)\n",
              uploads, megabytes(body.size()), attackSeconds, accepted, refused, failed, drainSeconds, undecided);
  std::printf("webhost_attack: %d clients on /watch/%s and /runs/%s: %ld answers, %ld failures; the player: %zu and"
              " %zu requests unloaded, %ld failures under load\n",
              watchers, run.c_str(), run.c_str(), long(runsServed), long(watchFailures), lists.size(), puts.size(),
              playerFailures);
  bool ok = failed == 0 && undecided == 0 && playerFailures == 0 && lists.size() == 40 && puts.size() == 40;
  const auto goal = [&](bool met) {
    ok = ok && met;
    return verdict(met);
  };
  std::printf("webhost_attack: slowest list %.1f ms, %.2f ms unloaded median   goal: at most 10 x the unloaded median  %s\n",
              slowestList, listMedian, goal(slowestList <= 10 * listMedian));
  std::printf("webhost_attack: slowest put %.1f ms, %.2f ms unloaded median   goal: at most 10 x the unloaded median  %s\n",
              slowestPut, putMedian, goal(slowestPut <= 10 * putMedian));
  std::printf("webhost_attack: host peak memory %.1f MB   goal: under 200 MB  %s\n", peakKb / 1024.0,
              goal(peakKb > 0 && peakKb < 200 * 1024));
  std::printf("webhost_attack: store %.1f MB before, %.1f MB at most during, %.1f MB after the queue drained   goal:"
              " within 10%% of its size before  %s\n",
              megabytes(before), megabytes(duringMax), megabytes(after), goal(after <= before + before / 10));
  return ok ? 0 : 1;
}
