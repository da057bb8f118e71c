/*
 * Serves the public site through cpp-httplib: the home page, campaign level pages, watch pages,
 * raw run downloads, script and stylesheet files, plus the map pages that MapPages installs. A
 * page route first asks PublicData for everything the page shows and flattens it into an inputs
 * string. It then hands a builder to cachedPage, which rebuilds the HTML only when those inputs
 * differ from the cached copy's. One mutex in Impl guards the page cache, the site-file cache and
 * the campaign archive, which is read lazily. Run bytes are streamed piece by piece rather than
 * cached. The handlers hold a raw pointer to Impl, so WebPages must outlive their use.
 */
#include "web_pages.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "common/safe_file.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_format.h"
#include "map_pages.h"
#include "page_parts.h"

namespace server {
namespace {

// 16u << 20 is 16,777,216 bytes. This is the cap passed to readWholeFile, and a file it does not
// return is answered with 404.
constexpr size_t kMaxSiteFileBytes = 16u << 20;
// When the page cache reaches this many entries it is cleared all at once (see cachedPage), not
// trimmed one entry at a time.
constexpr size_t kMaxCachedPages = 512;
// This matches the three-digit /levels/ route, so every level number in the archive can be
// requested.
constexpr int kMaxLevels = 999;

// The campaign's levels as the archive holds them: "level<n>" entries, the title beside.
struct CampaignLevel {
  std::string title;
  // When this is false, map holds nothing usable and the level page leaves out the picture.
  bool mapLoaded = false;
  levelfiles::MapData map;
};

// Drops every byte outside printable ASCII, including control and non-ASCII bytes, then trims
// spaces at both ends. For example, "\x01  Jail Run  " becomes "Jail Run", and an all-space title
// becomes "".
std::string trimmedTitle(const std::string& raw) {
  std::string t;
  for (const char c : raw)
    if (c >= 0x20 && c < 0x7f) t += c;
  const size_t a = t.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

// Accepts "level" plus one to three digits, in any letter case; a length of 6 to 8 is exactly
// that. "LEVEL07" lowers to "level07" and parses to 7, so "level7" and "level07" name the same
// level. Zero, or any trailing character, gives 0.
int levelNumberOf(const std::string& entryName) {
  if (entryName.size() < 6 || entryName.size() > 8) return 0;
  std::string lower;
  for (const char c : entryName) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.compare(0, 5, "level") != 0) return 0;
  int n = 0;
  const auto [end, ec] = std::from_chars(lower.data() + 5, lower.data() + lower.size(), n);
  if (ec != std::errc() || end != lower.data() + lower.size() || n < 1 || n > kMaxLevels) return 0;
  return n;
}

// An empty path or an unreadable directory gives no levels, and the home page then says there is
// no campaign. A level whose entry fails to read or load is still listed with its title, with
// mapLoaded false.
std::map<int, CampaignLevel> readCampaign(const std::filesystem::path& archive) {
  std::map<int, CampaignLevel> levels;
  levelfiles::DPackDirectory dir;
  if (archive.empty() || levelfiles::readPackDirectory(archive, dir) != levelfiles::PackStatus::Ok) return levels;
  for (const auto& e : dir.entries) {
    const int n = levelNumberOf(e.secondName);
    // When two entries give the same number, the first one in directory order wins.
    if (n == 0 || levels.count(n)) continue;
    CampaignLevel& level = levels[n];
    level.title = trimmedTitle(e.firstName);
    if (const auto bytes = levelfiles::readPackEntryToMemory(archive, e.secondName))
      level.mapLoaded = levelfiles::loadLevelMapFromMemory(*bytes, level.map);
  }
  return levels;
}

std::string contentTypeOf(const std::string& name) {
  auto ends = [&](const char* ext) {
    const std::string e = ext;
    // The name must have something before the extension, so a bare ".js" has no type. An empty
    // type makes siteFile answer 404.
    return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".css")) return "text/css; charset=utf-8";
  return "";
}

}  // namespace

// Checks the same character set as the /watch and /runs route patterns. Ids that pass go into
// hrefs without escaping.
bool validRunId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

struct WebPages::Impl {
  PublicData& data;
  WebPagesSettings settings;
  // Also serialises page building, because cachedPage calls build while holding it.
  std::mutex mutex;  // guards the caches below
  struct Cached {
    std::string inputs;  // what the page was built from
    std::string body, etag;
    int status = 200;
  };
  std::map<std::string, Cached> pages;
  struct SiteFile {
    std::filesystem::file_time_type modified;
    std::string body, etag;
  };
  std::map<std::string, SiteFile> site;
  // This is set even when the read failed, so a missing or broken archive is not retried while the
  // process runs.
  bool campaignRead = false;
  std::map<int, CampaignLevel> campaign;
  std::unique_ptr<MapPages> maps;

