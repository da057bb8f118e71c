#pragma once
// The published maps' public side: the list at /maps (newest or most played, 20 a page),
// a page per map at /maps/ID with its records and its proof to watch, the map drawn at
// /maps/ID.svg, its file at /maps/ID.lvx, and the list as JSON at /api/maps. Every read
// goes to the store on each request, so hosts sharing a store agree and a map the
// operator hides is gone at once; pages are cached per what they show, as the others.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "web_pages.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace server {

inline constexpr int64_t kMapsPerPage = 20;
inline constexpr int64_t kMaxMapListPage = 10000;

// A map id as paths carry it: 1 to 18 digits, no leading zero (one spelling per map).
bool parseMapId(std::string_view text, int64_t& id);

// The order and page of a list request's target: each at most once and holding no '=';
// absent, "newest" and 1. Page 1..kMaxMapListPage in digits, no leading zero. The reason
// ("bad order", "bad page") when refused, else empty.
std::string mapListQuery(std::string_view target, WebMapOrder& order, int64_t& page);

class MapPages {
 public:
  // Serves the page at key from a cache, building it again only when inputs changed.
  using CachedPage = std::function<void(const httplib::Request&, httplib::Response&, const std::string& key,
                                        const std::string& inputs, const std::function<int(std::string&)>& build)>;
  MapPages(PublicData& data, CachedPage cached) : data_(data), cached_(std::move(cached)) {}
  void install(httplib::Server& http);

 private:
  void listPage(const httplib::Request& req, httplib::Response& res);
  void mapPage(const httplib::Request& req, httplib::Response& res, int64_t id);
  void picture(const httplib::Request& req, httplib::Response& res, int64_t id);
  void file(const httplib::Request& req, httplib::Response& res, int64_t id);
  void listJson(const httplib::Request& req, httplib::Response& res);

  PublicData& data_;
  CachedPage cached_;
};

}  // namespace server
