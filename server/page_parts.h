#pragma once
// What every public page shares: escaping of user text, the page frame with the site's
// navigation, the validators of cached answers, and a map drawn from above in SVG.
#include <string>
#include <vector>

#include "web_pages.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace levelfiles {
struct MapData;
}

namespace server {

// Text for HTML (and XML) content and attribute values: the markup characters as
// entities, control bytes as '?'.
std::string escapeHtml(const std::string& text);

// A whole page: the head, the site's header and navigation, body in <main>, then scripts.
// The title is escaped here.
std::string page(const std::string& title, const std::string& body, const std::string& scripts = {});

// A strong validator of a body (a quoted 20-digit hash of it).
std::string etagOf(const std::string& body);

// Sets the validator and its headers (Cache-Control: no-cache, so a cache asks each time);
// true when the client holds the same: then the answer is 304, without a body.
bool answeredUnchanged(const httplib::Request& req, httplib::Response& res, const std::string& etag);

// Sends body with its validator; a client holding the same answers 304 without it.
void sendCached(const httplib::Request& req, httplib::Response& res, const std::string& body,
                const std::string& type, const std::string& etag);

// A records table (Record, Value, Name, Date, Run), each kept run with its Watch link
// when watchable; the note (HTML, as it is) when there are none.
std::string recordsTable(const std::vector<WebRecord>& records, bool watchable, const std::string& emptyNote);

// The body of a 404 page saying what is not there.
std::string notFoundPage(const std::string& what);

// The map from above as the viewer draws it, the jail at the bottom: an <svg> element
// with role img and label (escaped here) as its accessible name.
std::string mapPicture(const levelfiles::MapData& map, const std::string& label);

}  // namespace server
