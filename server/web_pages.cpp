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
#include "http_checks.h"
#include "common/sha1.h"
#include "levelfiles/arrows.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_format.h"

namespace server {
namespace {

constexpr size_t kMaxSiteFileBytes = 16u << 20;
constexpr size_t kMaxCachedPages = 512;
constexpr int kMaxLevels = 999;

std::string escapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Names are the game's bytes (cp1250 at most); control bytes show as '?'.
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
  }
  return out;
}

std::string etagOf(const std::string& body) {
  return "\"" + common::sha1Hex(body).substr(0, 20) + "\"";
}

// Sets the validator and its headers; true when the client holds the same: then the
// answer is 304, without a body (and without a length, which the host's last look at
// every answer takes out: the library would claim an empty body).
bool answeredUnchanged(const httplib::Request& req, httplib::Response& res, const std::string& etag) {
  res.set_header("ETag", etag);
  // Pages change with the scores: a cache asks each time, and gets 304 while it is current.
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  // Pages and runs are sent whole (only downloads honour a range); the library would
  // otherwise offer ranges on a HEAD request.
  res.set_header("Accept-Ranges", "none");
  // Every If-None-Match header's tags count, compared weakly; "*" matches what exists.
  for (size_t i = 0, n = req.get_header_value_count("If-None-Match"); i < n; ++i) {
    if (etagMatches(req.get_header_value("If-None-Match", i), etag)) {
      res.status = 304;
      return true;
    }
  }
  return false;
}

// Sends body with its validator; a client holding the same answers 304 without it.
void sendCached(const httplib::Request& req, httplib::Response& res, const std::string& body,
                const std::string& type, const std::string& etag) {
  if (!answeredUnchanged(req, res, etag)) res.set_content(body, type);
}

std::string page(const std::string& title, const std::string& body, const std::string& scripts = {}) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<link rel=\"icon\" href=\"data:,\">\n<title>" +
      escapeHtml(title) +
      "</title>\n<link rel=\"stylesheet\" href=\"/web/site.css\">\n</head>\n<body>\n"
      "<header class=\"site\"><a class=\"brand\" href=\"/\">Korvana</a>\n"
      "<nav aria-label=\"Site\"><ul><li><a href=\"/\">Top ten</a></li><li><a href=\"/#levels\">Levels</a></li></ul></nav>"
      "</header>\n<main>\n" +
      body + "</main>\n" + scripts + "</body>\n</html>\n";
  return out;
}

// The campaign's levels as the archive holds them: "level<n>" entries, the title beside.
struct CampaignLevel {
  std::string title;
  bool mapLoaded = false;
  levelfiles::MapData map;
};

