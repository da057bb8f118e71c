/*
 * Serves the public map pages: an HTML list and a JSON list of published maps, one HTML page per
 * map, the map drawn as SVG, and the raw map file. Each handler checks the path id or query first,
 * then reads the map rows from data_ on every request. For the HTML pages it joins every shown
 * value into an inputs string and hands cached_ a build lambda, which runs only when those inputs
 * change. The SVG and the file skip that cache and answer conditional requests with an ETag made
 * from the map's digest. The JSON body is built whole on each request and sent with an ETag hashed
 * from it.
 */
#include "map_pages.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <sstream>

#include "http_checks.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_format.h"
#include "page_parts.h"
#include "web_data.h"

namespace server {
namespace {

// Content type shared by every HTML response built here.
constexpr const char* kHtml = "text/html; charset=utf-8";

// Digits only, no leading zero, value 1..max.
bool positiveNumber(std::string_view text, size_t maxDigits, int64_t max, int64_t& value) {
  // A leading zero is refused so each number has one spelling: "7" passes, "07" fails; the digit
  // cap also bounds the parse.
  if (text.empty() || text.size() > maxDigits || text[0] == '0') return false;
  // Only plain digits get through; from_chars alone would accept a leading minus sign.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out-of-range parses fail through ec, and the range check applies max, e.g. page "10001" parses
  // but exceeds 10000.
  return ec == std::errc() && end == text.data() + text.size() && value >= 1 && value <= max;
}

// The value of a query parameter; nothing when absent. Call after singleQueryValue.
std::optional<std::string_view> queryValue(std::string_view target, std::string_view name) {
  // A target with no '?' has no query, so every parameter is absent.
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  // Any fragment is cut off before the pairs are split.
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The rest after '&' is kept; the last pair leaves the query empty, which ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t eq = pair.find('=');
    // The first pair whose raw name matches wins; "order" without '=' yields an empty value, which
    // the callers then refuse.
    if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
  }
  return std::nullopt;
}

// Used for the cache key, the links and the JSON, so each order has one word.
const char* orderWord(WebMapOrder order) { return order == WebMapOrder::Plays ? "plays" : "newest"; }

// Ceiling division with at least one page: 0 maps gives 1, 20 gives 1, 21 gives 2.
int64_t pagesOf(int64_t total) { return std::max<int64_t>(1, (total + kMapsPerPage - 1) / kMapsPerPage); }

std::string mapLabel(const WebMap& m) { return "The map " + m.title + " from above, the jail at the bottom"; }

// What a list page or the JSON shows of a map, for the cache's inputs.
std::string inputsOf(const WebMap& m) {
  // Every field ends in a newline, so a change to any shown value changes the inputs; a missing
  // best score becomes "-".
  return std::to_string(m.id) + '\n' + m.digest + '\n' + m.title + '\n' + m.author + '\n' + m.hint + '\n' +
         std::to_string(m.bytes) + '\n' + std::to_string(m.plays) + '\n' +
         (m.bestScore ? std::to_string(*m.bestScore) : "-") + '\n' + std::to_string(m.createdMs) + '\n';
}

void plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain");
}

void htmlError(httplib::Response& res, int status, const std::string& heading, const std::string& text) {
  res.status = status;
  // Heading and text are escaped before going into the markup.
  res.set_content(page(heading + " - Korvana", "<h1>" + escapeHtml(heading) + "</h1>\n<p>" + escapeHtml(text) +
                                                   "</p>\n<p><a href=\"/maps\">All published maps</a></p>\n"),
                  kHtml);
}

void noSuchMap(httplib::Response& res) {
  res.status = 404;
  res.set_content(notFoundPage("There is no published map of that number."), kHtml);
}

}  // namespace

// At most 18 digits keeps every accepted value below INT64_MAX, which has 19 digits, so the parse
// cannot overflow.
bool parseMapId(std::string_view text, int64_t& id) { return positiveNumber(text, 18, INT64_MAX, id); }

std::string mapListQuery(std::string_view target, WebMapOrder& order, int64_t& page) {
  // Defaults are set first, so an absent parameter leaves newest and page 1.
  order = WebMapOrder::Newest;
  page = 1;
  if (const auto value = queryValue(target, "order")) {
    // A repeated order parameter is refused even when its first value is valid.
    if (!singleQueryValue(target, "order")) return "bad order";
    if (*value == "plays") order = WebMapOrder::Plays;
    else if (*value != "newest") return "bad order";
  }
  if (const auto value = queryValue(target, "page")) {
    // Five digits cover kMaxMapListPage: "10000" passes, "10001" fails the max.
    if (!singleQueryValue(target, "page") || !positiveNumber(*value, 5, kMaxMapListPage, page)) return "bad page";
  }
  // An empty reason means the query was accepted.
  return "";
}

