// The top-ten reply of the web host, parsed into the table the highscore screen shows.
// The screen prints names as zero-terminated texts: each must stay terminated.
#include <cstring>

#include "fuzz_support.h"
#include "online/highscore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The client refuses longer replies before they reach the parser.
  if (size > online::kTopTenReplyCapacity) return 0;
  online::HighscoreTable table;
  std::strcpy(table.entries[9].name, "kept");
  online::parseTopTen(fuzz::text({data, size}), table);
  size_t records = 0;
  for (const auto& entry : table.entries) {
    FUZZ_REQUIRE(std::memchr(entry.name, '\0', sizeof entry.name) != nullptr);
    FUZZ_REQUIRE(entry.score >= 0);
  }
  for (size_t i = 0; i < size; ++i) records += data[i] == '#';
  // Entries no record reaches keep what they held.
  if (records < 10) FUZZ_REQUIRE(std::strcmp(table.entries[9].name, "kept") == 0);
  return 0;
}