std::string trimmedTitle(const std::string& raw) {
  std::string t;
  for (const char c : raw)
    if (c >= 0x20 && c < 0x7f) t += c;
  const size_t a = t.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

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

std::map<int, CampaignLevel> readCampaign(const std::filesystem::path& archive) {
  std::map<int, CampaignLevel> levels;
  levelfiles::DPackDirectory dir;
  if (archive.empty() || levelfiles::readPackDirectory(archive, dir) != levelfiles::PackStatus::Ok) return levels;
  for (const auto& e : dir.entries) {
    const int n = levelNumberOf(e.secondName);
    if (n == 0 || levels.count(n)) continue;
    CampaignLevel& level = levels[n];
    level.title = trimmedTitle(e.firstName);
    if (const auto bytes = levelfiles::readPackEntryToMemory(archive, e.secondName))
      level.mapLoaded = levelfiles::loadLevelMapFromMemory(*bytes, level.map);
  }
  return levels;
}

// The map from above as the viewer draws it, the jail at the bottom, in SVG: the same
// colours, the cars with the patterns that tell their colours apart without colour.
std::string mapPicture(const levelfiles::MapData& map, const std::string& label) {
  static const char* kBody[5] = {"#1e50d2", "#161616", "#1e962d", "#cd1e1e", "#ebd21e"};
  static const char* kAccent[5] = {"#8cb4ff", "#bebebe", "#aaf096", "#ffaa96", "#96780a"};
  static const char* kPatterns[5] = {
      "<path d=\"M0 1h6M0 4h6\" stroke-width=\"1\"/>",                        // stripes
      "<circle cx=\"1.5\" cy=\"1.5\" r=\"0.7\"/><circle cx=\"4.5\" cy=\"4.5\" r=\"0.7\"/>",  // dots
      "<path d=\"M0 0l3 3l-3 3M3 0l3 3l-3 3\" fill=\"none\" stroke-width=\"1\"/>",      // chevrons
      "<path d=\"M0 6L6 0M-3 3L3 -3M3 9L9 3\" stroke-width=\"1\"/>",                    // diagonals
      "<rect width=\"2\" height=\"2\"/><rect x=\"3\" y=\"3\" width=\"2\" height=\"2\"/>"};  // checks
  const int cell = 12, size = levelfiles::kGridSize * cell;
  std::ostringstream s;
  s << "<svg class=\"level-map\" viewBox=\"0 0 " << size << ' ' << size << "\" role=\"img\" aria-label=\""
    << escapeHtml(label) << "\" xmlns=\"http://www.w3.org/2000/svg\">\n<defs>";
  for (int c = 0; c < 5; ++c)
    s << "<pattern id=\"car" << c << "\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\"><rect width=\"6\" "
      << "height=\"6\" fill=\"" << kBody[c] << "\"/><g fill=\"" << kAccent[c] << "\" stroke=\"" << kAccent[c] << "\">"
      << kPatterns[c] << "</g></pattern>";
  s << "</defs>\n<rect width=\"" << size << "\" height=\"" << size << "\" fill=\"#406834\"/>\n";
  static const int kDx[4] = {0, -1, 0, 1}, kDy[4] = {1, 0, -1, 0};
  for (int x = 0; x < levelfiles::kGridSize; ++x) {
    for (int y = 0; y < levelfiles::kGridSize; ++y) {
      const levelfiles::MapCell& c = map.at(x, y);
      const int px = x * cell, py = y * cell;
      const bool jail = x >= 8 && x <= 16 && y >= 23 && !(x == 12 && y == 23);
      if (jail) {
        s << "<rect x=\"" << px << "\" y=\"" << py << "\" width=\"" << cell << "\" height=\"" << cell
          << "\" fill=\"#969696\"/>";
      } else if (c.car) {
        const int colour = std::min<int>(c.colour, 4);
        s << "<rect x=\"" << px << "\" y=\"" << py << "\" width=\"" << cell << "\" height=\"" << cell
          << "\" fill=\"#969696\"/><rect x=\"" << px + 2 << "\" y=\"" << py + 1 << "\" width=\"" << cell - 4
          << "\" height=\"" << cell - 2 << "\" fill=\"url(#car" << colour << ")\" stroke=\"#000\" stroke-width=\"0.6\">"
          << "<title>" << (colour == 0 ? "blue" : colour == 1 ? "black" : colour == 2 ? "green" : colour == 3 ? "red" : "yellow")
          << " car</title></rect>";
      } else if (c.wall) {
        s << "<rect x=\"" << px << "\" y=\"" << py << "\" width=\"" << cell << "\" height=\"" << cell
          << "\" fill=\"#80705c\" stroke=\"#54483a\" stroke-width=\"0.8\"/>";
      } else if (c.floor) {
        s << "<rect x=\"" << px << "\" y=\"" << py << "\" width=\"" << cell << "\" height=\"" << cell
          << "\" fill=\"#c4ba9e\"/>";
        // The heading play starts with: the map is loaded, so its load turn is given already.
        const int heading = levelfiles::startHeading(c);
        if (heading >= 0) {
          const bool fixed = c.arrowKind >= 16;
          if (!fixed)
            s << "<rect x=\"" << px + 0.5 << "\" y=\"" << py + 0.5 << "\" width=\"" << cell - 1 << "\" height=\"" << cell - 1
              << "\" fill=\"#e8d68c\"/>";
          const double cx = px + cell / 2.0, cy = py + cell / 2.0, r = cell / 2.0 - 1;
          const int dx = kDx[heading], dy = kDy[heading];
          const double from = fixed ? r : 3;
          s << "<path d=\"M" << cx - dx * from << ' ' << cy - dy * from << "L" << cx + dx * (r - 3) << ' ' << cy + dy * (r - 3)
            << "\" stroke=\"#141414\" stroke-width=\"2\"/><path d=\"M" << cx + dx * r << ' ' << cy + dy * r << "L"
            << cx + dx * (r - 4.5) - dy * 3.5 << ' ' << cy + dy * (r - 4.5) + dx * 3.5 << "L" << cx + dx * (r - 4.5) + dy * 3.5
            << ' ' << cy + dy * (r - 4.5) - dx * 3.5 << "Z\" fill=\"#141414\"/>";
        }
      }
    }
    s << '\n';
  }
  s << "<rect x=\"" << 8 * cell << "\" y=\"" << 23 * cell << "\" width=\"" << 9 * cell << "\" height=\"" << 2 * cell
    << "\" fill=\"none\" stroke=\"#3c3c3c\" stroke-width=\"1.5\"><title>jail</title></rect>\n</svg>\n";
  return s.str();
}

std::string contentTypeOf(const std::string& name) {
  auto ends = [&](const char* ext) {
    const std::string e = ext;
    return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".css")) return "text/css; charset=utf-8";
  return "";
}

}  // namespace

bool validRunId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

struct WebPages::Impl {
  PublicData& data;
  WebPagesSettings settings;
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
  bool campaignRead = false;
  std::map<int, CampaignLevel> campaign;

  Impl(PublicData& d, WebPagesSettings s) : data(d), settings(std::move(s)) {}

  const std::map<int, CampaignLevel>& levels() {
    // Read once, on the first page that needs it (mutex held).
    if (!campaignRead) {
      campaign = readCampaign(settings.campaign);
      campaignRead = true;
    }
    return campaign;
  }