void MapPages::install(httplib::Server& http) {
  http.Get("/maps", [this](const httplib::Request& req, httplib::Response& res) { listPage(req, res); });
  http.Get("/api/maps", [this](const httplib::Request& req, httplib::Response& res) { listJson(req, res); });
  // The route patterns allow up to 40 digits; parseMapId narrows that, so an over-long id or a
  // leading zero gets a 404, not a 400.
  const auto withId = [](auto serve) {
    return [serve](const httplib::Request& req, httplib::Response& res) {
      int64_t id = 0;
      if (!parseMapId(req.matches[1].str(), id)) return noSuchMap(res);
      serve(req, res, id);
    };
  };
  // httplib matches the whole path, so "/maps/12.svg" reaches only the second pattern.
  http.Get(R"(/maps/([0-9]{1,40}))", withId([this](auto& req, auto& res, int64_t id) { mapPage(req, res, id); }));
  http.Get(R"(/maps/([0-9]{1,40})\.svg)", withId([this](auto& req, auto& res, int64_t id) { picture(req, res, id); }));
  http.Get(R"(/maps/([0-9]{1,40})\.lvx)", withId([this](auto& req, auto& res, int64_t id) { file(req, res, id); }));
}

void MapPages::listPage(const httplib::Request& req, httplib::Response& res) {
  WebMapOrder order;
  int64_t pageNumber = 0;
  if (!mapListQuery(req.target, order, pageNumber).empty())
    return htmlError(res, 400, "Bad request",
                     "The list of maps takes order=newest or order=plays, and a page from 1 to " +
                         std::to_string(kMaxMapListPage) + ".");
  std::vector<WebMap> maps;
  int64_t total = 0;
  // The offset skips earlier pages: page 3 starts at row 40.
  if (!data_.mapList(order, (pageNumber - 1) * kMapsPerPage, kMapsPerPage, maps, total))
    return htmlError(res, 500, "Not available", "The maps cannot be read now; try again later.");
  // The total leads the inputs because the count and the pager depend on it even when this page's
  // rows stay the same.
  std::string inputs = std::to_string(total) + '\n';
  for (const WebMap& m : maps) inputs += inputsOf(m);
  // The key is rebuilt from parsed values, so "/maps" and "/maps?page=1&order=newest" share one
  // cache entry.
  const std::string key = std::string("/maps?order=") + orderWord(order) + "&page=" + std::to_string(pageNumber);
  // The lambda captures by reference and returns the status; it runs only when cached_ rebuilds
  // the page.
  cached_(req, res, key, inputs, [&](std::string& body) {
    const int64_t pages = pagesOf(total);
    const auto link = [&](WebMapOrder o, int64_t p) {
      // Page 1 links carry no page parameter; "&amp;" because the link sits inside an HTML
      // attribute.
      return std::string("/maps?order=") + orderWord(o) + (p > 1 ? "&amp;page=" + std::to_string(p) : "");
    };
    std::ostringstream s;
    s << "<h1>Published maps</h1>\n<nav aria-label=\"Order\"><ul class=\"map-orders\">";
    for (const auto& [o, word] : {std::pair{WebMapOrder::Newest, "Newest"}, std::pair{WebMapOrder::Plays, "Most played"}})
      s << "<li><a href=\"" << link(o, 1) << "\"" << (o == order ? " aria-current=\"page\"" : "") << ">" << word
        << "</a></li>";
    s << "</ul></nav>\n";
    if (total == 0) {
      s << "<p class=\"note\" id=\"no-maps\">No maps yet: a map is published from the level editor with a run that "
           "wins it at hard.</p>\n";
    } else if (maps.empty()) {
      s << "<p class=\"note\" id=\"no-maps\">No maps on this page: there " << (pages == 1 ? "is" : "are") << " "
        << pages << (pages == 1 ? " page" : " pages") << ". <a href=\"" << link(order, 1) << "\">First page</a></p>\n";
    } else {
      s << "<p class=\"note\">" << total << (total == 1 ? " map" : " maps") << ", page " << pageNumber << " of "
        << pages << ".</p>\n<ol class=\"map-list\" id=\"maps\">\n";
      for (const WebMap& m : maps) {
        const std::string href = "/maps/" + std::to_string(m.id);
        s << "<li class=\"map\" data-id=\"" << m.id << "\"><a href=\"" << href << "\" tabindex=\"-1\"><img src=\""
          << href << ".svg\" alt=\"\" width=\"100\" height=\"100\" loading=\"lazy\"></a>"
          << "<div><h2 class=\"title\"><a href=\"" << href << "\">" << escapeHtml(m.title) << "</a></h2>"
          << "<p>by <span class=\"author\">" << escapeHtml(m.author) << "</span>, <span class=\"date\">"
          << escapeHtml(dateOf(m.createdMs / 1000)) << "</span></p>"
          << "<p><span class=\"plays\">" << m.plays << "</span> " << (m.plays == 1 ? "play" : "plays")
          << ", best score <span class=\"best\">" << (m.bestScore ? std::to_string(*m.bestScore) : "&ndash;")
          << "</span></p></div></li>\n";
      }
      s << "</ol>\n";
    }
    // The pager appears when there is a page before or after this one.
    if (pageNumber > 1 || pageNumber < pages) {
      s << "<nav aria-label=\"Pages\"><p class=\"pager\">";
      // The previous link is clamped to the last page: page 5 of 3 links to page 3.
      if (pageNumber > 1) s << "<a href=\"" << link(order, std::min(pageNumber - 1, pages)) << "\" rel=\"prev\">Previous</a> ";
      if (pageNumber < pages) s << "<a href=\"" << link(order, pageNumber + 1) << "\" rel=\"next\">Next</a>";
      s << "</p></nav>\n";
    }
    body = page(std::string("Published maps") + (order == WebMapOrder::Plays ? ", most played" : "") +
                    (pageNumber > 1 ? ", page " + std::to_string(pageNumber) : "") + " - Korvana",
                s.str());
    return 200;
  });
}

