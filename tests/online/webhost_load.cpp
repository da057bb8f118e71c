// webhost_load: several clients on loopback send the web host a mix of top-ten lists and
// score submissions for a bounded time, and report requests per second and latencies.
// Each request gets a connection of its own, as the game's requests do (--keep-alive
// reuses one per client instead). Exit status 1 when any request failed.
//
// With --port given several times (hosts on one store), the clients take the hosts in turn.
//
//   webhost_load --port N [--port N ...] [--clients 8] [--seconds 10] [--put-percent 20] [--keep-alive]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/score_digest.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ClientResult {
  std::vector<double> latencyMs;
  long lists = 0, puts = 0, errors = 0;
  std::string firstError;
};

void runClient(int port, int id, int putPercent, bool keepAlive, Clock::time_point end, ClientResult& out) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(keepAlive);
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(5, 0);
  for (long i = 0; Clock::now() < end; ++i) {
    // Puts spread evenly: every (100 / putPercent)-th request of a client.
    const bool put = putPercent > 0 && (i * putPercent) % 100 + putPercent >= 100;
    std::string target = "/highscore.php";
    if (put) {
      const std::string name = "load " + std::to_string(id) + " " + std::to_string(i % 1000000);
      const int score = int(1 + (i * 7919 + id * 104729) % 1000000);
      target += "?action=put&name=load%20" + std::to_string(id) + "%20" + std::to_string(i % 1000000) +
                "&score=" + std::to_string(score) + "&hash=" + common::highscoreDigest(name, score);
    }
    const auto start = Clock::now();
    auto res = client.Get(target);
    out.latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    const bool ok = res && res->status == 200 && (put ? res->body == "OK\n" : res->body.find('|') != std::string::npos);
    if (!ok) {
      if (out.errors++ == 0)
        out.firstError = res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error());
    }
    (put ? out.puts : out.lists)++;
  }
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t at = size_t(p / 100.0 * double(sorted.size()));
  return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> ports;
  int port = 0, clients = 8, putPercent = 20;
  double seconds = 10;
  bool keepAlive = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) ports.push_back(port = std::atoi(argv[++i]));
    else if (a == "--clients" && i + 1 < argc) clients = std::atoi(argv[++i]);
    else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--put-percent" && i + 1 < argc) putPercent = std::atoi(argv[++i]);
    else if (a == "--keep-alive") keepAlive = true;
    else port = 0, i = argc;
  }
  for (int p : ports)
    if (p <= 0) port = 0;
  if (port <= 0 || clients < 1 || seconds <= 0 || putPercent < 0 || putPercent > 100) {
    std::fprintf(stderr, "usage: webhost_load --port N [--clients N] [--seconds S] [--put-percent P] [--keep-alive]\n");
    return 2;
  }
  // A first list makes sure there is something to list and the host answers at all.
  {
    httplib::Client client("127.0.0.1", port);
    const std::string name = "warm up";
    auto res = client.Get("/highscore.php?action=put&name=warm%20up&score=1&hash=" + common::highscoreDigest(name, 1));
    if (!res || res->status != 200) {
      std::fprintf(stderr, "webhost_load: no web host answers on port %d\n", port);
      return 1;
    }
  }

  std::vector<ClientResult> results(static_cast<size_t>(clients));
  std::vector<std::thread> threads;
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int c = 0; c < clients; ++c)
    threads.emplace_back(runClient, ports[size_t(c) % ports.size()], c, putPercent, keepAlive, end,
                         std::ref(results[size_t(c)]));
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

  std::vector<double> all;
  long lists = 0, puts = 0, errors = 0;
  std::string firstError;
  for (const auto& r : results) {
    all.insert(all.end(), r.latencyMs.begin(), r.latencyMs.end());
    lists += r.lists;
    puts += r.puts;
    errors += r.errors;
    if (firstError.empty()) firstError = r.firstError;
  }
  std::sort(all.begin(), all.end());
  std::printf("webhost: %d clients on %zu host%s for %.1f s, %d%% puts, %s\n", clients, ports.size(),
              ports.size() == 1 ? "" : "s", elapsed, putPercent,
              keepAlive ? "one kept-alive connection per client" : "a new connection per request");
  std::printf("webhost: %zu requests (%ld lists, %ld puts), %.0f requests/s, %ld errors\n", all.size(), lists, puts,
              double(all.size()) / elapsed, errors);
  std::printf("webhost: latency median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n", percentile(all, 50),
              percentile(all, 99), all.empty() ? 0.0 : all.back());
  if (errors) std::printf("webhost: first error: %s\n", firstError.c_str());
  return errors ? 1 : 0;
}