  std::string levelTitle(int n, const CampaignLevel& level) const {
    return "Level " + std::to_string(n) + (level.title.empty() ? "" : ": " + level.title);
  }

  // The page at key, built again only when what it shows (inputs) changed since.
  template <typename Build>
  void cachedPage(const httplib::Request& req, httplib::Response& res, const std::string& key,
                  const std::string& inputs, Build build) {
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
        it = pages.insert_or_assign(key, std::move(c)).first;
      }
      copy = it->second;
    }
    res.status = copy.status;
    if (copy.status != 200) {
      res.set_content(copy.body, "text/html; charset=utf-8");
      return;
    }
    sendCached(req, res, copy.body, "text/html; charset=utf-8", copy.etag);
  }

  int notFound(std::string& body, const std::string& what) {
    body = page("Not found - Korvana", "<h1>Not found</h1>\n<p>" + escapeHtml(what) + "</p>\n<p><a href=\"/\">Back to the top ten</a></p>\n");
    return 404;
  }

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

  int levelPage(int n, const std::vector<WebRecord>& records, std::string& body) {
    const auto& lv = levels();
    const auto it = lv.find(n);
    if (it == lv.end()) return notFound(body, "There is no campaign level " + std::to_string(n) + ".");
    const std::string title = levelTitle(n, it->second);
    std::ostringstream s;
    s << "<h1>" << escapeHtml(title) << "</h1>\n";
    if (it->second.mapLoaded)
      s << mapPicture(it->second.map, "The map of " + title + " from above, the jail at the bottom");
    s << "<h2>Records</h2>\n";
    if (records.empty()) {
      s << "<p class=\"note\" id=\"no-records\">No records yet: a level's records come from verified runs that won it.</p>\n";
    } else {
      s << "<table id=\"records\">\n<thead><tr><th scope=\"col\">Record</th><th scope=\"col\" class=\"num\">Value</th>"
           "<th scope=\"col\">Name</th><th scope=\"col\">Date</th><th scope=\"col\">Run</th></tr></thead>\n<tbody>\n";
      for (const auto& r : records) {
        s << "<tr><th scope=\"row\">" << escapeHtml(r.what) << "</th><td class=\"num\">" << escapeHtml(r.value)
          << "</td><td class=\"name\">" << escapeHtml(r.name) << "</td><td>" << (r.date.empty() ? "&ndash;" : escapeHtml(r.date))
          << "</td><td>";
        if (settings.verifying && validRunId(r.runId))
          s << "<a href=\"/watch/" << r.runId << "\">Watch<span class=\"visually-hidden\"> the run of " << escapeHtml(r.name)
            << "</span></a>";
        s << "</td></tr>\n";
      }
      s << "</tbody>\n</table>\n";
    }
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

  void siteFile(const httplib::Request& req, httplib::Response& res, const std::string& name) {
    const std::string type = contentTypeOf(name);
    const std::filesystem::path path = settings.siteDir / name;
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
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
    const auto waiting = p->settings.verifying ? p->data.pending() : std::vector<WebPending>{};
    std::string inputs;
    for (const auto& r : rows) inputs += r.name + '\n' + std::to_string(r.score) + '\n' + r.date + '\n' + r.runId + '\n';
    inputs += "pending\n";
    for (const auto& w : waiting) inputs += w.name + '\n' + std::to_string(w.score) + '\n';
    p->cachedPage(req, res, "/", inputs, [&](std::string& body) { return p->home(rows, waiting, body); });
  });
  http.Get(R"(/levels/(\d{1,3}))", [p](const httplib::Request& req, httplib::Response& res) {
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
    if (!p->settings.verifying || !p->data.runSize(id)) {
      std::string body;
      res.status = p->watchPage(id, false, body);
      res.set_content(body, "text/html; charset=utf-8");
      return;
    }
    p->cachedPage(req, res, "/watch/" + id, "kept", [&](std::string& body) { return p->watchPage(id, true, body); });
  });
  http.Get(R"(/runs/([A-Za-z0-9_-]{1,64}))", [p](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const auto size = p->settings.verifying ? p->data.runSize(id) : std::nullopt;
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
                               if (offset >= total || offset < reader->pieceStart) return false;
                               while (offset >= reader->pieceStart + reader->piece.size()) {
                                 reader->pieceStart += reader->piece.size();
                                 auto piece = reader->data.runPiece(reader->id, reader->next++);
                                 // A run that went or came short ends the reply early.
                                 if (!piece || piece->empty()) return false;
                                 reader->piece = std::move(*piece);
                               }
                               const size_t at = offset - reader->pieceStart;
                               const size_t n = std::min({length, reader->piece.size() - at, total - offset});
                               return sink.write(reader->piece.data() + at, n);
                             });
  });
  http.Get(R"(/web/([a-z_]{1,40}\.(js|wasm|css)))", [p](const httplib::Request& req, httplib::Response& res) {
    p->siteFile(req, res, req.matches[1]);
  });
}

}  // namespace server