void MapPages::mapPage(const httplib::Request& req, httplib::Response& res, int64_t id) {
  // The map row and its records are read on every request, so a hidden map is gone at once.
  const auto map = data_.publishedMap(id);
  if (!map) return noSuchMap(res);
  const auto records = data_.mapRecords(id);
  std::string inputs = inputsOf(*map);
  // Records are part of the inputs, so a new record rebuilds the page.
  for (const auto& r : records) inputs += r.what + '\n' + r.value + '\n' + r.name + '\n' + r.date + '\n' + r.runId + '\n';
  cached_(req, res, "/maps/" + std::to_string(id), inputs, [&](std::string& body) {
    // Read only when the page is built: the file is the larger part, and it never changes.
    const auto bytes = data_.mapFileBytes(id);
    levelfiles::MapData drawn;
    // A map row without file bytes still answers 404, from inside the build.
    if (!bytes) {
      body = notFoundPage("There is no published map of that number.");
      return 404;
    }
    // A file that fails to load still gives a page, only without the picture.
    const bool loaded = levelfiles::loadLevelMapFromMemory(*bytes, drawn);
    const std::string href = "/maps/" + std::to_string(id);
    std::ostringstream s;
    s << "<h1>" << escapeHtml(map->title) << "</h1>\n<p class=\"byline\">by <span class=\"author\">"
      << escapeHtml(map->author) << "</span>, published <span class=\"date\">" << escapeHtml(dateOf(map->createdMs / 1000))
      << "</span></p>\n";
    if (!map->hint.empty()) {
      // The hint's lines as its designer broke them.
      s << "<p class=\"hint\" id=\"hint\">";
      size_t start = 0;
      // The hint is split at each '\n', and each piece is escaped: "a\nb" becomes "a<br>\nb".
      for (size_t nl; (nl = map->hint.find('\n', start)) != std::string::npos; start = nl + 1)
        s << escapeHtml(map->hint.substr(start, nl - start)) << "<br>\n";
      s << escapeHtml(map->hint.substr(start)) << "</p>\n";
    }
    if (loaded) s << mapPicture(drawn, mapLabel(*map));
    // The proof link uses the map id behind a "p", next to the download link.
    s << "<ul class=\"map-actions\"><li><a href=\"/watch/p" << id << "\" id=\"watch-proof\">Watch the proof</a>"
      << " (the designer's run that wins it)</li><li><a href=\"" << href << ".lvx\" id=\"download\" download>Download the map</a> ("
      << map->bytes << " bytes)</li></ul>\n<p><span class=\"plays\">" << map->plays << "</span> verified "
      << (map->plays == 1 ? "win" : "wins") << " at hard.</p>\n<h2>Records</h2>\n"
      << recordsTable(records, true, "No records yet: a map's records come from verified runs that won it at hard.")
      << "<p><a href=\"/maps\">All published maps</a></p>\n";
    body = page(map->title + " - Korvana", s.str());
    return 200;
  });
}

