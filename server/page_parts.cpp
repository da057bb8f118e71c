/*
 * Builds the HTML pieces the public pages share and sends them with a validator. Every user string
 * that page, recordsTable, notFoundPage and mapPicture put into markup passes through escapeHtml,
 * while the body and scripts handed to page go in as they are. etagOf hashes a finished body, and
 * sendCached passes that tag to answeredUnchanged, which sets the caching headers and turns a
 * matching If-None-Match into a 304, so a body is attached only when the client lacks it.
 * mapPicture draws the grid as 12-unit SVG squares, column by column.
 */
#include "page_parts.h"

#include <httplib.h>

#include <algorithm>
#include <sstream>

#include "common/sha1.h"
#include "http_checks.h"
#include "levelfiles/arrows.h"
#include "levelfiles/map_format.h"

namespace server {

// Works byte by byte, so bytes from 0x80 up pass through untouched: "a<b" becomes "a&lt;b" and a
// tab (0x09) becomes '?'.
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

// Only the first 20 hex characters of the SHA-1 are kept, wrapped in double quotes as a tag is
// written; the same body always gives the same tag, so a client's copy matches until the text
// changes.
std::string etagOf(const std::string& body) {
  return "\"" + common::sha1Hex(body).substr(0, 20) + "\"";
}

// A 304 goes without a length too: the host's last look at every answer takes it out
// (the library would claim an empty body).
bool answeredUnchanged(const httplib::Request& req, httplib::Response& res, const std::string& etag) {
  // The validator and cache headers are set before the match test, so a 304 carries them just as a
  // full answer does.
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
      // No content is set on this path; sendCached leaves the body out on a true result.
      res.status = 304;
      return true;
    }
  }
  return false;
}

void sendCached(const httplib::Request& req, httplib::Response& res, const std::string& body,
                const std::string& type, const std::string& etag) {
  if (!answeredUnchanged(req, res, etag)) res.set_content(body, type);
}

std::string page(const std::string& title, const std::string& body, const std::string& scripts) {
  // Only the title is escaped here; body and scripts are inserted verbatim, so callers must pass
  // markup whose user text is already escaped.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<link rel=\"icon\" href=\"data:,\">\n<title>" +
      escapeHtml(title) +
      "</title>\n<link rel=\"stylesheet\" href=\"/web/site.css\">\n</head>\n<body>\n"
      "<header class=\"site\"><a class=\"brand\" href=\"/\">Korvana</a>\n"
      "<nav aria-label=\"Site\"><ul><li><a href=\"/\">Top ten</a></li><li><a href=\"/#levels\">Levels</a></li>"
      "<li><a href=\"/maps\">Maps</a></li></ul></nav>"
      "</header>\n<main>\n" +
      body + "</main>\n" + scripts + "</body>\n</html>\n";
  return out;
}

std::string recordsTable(const std::vector<WebRecord>& records, bool watchable, const std::string& emptyNote) {
  std::ostringstream s;
  if (records.empty()) {
    // The note goes in unescaped, as HTML.
    s << "<p class=\"note\" id=\"no-records\">" << emptyNote << "</p>\n";
    return s.str();
  }
  s << "<table id=\"records\">\n<thead><tr><th scope=\"col\">Record</th><th scope=\"col\" class=\"num\">Value</th>"
       "<th scope=\"col\">Name</th><th scope=\"col\">Date</th><th scope=\"col\">Run</th></tr></thead>\n<tbody>\n";
  for (const auto& r : records) {
    // Every user field is escaped; an empty date shows as an en dash.
    s << "<tr><th scope=\"row\">" << escapeHtml(r.what) << "</th><td class=\"num\">" << escapeHtml(r.value)
      << "</td><td class=\"name\">" << escapeHtml(r.name) << "</td><td>" << (r.date.empty() ? "&ndash;" : escapeHtml(r.date))
      << "</td><td>";
    // The run id is written into the href without escaping, and the link appears only when
    // watchable is set and validRunId accepts the id; otherwise the Run cell stays empty.
    if (watchable && validRunId(r.runId))
      s << "<a href=\"/watch/" << r.runId << "\">Watch<span class=\"visually-hidden\"> the run of " << escapeHtml(r.name)
        << "</span></a>";
    s << "</td></tr>\n";
  }
  s << "</tbody>\n</table>\n";
  return s.str();
}

std::string notFoundPage(const std::string& what) {
  return page("Not found - Korvana",
              "<h1>Not found</h1>\n<p>" + escapeHtml(what) + "</p>\n<p><a href=\"/\">Back to the top ten</a></p>\n");
}

// The viewer's colours, and the cars with patterns that tell their colours apart without colour.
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
  // One fill pattern per car colour, with ids car0 to car4 that each car cell references by its
  // colour index.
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
      // Cells in columns 8 to 16 from row 23 down are drawn as grey jail floor whatever the map
      // holds there, except cell (12, 23), which falls through to its own contents.
      const bool jail = x >= 8 && x <= 16 && y >= 23 && !(x == 12 && y == 23);
      if (jail) {
        s << "<rect x=\"" << px << "\" y=\"" << py << "\" width=\"" << cell << "\" height=\"" << cell
          << "\" fill=\"#969696\"/>";
      } else if (c.car) {
        // A colour past 4 is drawn as yellow: colour 7 clamps to 4, so the car fills with
        // url(#car4) and is titled yellow car.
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
        // A negative heading means this floor cell gets no arrow.
        if (heading >= 0) {
          // Arrow kinds from 16 up get no highlight square, and their shaft starts at the cell
          // edge instead of 3 units behind the centre.
          const bool fixed = c.arrowKind >= 16;
          if (!fixed)
            s << "<rect x=\"" << px + 0.5 << "\" y=\"" << py + 0.5 << "\" width=\"" << cell - 1 << "\" height=\"" << cell - 1
              << "\" fill=\"#e8d68c\"/>";
          const double cx = px + cell / 2.0, cy = py + cell / 2.0, r = cell / 2.0 - 1;
          // Headings 0 to 3 point down, left, up and right, since SVG's y grows downward. For px =
          // py = 0, heading 3, not fixed: r = 5, shaft M3 6 L8 6, head tip (11, 6) with base
          // corners (6.5, 9.5) and (6.5, 2.5).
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
  // The outline spans 9 cells across and 2 down from cell (8, 23), and is drawn last so it sits
  // over the cells.
  s << "<rect x=\"" << 8 * cell << "\" y=\"" << 23 * cell << "\" width=\"" << 9 * cell << "\" height=\"" << 2 * cell
    << "\" fill=\"none\" stroke=\"#3c3c3c\" stroke-width=\"1.5\"><title>jail</title></rect>\n</svg>\n";
  return s.str();
}


}  // namespace server
