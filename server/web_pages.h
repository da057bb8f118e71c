#pragma once
// The web host's public pages: the top ten at /, a page per campaign level at /levels/N,
// the published maps at /maps and /maps/ID, and /watch/ID, which plays a verified run in the browser through the game's own rules
// (korvana_core as WebAssembly, served from the site folder under /web/). Plain HTML and
// CSS. Each request reads what its page shows from the store (one or two small queries, so
// every host of a shared store shows the same), and the page is built again only when
// that changed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace server {

// A row of the top ten, as the list request gives it.
struct WebScore {
  std::string name;
  int32_t score = 0;
  std::string date;   // when it was listed, "YYYY-MM-DD"; empty when the store does not know
  std::string runId;  // the kept run that proved it; empty when none can be watched
};

// A submitted score that waits for its replays to prove it.
struct WebPending {
  std::string name;
  int32_t score = 0;
};

// One record of a campaign level.
struct WebRecord {
  std::string what;   // "Best score", "Fewest clicks", "Shortest time"
  std::string value;  // as shown: "4250", "12", "1:23.4"
  std::string name;
  std::string date;   // when it was set, "YYYY-MM-DD"
  std::string runId;  // empty when its run is not kept
};

// A published map as its pages and the list show it.
struct WebMap {
  int64_t id = 0;
  std::string digest;  // SHA-1 of the map file, 40 lower hex
  std::string title, author, hint;
  int64_t bytes = 0;  // the map file's size
  int64_t plays = 0;
  std::optional<int64_t> bestScore;
  int64_t createdMs = 0;  // when it was published, milliseconds since 1970
};

enum class WebMapOrder { Newest, Plays };

// What the pages show. The host's store answers it; every call may come from any thread.
class PublicData {
 public:
  virtual ~PublicData() = default;
  virtual std::vector<WebScore> topTen() = 0;
  virtual std::vector<WebPending> pending() = 0;
  virtual std::vector<WebRecord> levelRecords(int level) = 0;
  // A kept run's file (one replay, or the bundle of a campaign game's replays) is read in
  // pieces, so that sending it never holds the whole of it: its size, nothing when no such
  // run is kept; then its pieces from 0 on, nothing past the last (or when it went).
  virtual std::optional<int64_t> runSize(const std::string& id) = 0;
  virtual std::optional<std::string> runPiece(const std::string& id, int64_t index) = 0;
  // Published maps, the hidden ones left out as if they were not there. One page of the
  // list: at most perPage maps from offset, and how many there are in all; false when
  // the store failed.
  virtual bool mapList(WebMapOrder order, int64_t offset, int64_t perPage, std::vector<WebMap>& maps,
                       int64_t& total) = 0;
  virtual std::optional<WebMap> publishedMap(int64_t id) = 0;
  // A map's records, their runs "m<run>".
  virtual std::vector<WebRecord> mapRecords(int64_t id) = 0;
  // The map file as it was published, byte for byte.
  virtual std::optional<std::vector<uint8_t>> mapFileBytes(int64_t id) = 0;
};

struct WebPagesSettings {
  std::filesystem::path siteDir;   // korvana_core.js and .wasm, viewer.js, site.css
  std::filesystem::path campaign;  // the campaign archive: the levels' titles and maps
  bool verifying = false;          // a host without verification has no runs to watch
};

// A run id as pages and requests carry it: 1 to 64 letters, digits, '-' or '_'. The store's
// ids are one letter and a number without leading zeros; any other spelling is no run.
// A published map's proof ("p<map>") and its records' runs ("m<run>") can be watched on
// every host: a worker proved them, whether or not this host verifies.
bool validRunId(const std::string& id);

class WebPages {
 public:
  WebPages(PublicData& data, WebPagesSettings settings);
  ~WebPages();
  WebPages(const WebPages&) = delete;
  WebPages& operator=(const WebPages&) = delete;

  // GET /, /levels/N, /watch/ID, /runs/ID, /web/FILE, and the published maps: /maps,
  // /maps/ID, /maps/ID.svg, /maps/ID.lvx and /api/maps.
  void install(httplib::Server& http);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