void MapPages::picture(const httplib::Request& req, httplib::Response& res, int64_t id) {
  const auto map = data_.publishedMap(id);
  if (!map) return plain(res, 404, "no such map\n");
  // The file never changes under its digest, nor its picture.
  if (answeredUnchanged(req, res, "\"svg-" + map->digest + "\"")) return;
  const auto bytes = data_.mapFileBytes(id);
  levelfiles::MapData drawn;
  if (!bytes || !levelfiles::loadLevelMapFromMemory(*bytes, drawn)) {
    // Any ETag that answeredUnchanged may have set is removed, so the 404 carries no validator.
    res.headers.erase("ETag");
    return plain(res, 404, "no such map\n");
  }
  // The XML declaration is added because the SVG is served as a file of its own.
  res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + mapPicture(drawn, mapLabel(*map)), "image/svg+xml");
}

void MapPages::file(const httplib::Request& req, httplib::Response& res, int64_t id) {
  const auto map = data_.publishedMap(id);
  if (!map) return plain(res, 404, "no such map\n");
  // The file's ETag is its quoted digest, so an unchanged download answers without reading the
  // bytes.
  if (answeredUnchanged(req, res, "\"" + map->digest + "\"")) return;
  const auto bytes = data_.mapFileBytes(id);
  if (!bytes) {
    res.headers.erase("ETag");
    return plain(res, 404, "no such map\n");
  }
  // The download name comes from the id alone, so no user text reaches the header.
  res.set_header("Content-Disposition", "attachment; filename=\"map" + std::to_string(id) + ".lvx\"");
  res.set_content(std::string(bytes->begin(), bytes->end()), "application/octet-stream");
}

void MapPages::listJson(const httplib::Request& req, httplib::Response& res) {
  WebMapOrder order;
  int64_t pageNumber = 0;
  // The refusal names the reason, "bad order" or "bad page".
  if (const std::string why = mapListQuery(req.target, order, pageNumber); !why.empty())
    return plain(res, 400, "refused: " + why + "\n");
  std::vector<WebMap> maps;
  int64_t total = 0;
  if (!data_.mapList(order, (pageNumber - 1) * kMapsPerPage, kMapsPerPage, maps, total))
    return plain(res, 500, "storage failed\n");
  // The JSON is built by hand: text fields go through jsonString and numbers are written raw.
  std::string body = std::string("{\"order\":\"") + orderWord(order) + "\",\"page\":" + std::to_string(pageNumber) +
                     ",\"pages\":" + std::to_string(pagesOf(total)) + ",\"per_page\":" + std::to_string(kMapsPerPage) +
                     ",\"total\":" + std::to_string(total) + ",\"maps\":[";
  for (size_t i = 0; i < maps.size(); ++i) {
    const WebMap& m = maps[i];
    const std::string href = "/maps/" + std::to_string(m.id);
    // Every element but the first is preceded by a comma; a missing best score becomes null.
    body += std::string(i ? "," : "") + "{\"id\":" + std::to_string(m.id) + ",\"title\":" + jsonString(m.title) +
            ",\"author\":" + jsonString(m.author) + ",\"hint\":" + jsonString(m.hint) + ",\"digest\":" +
            jsonString(m.digest) + ",\"bytes\":" + std::to_string(m.bytes) + ",\"plays\":" + std::to_string(m.plays) +
            ",\"best_score\":" + (m.bestScore ? std::to_string(*m.bestScore) : "null") +
            ",\"created_ms\":" + std::to_string(m.createdMs) + ",\"file\":\"" + href + ".lvx\",\"page\":\"" + href +
            "\",\"picture\":\"" + href + ".svg\"}";
  }
  body += "]}";
  // The ETag is hashed from the finished body, so any change to a shown value changes it.
  sendCached(req, res, body, "application/json", etagOf(body));
}

}  // namespace server