  Impl(PublicData& d, WebPagesSettings s) : data(d), settings(std::move(s)) {}

  // Must only be called with mutex held. home and levelPage call it from inside the build passed
  // to cachedPage, which holds it.
  const std::map<int, CampaignLevel>& levels() {
    // Read once, on the first page that needs it (mutex held).
    if (!campaignRead) {
      campaign = readCampaign(settings.campaign);
      campaignRead = true;
    }
    return campaign;
  }

  // Scores' runs are kept by verifying hosts; published maps' runs by whoever proved them.
  bool watchable(const std::string& id) const {
    // A non-verifying host can still serve "p" and "m" runs. The "g" and "r" ids need a verifying
    // host.
    return settings.verifying || id.starts_with('p') || id.starts_with('m');
  }

  std::string levelTitle(int n, const CampaignLevel& level) const {
    return "Level " + std::to_string(n) + (level.title.empty() ? "" : ": " + level.title);
  }

  // The page at key, built again only when what it shows (inputs) changed since.
  template <typename Build>
  void cachedPage(const httplib::Request& req, httplib::Response& res, const std::string& key,
                  const std::string& inputs, Build build) {
    // The result is copied out under the lock so the response is written after the lock is
    // released. A 404 from build is returned but not cached, and any old entry for the key is
    // erased. So a map that is hidden now and shown later gets rebuilt rather than served stale.
    Cached copy;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = pages.find(key);
      if (it == pages.end() || it->second.inputs != inputs) {
        if (pages.size() >= kMaxCachedPages) pages.clear();
        Cached c;
        c.inputs = inputs;
        c.status = build(c.body);
        c.etag = etagOf(c.body);
        // Only a page shown is kept: what was not there may come (a map shown again).
        if (c.status != 200) {
          copy = std::move(c);
          if (it != pages.end()) pages.erase(it);
        } else {
          it = pages.insert_or_assign(key, std::move(c)).first;
          copy = it->second;
        }
      } else {
        copy = it->second;
      }
    }
    res.status = copy.status;
    if (copy.status != 200) {
      res.set_content(copy.body, "text/html; charset=utf-8");
      return;
    }
    // Only a 200 page carries its etag into sendCached. Error pages above are sent plain.
    sendCached(req, res, copy.body, "text/html; charset=utf-8", copy.etag);
  }

  int notFound(std::string& body, const std::string& what) {
    body = notFoundPage(what);
    return 404;
  }

  // Ranks count from 1 in the order topTen returns. The pending section appears only on verifying
  // hosts, matching the route, which fetches pending rows only then.
  int home(const std::vector<WebScore>& rows, const std::vector<WebPending>& waiting, std::string& body) {
    std::ostringstream s;
    s << "<h1>Top ten</h1>\n";
    if (rows.empty()) {
      s << "<p class=\"note\">No scores yet.</p>\n";
    } else {
      s << "<table id=\"top-ten\">\n<thead><tr><th scope=\"col\" class=\"num\">Rank</th><th scope=\"col\">Name</th>"
           "<th scope=\"col\" class=\"num\">Score</th><th scope=\"col\">Date</th><th scope=\"col\">Run</th></tr></thead>\n<tbody>\n";
      int rank = 0;
      for (const auto& r : rows) {
        ++rank;
        s << "<tr><td class=\"num\">" << rank << "</td><td class=\"name\">" << escapeHtml(r.name)
          << "</td><td class=\"num score\">" << r.score << "</td><td class=\"date\">"
          << (r.date.empty() ? "&ndash;" : escapeHtml(r.date)) << "</td><td>";
        // The Watch link follows the same rule that watchable applies to "g" ids: only verifying
        // hosts keep those runs.
        if (settings.verifying && validRunId(r.runId))
          s << "<a href=\"/watch/" << r.runId << "\">Watch<span class=\"visually-hidden\"> the run of " << escapeHtml(r.name)
            << "</span></a>";
        s << "</td></tr>\n";
      }
      s << "</tbody>\n</table>\n";
    }
    if (settings.verifying) {
      s << "<h2 id=\"pending\">Waiting for verification</h2>\n";
      if (waiting.empty()) {
        s << "<p class=\"note\">No score is waiting.</p>\n";
      } else {
        s << "<ul id=\"pending-scores\">\n";
        for (const auto& p : waiting)
          s << "<li class=\"pending\"><span class=\"name\">" << escapeHtml(p.name) << "</span> <span class=\"score\">"
            << p.score << "</span> (pending)</li>\n";
        s << "</ul>\n";
      }
      s << "<p class=\"note\">A score is listed once the replays of the game that made it prove it.</p>\n";
    }
    const auto& lv = levels();
    s << "<h2 id=\"levels\">Levels</h2>\n";
    if (lv.empty()) {
      s << "<p class=\"note\">No campaign on this host.</p>\n";
    } else {
      s << "<ol class=\"levels\">\n";
      for (const auto& [n, level] : lv)
        s << "<li value=\"" << n << "\"><a href=\"/levels/" << n << "\">" << escapeHtml(levelTitle(n, level)) << "</a></li>\n";
      s << "</ol>\n";
    }
    body = page("Korvana - top ten", s.str());
    return 200;
  }

  // Levels come from ordered map keys, so previous and next skip gaps. With levels 1, 2 and 5, the
  // next link on level 2 goes to 5. The check against begin avoids calling std::prev on the first
  // element.
  int levelPage(int n, const std::vector<WebRecord>& records, std::string& body) {
    const auto& lv = levels();
    const auto it = lv.find(n);
    if (it == lv.end()) return notFound(body, "There is no campaign level " + std::to_string(n) + ".");
    const std::string title = levelTitle(n, it->second);
    std::ostringstream s;
    s << "<h1>" << escapeHtml(title) << "</h1>\n";
    if (it->second.mapLoaded)
      s << mapPicture(it->second.map, "The map of " + title + " from above, the jail at the bottom");
    s << "<h2>Records</h2>\n"
      << recordsTable(records, settings.verifying,
                      "No records yet: a level's records come from verified runs that won it.");
    std::ostringstream nav;
    nav << "<nav aria-label=\"Levels\"><p>";
    const auto prev = it == lv.begin() ? lv.end() : std::prev(it);
    const auto next = std::next(it);
    if (prev != lv.end()) nav << "<a href=\"/levels/" << prev->first << "\" rel=\"prev\">Previous level</a> ";
    if (next != lv.end()) nav << "<a href=\"/levels/" << next->first << "\" rel=\"next\">Next level</a>";
    nav << "</p></nav>\n";
    body = page(title + " - Korvana", s.str() + nav.str());
    return 200;
  }

  // The route pattern limits id to letters, digits, '-' and '_', so it is written into the
  // data-run attribute unescaped.
  int watchPage(const std::string& id, bool kept, std::string& body) {
    if (!kept) return notFound(body, "There is no kept run " + id + ".");
    std::ostringstream s;
    s << "<h1>Watch a verified run</h1>\n"
      << "<div id=\"viewer\" data-run=\"/runs/" << id << "\">\n"
      << "<noscript><p>The run plays in the browser with the game's own rules; that needs JavaScript.</p></noscript>\n"
      << "<p>Loading the run&hellip;</p>\n</div>\n";
    body = page("Watch a run - Korvana", s.str(),
                "<script src=\"/web/korvana_core.js\"></script>\n<script src=\"/web/viewer.js\"></script>\n");
    return 200;
  }

  // A file is read again only when its modification time changes, and the cached copy is keyed by
  // name.
  void siteFile(const httplib::Request& req, httplib::Response& res, const std::string& name) {
    const std::string type = contentTypeOf(name);
    const std::filesystem::path path = settings.siteDir / name;
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
    // Checking the type first keeps any file without a known type from being read.
    if (type.empty() || ec) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    SiteFile copy;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = site.find(name);
      if (it == site.end() || it->second.modified != modified) {
        const auto bytes = common::readWholeFile(path, kMaxSiteFileBytes);
        if (!bytes) {
          res.status = 404;
          res.set_content("not found\n", "text/plain");
          return;
        }
        SiteFile f{modified, std::string(bytes->begin(), bytes->end()), {}};
        f.etag = etagOf(f.body);
        it = site.insert_or_assign(name, std::move(f)).first;
      }
      copy = it->second;
    }
    sendCached(req, res, copy.body, type, copy.etag);
  }
};

