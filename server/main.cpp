// korvana-server: the game's web host. It keeps the top ten in SQLite or PostgreSQL, answers
// the list and put requests of the game, tells the game about updates and
// serves the files (patch, patcher and their signatures) of one folder.
#include <httplib.h>
#include <malloc.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "common/safe_file.h"
#include "gameplay/replay.h"
#include "downloads.h"
#include "http_checks.h"
#include "highscore_routes.h"
#include "protocol/web_host.h"
#include "http_front.h"
#include "maps_command.h"
#include "migrate.h"
#include "published_maps.h"
#include "records_routes.h"
#include "score_store.h"
#include "signing.h"
#include "verified_scores.h"
#include "web_data.h"
#include "web_pages.h"
#include "verify_worker.h"

namespace {

constexpr int kDefaultPort = 8642;
constexpr const char* kUpdateSettingsFile = "update.cfg";

#ifndef KORVANA_DEFAULT_KEY_DIR
#define KORVANA_DEFAULT_KEY_DIR "keys"
#endif
#ifndef KORVANA_DEFAULT_WEB_DIR
#define KORVANA_DEFAULT_WEB_DIR "web"
#endif
#ifndef KORVANA_DEFAULT_CAMPAIGN
#define KORVANA_DEFAULT_CAMPAIGN "levels/levels.lev"
#endif

int usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: korvana-server [--port N] [--bind ADDRESS] [--public-url URL] [--db FILE|URI] [--db-connections N]\n"
               "                      [--files DIR] [--web DIR]\n"
               "                      [--verify [--campaign ARCHIVE] [--verify-workers N] [--lease SECONDS]\n"
               "                       [--frames-per-minute N]] [--trust-forwarded-for]\n"
               "       korvana-server verify-worker --db FILE|URI [--campaign ARCHIVE] [--threads N]\n"
               "                                    [--lease SECONDS] [--frames-per-minute N]\n"
               "       korvana-server migrate --from FILE --to URI\n"
               "       korvana-server maps hide ID|unhide ID|show ID|list [--hidden] --db FILE|URI\n"
               "       korvana-server keygen [--keys DIR] [--header FILE] [--public-hex HEX]\n"
               "       korvana-server sign FILE... [--key SECRETFILE]\n"
               "       korvana-server --help\n");
  return out == stdout ? 0 : 2;
}

// A plain file name of the files folder: no folders, nothing hidden.
bool validFileName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

struct UpdateOffer {
  int major = 0, middle = 0, minor = 0;
  std::string patch;
};

// update.cfg: "version M.0.N" and "patch NAME-or-URL"; '#' starts a comment line.
bool readUpdateOffer(const std::filesystem::path& dir, UpdateOffer& offer) {
  auto bytes = common::readWholeFile(dir / kUpdateSettingsFile, 1 << 16);
  if (!bytes) return false;
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  std::string line;
  bool haveVersion = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key) || key[0] == '#' || !(words >> value)) continue;
    if (key == "version") {
      haveVersion = std::sscanf(value.c_str(), "%d.%d.%d", &offer.major, &offer.middle, &offer.minor) == 3;
    } else if (key == "patch") {
      offer.patch = value;
    }
  }
  return haveVersion && !offer.patch.empty();
}

struct Settings {
  int port = kDefaultPort;
  std::string bind = "127.0.0.1";
  // How players reach the host, for the patch URL of the update reply; empty: the
  // address and port it listens on.
  std::string publicUrl;
  // An SQLite file, or a PostgreSQL connection URI (postgresql://...).
  std::string db = "scores.db";
  size_t connections = 4;  // at most, to the database
  std::filesystem::path files = "files";
  // Scores are listed only when the replays of their campaign game prove them.
  bool verify = false;
  std::filesystem::path campaign = KORVANA_DEFAULT_CAMPAIGN;
  // Worker threads of this host that play uploaded games (0: only verify-worker processes).
  int verifyWorkers = 1;
  std::chrono::seconds lease{10};
  int64_t framesPerMinute = server::kDefaultFramesPerMinute;
  // Behind a load balancer: the client's address is the last of X-Forwarded-For.
  bool trustForwardedFor = false;
  // The browser build and the pages' files (scripts/web-build).
  std::filesystem::path web = KORVANA_DEFAULT_WEB_DIR;
};

server::HttpFront* g_front = nullptr;  // stopped by the signal thread

