/*
 * Keeps the Online tab's state in game.onlineMaps and the two list boxes in step with the web
 * host's answers. openOnlineList and downloadSelectedOnlineMap start a fetch and set a busy flag
 * that stops a second one. applyMapListEvent and applyMapFileEvent clear that flag when the
 * client's event arrives, and on success refill the Online rows and set the tab's note. A saved
 * download also rescans the custom levels, so the new file shows in My maps selected and marked.
 * Its digest joins the published set that mapIsPublished searches.
 */
#include "shell/online_maps.h"

#include <algorithm>
#include <string>
#include <vector>

#include "online/client.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/level_lists.h"
#include "shell/status_lines.h"

namespace shell {
namespace {

// Rebuilds the Online list from o.rows and keeps the selected index across the refill; if nothing
// was selected, row 0 is. The item's key text is the map id, and the play count goes at the right,
// as "1 play" or "2 plays".
void fillOnlineRows(Game& game) {
  const OnlineMaps& o = game.onlineMaps;
  menu::ListBox& list = game.menu.onlineList;
  const int keep = list.selected;
  list.clearItems();
  for (size_t i = 0; i < o.rows.size(); ++i) {
    const online::PublishedMap& m = o.rows[i];
    menu::ListItem item(std::to_string(m.id));
    const bool here = i < o.here.size() && o.here[i];
    item.shown = (here ? std::string(1, menu::kMarkCharacter) + " " : std::string()) + menuText(m.title) + " by " +
                 menuText(m.author);
    item.right = std::to_string(m.plays) + (m.plays == 1 ? " play" : " plays");
    list.addItem(std::move(item));
  }
  list.select(keep >= 0 ? keep : 0);
}

// Adds a digest only once, so repeated listings don't grow the set.
void notePublished(OnlineMaps& o, const std::string& digest) {
  if (std::find(o.published.begin(), o.published.end(), digest) == o.published.end()) o.published.push_back(digest);
}

}  // namespace

std::string menuText(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // Bytes below 0x80 are kept, a lead byte (0xC0 and up) becomes one '?', and continuation bytes
    // 0x80–0xBF are dropped: "é" (C3 A9) gives "?".
    if (c < 0x80) {
      out += char(c);
    } else if (c >= 0xC0) {
      out += '?';  // a sequence's first byte; the rest of it is left out
    }
  }
  return out;
}

bool mapIsPublished(Game& game, const std::string& digest) {
  OnlineMaps& o = game.onlineMaps;
  // The earlier sessions' digests are read on the first call only; later calls search the set in
  // memory.
  if (!o.publishedFileRead) {
    o.publishedFileRead = true;
    for (const std::string& d : online::readPublishedDigests(online::kPublishedMapsFile)) notePublished(o, d);
  }
  return std::find(o.published.begin(), o.published.end(), digest) != o.published.end();
}

void rescanCustomMaps(Game& game) {
  menu::ListBox& list = game.menu.customList;
  // The player's marks stay on the maps they were on.
  std::vector<std::string> marked;
  for (size_t i = 0; i < list.items.size(); ++i)
    if (list.isMarked(i)) marked.push_back(list.items[i].text);
  levelfiles::scanCustomLevels(game.catalogue, game.log);
  fillCustomRows(list, game.catalogue);
  // Only the first kMaxMarks rows can carry a mark.
  for (size_t i = 0; i < list.items.size() && i < menu::kMaxMarks; ++i)
    if (std::find(marked.begin(), marked.end(), list.items[i].text) != marked.end()) list.marks[i] = 1;
}

void openOnlineList(Game& game) {
  OnlineMaps& o = game.onlineMaps;
  game.menu.customOnline = true;
  o.noteOnMyMaps = false;
  // A list fetch already under way is not started again, though the tab still switches to Online.
  if (o.listing) return;
  if (!fetchMapListOnline(game)) {
    o.note = "No web host is set: the Online list needs one";
    return;
  }
  o.listing = true;
  o.note = "Looking for published maps...";
}

void downloadSelectedOnlineMap(Game& game) {
  OnlineMaps& o = game.onlineMaps;
  const int row = game.menu.onlineList.selected;
  // Ignored while a download is under way or when the selection is not a listed row.
  if (o.downloading || row < 0 || static_cast<size_t>(row) >= o.rows.size()) return;
  o.downloading = true;
  o.noteOnMyMaps = false;
  o.note = "Downloading " + menuText(o.rows[size_t(row)].title) + "...";
  fetchMapFileOnline(game, o.rows[size_t(row)]);
}

void applyMapListEvent(Game& game, const online::ClientEvent& e) {
  OnlineMaps& o = game.onlineMaps;
  o.listing = false;
  if (!e.loaded) {
    // The rows listed before stay: they can still be downloaded.
    o.note = "The host's maps could not be listed: " + e.reason;
    return;
  }
  o.loaded = true;
  o.rows = e.maps;
  o.here = e.mapHere;
  // Every listed map counts as published for mapIsPublished.
  for (const online::PublishedMap& m : o.rows) notePublished(o, m.digest);
  fillOnlineRows(game);
  o.note = o.rows.empty() ? "No maps are published yet" : "Enter downloads the chosen map into your levels folder";
  reportOnlineMaps(o.rows.size());
}

void applyMapFileEvent(Game& game, const online::ClientEvent& e) {
  OnlineMaps& o = game.onlineMaps;
  o.downloading = false;
  if (e.savedMap.empty()) {
    o.note = "Not saved: " + e.reason;
    return;
  }
  notePublished(o, e.map.digest);
  // The downloaded map's row is flagged as here, so the refill shows its mark.
  for (size_t i = 0; i < o.rows.size(); ++i)
    if (o.rows[i].digest == e.map.digest && i < o.here.size()) o.here[i] = true;
  fillOnlineRows(game);
  rescanCustomMaps(game);
  // The map is chosen and marked in My maps, ready to play.
  const std::string name = e.savedMap.filename().string();
  menu::ListBox& list = game.menu.customList;
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (list.items[i].text != name) continue;
    list.select(int(i));
    if (i < menu::kMaxMarks) list.marks[i] = 1;
    break;
  }
  // Leaves the Online tab so that My maps, with the new map chosen, is what shows.
  game.menu.customOnline = false;
  o.note = (e.mapReused ? "You have this map already: " : "Saved as ") + name;
  o.noteOnMyMaps = true;
  reportMapSaved(name);
}

}  // namespace shell