WebPages::WebPages(PublicData& data, WebPagesSettings settings)
    : impl_(std::make_unique<Impl>(data, std::move(settings))) {}
WebPages::~WebPages() = default;

void WebPages::install(httplib::Server& http) {
  Impl* p = impl_.get();
  http.Get("/", [p](const httplib::Request& req, httplib::Response& res) {
    const auto rows = p->data.topTen();
    // Non-verifying hosts skip the pending query completely.
    const auto waiting = p->settings.verifying ? p->data.pending() : std::vector<WebPending>{};
    std::string inputs;
    // Every shown field is joined with newlines. The "pending" marker separates the two lists, so
    // moving a name from one list to the other still changes inputs.
    for (const auto& r : rows) inputs += r.name + '\n' + std::to_string(r.score) + '\n' + r.date + '\n' + r.runId + '\n';
    inputs += "pending\n";
    for (const auto& w : waiting) inputs += w.name + '\n' + std::to_string(w.score) + '\n';
    p->cachedPage(req, res, "/", inputs, [&](std::string& body) { return p->home(rows, waiting, body); });
  });
  http.Get(R"(/levels/(\d{1,3}))", [p](const httplib::Request& req, httplib::Response& res) {
    // One to three digits never overflow stoi. Level 0 reaches levelPage, which answers 404.
    // Building the key from n makes "/levels/007" and "/levels/7" share one cache entry.
    const int n = std::stoi(req.matches[1]);
    const auto records = p->data.levelRecords(n);
    std::string inputs;
    for (const auto& r : records) inputs += r.what + '\n' + r.value + '\n' + r.name + '\n' + r.date + '\n' + r.runId + '\n';
    p->cachedPage(req, res, "/levels/" + std::to_string(n), inputs,
                  [&](std::string& body) { return p->levelPage(n, records, body); });
  });
  http.Get(R"(/watch/([A-Za-z0-9_-]{1,64}))", [p](const httplib::Request& req, httplib::Response& res) {
    // Whether the run is kept is all the page needs; what is not kept is not cached.
    const std::string id = req.matches[1];
    // A run that is not kept gets a fresh 404 page every time. A kept run's page has constant
    // inputs, so it is built once and reused until the cache is cleared.
    if (!p->watchable(id) || !p->data.runSize(id)) {
      std::string body;
      res.status = p->watchPage(id, false, body);
      res.set_content(body, "text/html; charset=utf-8");
      return;
    }
    p->cachedPage(req, res, "/watch/" + id, "kept", [&](std::string& body) { return p->watchPage(id, true, body); });
  });
  http.Get(R"(/runs/([A-Za-z0-9_-]{1,64}))", [p](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    // The watchable check is repeated here because /runs can be requested directly, without going
    // through a watch page.
    const auto size = p->watchable(id) ? p->data.runSize(id) : std::nullopt;
    if (!size || *size < 0) {
      res.status = 404;
      res.set_content("no such run\n", "text/plain");
      return;
    }
    // A kept run never changes: its id and size name its bytes, and a client holding them
    // is answered without reading any.
    const std::string etag = "\"" + id + "." + std::to_string(*size) + "\"";
    if (answeredUnchanged(req, res, etag)) return;
    const size_t total = size_t(*size);
    if (total == 0) {
      res.set_content("", "application/octet-stream");
      return;
    }
    // Sent piece by piece as the store keeps it (a bundle in parts), never joined.
    struct Reader {
      PublicData& data;
      std::string id;
      int64_t next = 0;
      std::string piece;
      size_t pieceStart = 0;
    };
    auto reader = std::make_shared<Reader>(Reader{p->data, id, 0, {}, 0});
    res.set_content_provider(total, "application/octet-stream",
                             [reader, total](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Reading only moves forward. An offset before the current piece
                               // cannot be served, and it ends the reply.
                               if (offset >= total || offset < reader->pieceStart) return false;
                               // Skips whole pieces until the offset falls inside one. With
                               // 1000-byte pieces and offset 2500, this fetches pieces 0, 1 and 2,
                               // leaving pieceStart at 2000 and at at 500.
                               while (offset >= reader->pieceStart + reader->piece.size()) {
                                 reader->pieceStart += reader->piece.size();
                                 auto piece = reader->data.runPiece(reader->id, reader->next++);
                                 // A run that went or came short ends the reply early.
                                 if (!piece || piece->empty()) return false;
                                 reader->piece = std::move(*piece);
                               }
                               const size_t at = offset - reader->pieceStart;
                               // Caps the write at the end of the piece and at the announced size,
                               // even if the store returns more bytes than runSize said.
                               const size_t n = std::min({length, reader->piece.size() - at, total - offset});
                               return sink.write(reader->piece.data() + at, n);
                             });
  });
  // Map pages go through the same cachedPage, so they share this cache, its mutex and its
  // 512-entry limit.
  p->maps = std::make_unique<MapPages>(
      p->data, [p](const httplib::Request& req, httplib::Response& res, const std::string& key, const std::string& inputs,
                   const std::function<int(std::string&)>& build) { p->cachedPage(req, res, key, inputs, build); });
  p->maps->install(http);
  // The pattern allows only lowercase letters and '_' before one of three extensions, so no path
  // separator reaches siteDir / name.
  http.Get(R"(/web/([a-z_]{1,40}\.(js|wasm|css)))", [p](const httplib::Request& req, httplib::Response& res) {
    p->siteFile(req, res, req.matches[1]);
  });
}

}  // namespace server
