#pragma once
// What the custom game screen's Online tab keeps: the host's published maps as last
// listed and what the tab says about them. Part of shell::Game; no module's header.
#include <string>
#include <vector>

#include "online/map_list.h"

namespace shell {

struct OnlineMaps {
  bool listing = false;      // a list fetch is under way
  bool loaded = false;       // rows holds the host's last list
  bool downloading = false;  // a map's download is under way
  std::vector<online::PublishedMap> rows;  // the Online list's rows, in order
  std::vector<bool> here;                  // the map is in the levels folders already
  std::string note;          // the line the tab shows under the list: no host, an error, progress
  bool noteOnMyMaps = false; // the note tells where a download went: My maps shows it too
  // The digests known to be published: the Online list's rows, the maps downloaded, and
  // (read once, at the first won run that needs it) online::kPublishedMapsFile, the maps
  // downloaded in earlier sessions.
  std::vector<std::string> published;
  bool publishedFileRead = false;
  // What became of the run last sent for a map's records, as the results panel tells it
  // while it shows.
  std::string mapRunNote;
};

}  // namespace shell
