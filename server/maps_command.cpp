// korvana-server maps: what an operator does with published maps. A hidden map stays in
// the store (its proof, runs and records), so that unhiding it brings it all back; every
// page, list and download treats it as gone at once, on every host of the store.
#include "maps_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "score_store.h"

namespace server {
namespace {

int usage() {
  std::fprintf(stderr,
               "usage: korvana-server maps hide ID --db FILE|URI\n"
               "       korvana-server maps unhide ID --db FILE|URI\n"
               "       korvana-server maps show ID --db FILE|URI\n"
               "       korvana-server maps list [--hidden] --db FILE|URI\n");
  return 2;
}

// Ids as the pages take them: 1 to 18 digits, no leading zero.
bool mapId(const std::string& text, int64_t& id) {
  if (text.empty() || text.size() > 18 || text[0] == '0') return false;
  id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + (c - '0');
  }
  return true;
}

// Operator output: one line per map, the user's text without control codes, so a hostile
// title cannot rewrite the terminal.
std::string printable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // C1 codes (U+0080-U+009F, 0xC2 0x80-0x9F in UTF-8) steer some terminals as ESC does.
    const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0 &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80;
    if (c1) ++i;
    out += c < 0x20 || c == 0x7f || c1 ? '?' : char(c);
  }
  return out;
}

void printMap(const MapInfo& m) {
  std::printf("%lld %s%s plays %lld best %s \"%s\" by \"%s\" (%lld bytes)\n", static_cast<long long>(m.id),
              m.digest.c_str(), m.hidden ? " hidden" : "", static_cast<long long>(m.plays),
              m.bestScore ? std::to_string(*m.bestScore).c_str() : "-", printable(m.title).c_str(),
              printable(m.author).c_str(), static_cast<long long>(m.bytes));
}

}  // namespace

int runMapsCommand(int argc, char** argv) {
  std::string action, db, idText;
  bool hidden = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--db" && i + 1 < argc && db.empty()) db = argv[++i];
    else if (a == "--hidden" && !hidden) hidden = true;
    else if (action.empty() && a.rfind("--", 0) != 0) action = a;
    else if (idText.empty() && a.rfind("--", 0) != 0) idText = a;
    else return usage();
  }
  const bool listing = action == "list";
  const bool oneMap = action == "hide" || action == "unhide" || action == "show";
  if (db.empty() || (!listing && !oneMap) || (listing && !idText.empty()) || (oneMap && (idText.empty() || hidden)))
    return usage();
  int64_t id = 0;
  if (oneMap && !mapId(idText, id)) return usage();

  ScoreStore store;
  std::string error;
  // Opened as a host opens it: an older store is upgraded, a newer one refused.
  if (!store.open(db, error, 1)) {
    std::fprintf(stderr, "korvana-server maps: cannot open %s: %s\n", db.c_str(), error.c_str());
    return 1;
  }
  if (listing) {
    int64_t total = 0;
    std::vector<MapInfo> rows;
    constexpr int64_t kPage = 500;
    for (int64_t offset = 0;; offset += kPage) {
      if (!store.mapList(MapOrder::Newest, offset, kPage, rows, total, hidden ? MapShown::Hidden : MapShown::Public)) {
        std::fprintf(stderr, "korvana-server maps: the store failed\n");
        return 1;
      }
      for (const MapInfo& m : rows) printMap(m);
      if (int64_t(rows.size()) < kPage) break;
    }
    std::printf("%lld %s maps\n", static_cast<long long>(total), hidden ? "hidden" : "public");
    return 0;
  }
  if (action == "show") {
    const std::optional<MapInfo> m = store.publishedMap(id, true);
    if (!m) {
      std::fprintf(stderr, "korvana-server maps: no map %lld\n", static_cast<long long>(id));
      return 1;
    }
    printMap(*m);
    if (!m->hint.empty()) std::printf("hint: \"%s\"\n", printable(m->hint).c_str());
    return 0;
  }
  bool failed = false;
  if (!store.setMapHidden(id, action == "hide", &failed)) {
    if (failed) std::fprintf(stderr, "korvana-server maps: the store failed\n");
    else std::fprintf(stderr, "korvana-server maps: no map %lld\n", static_cast<long long>(id));
    return 1;
  }
  std::printf("map %lld %s\n", static_cast<long long>(id), action == "hide" ? "hidden" : "shown");
  return 0;
}

}  // namespace server
