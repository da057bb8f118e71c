// The web host's list of published maps (/api/maps), read by the game's Online list.
// Every row kept must pass the checks the game relies on when it downloads and names a
// file: a positive unique id, a digest of 40 lower hex digits, a size within the bound and
// text the published-text rule allows. A refused reply leaves nothing behind.
#include <set>

#include "fuzz_support.h"
#include "levelfiles/published_text.h"
#include "online/map_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<online::PublishedMap> maps;
  int pages = -1;
  std::string error;
  const bool ok = online::parseMapList(fuzz::text({data, size}), maps, pages, error);
  FUZZ_REQUIRE(ok == error.empty());
  if (!ok) {
    FUZZ_REQUIRE(maps.empty() && pages == 0);
    return 0;
  }
  FUZZ_REQUIRE(size <= online::kMaxMapListReplyBytes && maps.size() <= online::kMaxMapListRows && pages >= 0);
  std::set<int64_t> ids;
  for (const online::PublishedMap& m : maps) {
    FUZZ_REQUIRE(m.id > 0 && ids.insert(m.id).second);
    FUZZ_REQUIRE(m.digest.size() == 40);
    for (char c : m.digest) FUZZ_REQUIRE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    FUZZ_REQUIRE(m.bytes >= 1 && m.bytes <= online::kMaxPublishedMapFileBytes && m.plays >= 0);
    FUZZ_REQUIRE(levelfiles::publishedTextProblem(m.title, levelfiles::PublishedField::Title).empty());
    FUZZ_REQUIRE(levelfiles::publishedTextProblem(m.author, levelfiles::PublishedField::Author).empty());
    FUZZ_REQUIRE(levelfiles::publishedTextProblem(m.hint, levelfiles::PublishedField::Hint).empty());
    const std::string name = online::downloadedMapName(m);
    FUZZ_REQUIRE(name.size() > 4 && name.size() <= 44 && name.find('/') == std::string::npos && name[0] != '.');
  }
  return 0;
}