int serve(const Settings& settings) {
  // Before any thread starts, so that every thread leaves the signals to the stopper.
  server::blockStopSignals();
  server::ScoreStore store;
  std::string error;
  if (!store.open(settings.db, error, settings.connections)) {
    std::fprintf(stderr, "korvana-server: cannot open %s: %s\n", settings.db.c_str(), error.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(settings.files, ec);

  server::Routes http;
  http.set_keep_alive_max_count(20);
  http.set_read_timeout(5, 0);
  http.set_write_timeout(5, 0);
  http.set_payload_max_length(64 * 1024);
  // The library never applies ranges itself (its arithmetic trusts them against any
  // size): a handler that honours one, the downloads', judges the Range header against
  // what it serves, and every other reply goes out whole.
  http.prepare = [](httplib::Request& req) { req.ranges.clear(); };
  std::unique_ptr<server::ScoreVerifier> verifier;
  std::unique_ptr<server::MapPublisher> publisher;
  std::unique_ptr<server::VerifyWorkers> workers;
  if (settings.verify) {
    verifier = std::make_unique<server::ScoreVerifier>(store, settings.campaign, settings.trustForwardedFor);
    if (!verifier->campaignReadable(error)) {
      std::fprintf(stderr, "korvana-server: %s\n", error.c_str());
      return 1;
    }
    verifier->install(http);
    publisher = std::make_unique<server::MapPublisher>(store, settings.trustForwardedFor);
    publisher->install(http);
    if (settings.verifyWorkers > 0) {
      server::WorkerSettings w;
      w.campaign = settings.campaign;
      w.lease = settings.lease;
      w.framesPerMinute = settings.framesPerMinute;
      w.name = server::workerName();
      workers = std::make_unique<server::VerifyWorkers>(store, w, settings.verifyWorkers);
      verifier->queued = [&workers] { workers->wake(); };
      publisher->queued = [&workers] { workers->wake(); };
    }
  }
  // One line per request, written before the answer goes out, so that the lines of a
  // client's requests made one after another stand in that order.
  http.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // A 304 has no body, and says nothing of its length rather than a wrong one.
    if (res.status == 304) res.headers.erase("Content-Length");
    std::printf("%s %s %d\n", req.method.c_str(), req.target.c_str(), res.status);
    std::fflush(stdout);
  });

  server::installHighscoreRoutes(http, store, verifier.get());
  server::installRecordRoutes(http, store);

  // The public pages: the top ten, the levels with their records, and verified runs to watch.
  server::StorePublicData publicData(store);
  server::WebPages pages(publicData, {settings.web, settings.campaign, settings.verify});
  pages.install(http);
  if (!std::filesystem::exists(settings.web / "korvana_core.wasm"))
    std::fprintf(stderr, "korvana-server: no browser build in %s: runs cannot be watched (scripts/web-build %s)\n",
                 settings.web.c_str(), settings.web.c_str());

  std::string publicUrl = settings.publicUrl;
  http.Get("/update.php", [&](const httplib::Request&, httplib::Response& res) {
    UpdateOffer offer;
    if (!readUpdateOffer(settings.files, offer)) {
      res.status = 404;
      res.set_content("no update offered\n", "text/plain");
      return;
    }
    // The request's Host header is the client's word: the URL is built from our own.
    const std::string url = server::patchUrl(offer.patch, publicUrl);
    res.set_content(std::to_string(offer.major) + " 0 " + std::to_string(offer.minor) + " " + url, "text/plain");
  });

  http.Get(R"(/download/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    if (!validFileName(name) || name == kUpdateSettingsFile || !server::serveFile(settings.files / name, req, res)) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
    }
  });

  server::FrontLimits limits;
  limits.bulkPrefix = "/runs/";
  if (verifier) {
    // /replays.php, /maps/publish and /maps/runs, each with its own bound.
    limits.uploads = server::verifiedUploads();
    limits.uploadDeadline = server::kMaxUploadTime;
  }
  server::HttpFront front(http, limits);
  errno = 0;
  const int port = front.listen(settings.bind, settings.port);
  if (port <= 0) {
    // The reason is the failed bind's, most often a port that another program holds.
    std::fprintf(stderr, "korvana-server: cannot listen on %s:%d: %s\n", settings.bind.c_str(), settings.port,
                 errno ? std::strerror(errno) : "unknown reason");
    return 1;
  }
  if (publicUrl.empty()) {
    publicUrl = server::defaultPublicUrl(settings.bind, port);
    if (settings.bind == "0.0.0.0" || settings.bind == "::")
      std::fprintf(stderr, "korvana-server: listening on every address; give --public-url so that update "
                           "replies name an address players can reach\n");
  }
  std::printf("korvana-server listening on http://%s:%d\n", settings.bind.c_str(), port);
  std::fflush(stdout);

  // SIGINT and SIGTERM are taken by one thread, which stops the server cleanly.
  g_front = &front;
  std::thread stopper([] {
    server::waitForStopSignal();
    g_front->stop();
  });
  bool ok = front.run();
  kill(getpid(), SIGTERM);  // releases the stopper when listening ended on its own
  stopper.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // SIGINT and SIGTERM are blocked only by the commands that wait for them (serve,
  // verify-worker); every other command ends on them as any program does.
  signal(SIGPIPE, SIG_IGN);
  // Large buffers (request bodies, replays being checked) are mapped on their own and
  // go back to the system when freed, instead of raising the heap's threshold so that
  // the next ones stay held after their request.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // A score store held to a file-size limit then answers "storage failed" instead of ending.
  signal(SIGXFSZ, SIG_IGN);

  std::string command = argc > 1 ? argv[1] : "";
  if (argc == 2 && (command == "--help" || command == "-h")) return usage(stdout);
  std::string error;
  if (command == "keygen") {
    std::filesystem::path keys = KORVANA_DEFAULT_KEY_DIR, header;
    std::string publicHex;
    for (int i = 2; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "--keys" && i + 1 < argc) keys = argv[++i];
      else if (a == "--header" && i + 1 < argc) header = argv[++i];
      else if (a == "--public-hex" && i + 1 < argc) publicHex = argv[++i];
      else return usage();
    }
    bool ok = publicHex.empty() ? server::ensureKeyPair(keys, header, error)
                                : (!header.empty() && server::writeKeyHeader(publicHex, header, error));
    if (!ok) {
      std::fprintf(stderr, "korvana-server keygen: %s\n", error.empty() ? "--header is needed" : error.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "migrate") return server::runMigrateCommand(argc, argv);
  if (command == "maps") return server::runMapsCommand(argc, argv);
  if (command == "verify-worker") return server::runVerifyWorkerCommand(argc, argv);
  if (command == "sign") {
    std::filesystem::path key = std::filesystem::path(KORVANA_DEFAULT_KEY_DIR) / server::kSecretKeyFile;
    std::vector<std::filesystem::path> files;
    for (int i = 2; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "--key" && i + 1 < argc) key = argv[++i];
      else if (a.rfind("--", 0) == 0) return usage();
      else files.push_back(a);
    }
    if (files.empty()) return usage();
    for (const auto& file : files) {
      if (!server::signFile(file, key, error)) {
        std::fprintf(stderr, "korvana-server sign: %s\n", error.c_str());
        return 1;
      }
    }
    return 0;
  }

  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*end || port < 0 || port > 65535) return usage();
      settings.port = static_cast<int>(port);
    } else if (a == "--bind" && i + 1 < argc) {
      settings.bind = argv[++i];
    } else if (a == "--public-url" && i + 1 < argc) {
      settings.publicUrl = argv[++i];
      if (!server::validPublicUrl(settings.publicUrl)) return usage();
    } else if (a == "--db" && i + 1 < argc) {
      settings.db = argv[++i];
    } else if (a == "--db-connections" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 1 || n > 64) return usage();
      settings.connections = size_t(n);
    } else if (a == "--files" && i + 1 < argc) {
      settings.files = argv[++i];
    } else if (a == "--verify") {
      settings.verify = true;
    } else if (a == "--campaign" && i + 1 < argc) {
      settings.campaign = argv[++i];
    } else if (a == "--web" && i + 1 < argc) {
      settings.web = argv[++i];
    } else if (a == "--verify-workers" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 0 || n > 64) return usage();
      settings.verifyWorkers = int(n);
    } else if (a == "--lease" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 1 || n > 3600) return usage();
      settings.lease = std::chrono::seconds(n);
    } else if (a == "--frames-per-minute" && i + 1 < argc) {
      char* end = nullptr;
      const long long n = std::strtoll(argv[++i], &end, 10);
      if (*end || n < 1) return usage();
      settings.framesPerMinute = n;
    } else if (a == "--trust-forwarded-for") {
      settings.trustForwardedFor = true;
    } else {
      return usage();
    }
  }
  return serve(settings);
}
