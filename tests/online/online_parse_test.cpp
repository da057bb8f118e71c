// Reading the list and version replies, the digest and the request URLs.
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "common/score_digest.h"
#include "online/highscore.h"
#include "online/update.h"

namespace {

// Makes a case description usable as a gtest parameter name by turning each non-alphanumeric byte
// into '_', so "ten records" becomes "ten_records". The unsigned char cast keeps isalnum defined
// for bytes above 127.
std::string testName(std::string what) {
  for (char& c : what)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return what;
}

using online::HighscoreTable;

// Fills the table with old0 to old9 scored 1000 down to 991, so any entry the parser leaves alone
// still shows its old value.
HighscoreTable filledTable() {
  HighscoreTable t;
  for (int i = 0; i < 10; ++i) {
    std::string name = "old" + std::to_string(i);
    name.copy(t.entries[i].name, 31);
    t.entries[i].score = 1000 - i;
  }
  return t;
}

struct ListCase {
  const char* what;
  std::string reply;
  // Expected (name, score) of every entry after parsing into filledTable().
  std::vector<std::pair<std::string, int>> expected;
};

// Pads the expected list with filledTable()'s untouched entries from index head.size() on. A head
// of three records adds old3 to old9, scored 997 down to 991.
std::vector<std::pair<std::string, int>> oldTail(std::vector<std::pair<std::string, int>> head) {
  for (size_t i = head.size(); i < 10; ++i) head.push_back({"old" + std::to_string(i), 1000 - int(i)});
  return head;
}

// Builds ten well-formed records, P0|500# through P9|491#, which fill the table exactly.
std::string tenRecords() {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "P" + std::to_string(i) + "|" + std::to_string(500 - i) + "#";
  return s;
}

std::vector<std::pair<std::string, int>> tenExpected() {
  std::vector<std::pair<std::string, int>> v;
  for (int i = 0; i < 10; ++i) v.push_back({"P" + std::to_string(i), 500 - i});
  return v;
}

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class ListReply : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListReply, FillsTheTable) {
  const ListCase& c = GetParam();
  HighscoreTable t = filledTable();
  online::parseTopTen(c.reply, t);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(std::string(t.entries[i].name), c.expected[i].first) << c.what << " entry " << i;
    EXPECT_EQ(t.entries[i].score, c.expected[i].second) << c.what << " entry " << i;
    // Index 31 must hold a zero in every entry, so even the 40-character name stays terminated.
    EXPECT_EQ(t.entries[i].name[31], '\0');
  }
}

// Worked cases: in "Ann|1200#Bob|950" the last record has no '#', so only Ann is taken.
// "00000000012345" is cut to 11 characters, "00000000012", which gives 12. "99999999999999" cut to
// 11 digits is above the int32 range, and the expected score is 2147483647. A '-' is not a digit,
// so "-5" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListReply,
    ::testing::Values(
        ListCase{"ten records", tenRecords(), tenExpected()},
        ListCase{"three records keep the old tail", "Ann|1200#Bob|950#Cy|3#",
                 oldTail({{"Ann", 1200}, {"Bob", 950}, {"Cy", 3}})},
        ListCase{"unterminated last record", "Ann|1200#Bob|950", oldTail({{"Ann", 1200}})},
        ListCase{"text without separators changes nothing", "<html>Not found</html>", oldTail({})},
        ListCase{"an eleventh record is ignored", tenRecords() + "Extra|99999#", tenExpected()},
        ListCase{"line breaks and blanks belong to the next name", "Ann|1#\nBob |  2x#",
                 oldTail({{"Ann", 1}, {"\nBob ", 2}})},
        ListCase{"empty name and score", "|#", oldTail({{"", 0}})},
        ListCase{"long name cut to 31", std::string(40, 'N') + "|7#", oldTail({{std::string(31, 'N'), 7}})},
        ListCase{"long score text cut to 11 characters", "A|00000000012345#B|99999999999999#",
                 oldTail({{"A", 12}, {"B", 2147483647}})},
        ListCase{"a sign is not a digit", "A|-5#", oldTail({{"A", 0}})}),
    [](const auto& info) { return testName(info.param.what); });

TEST(Digest, InputAndHexForAnn120) {
  EXPECT_EQ(common::highscoreDigestInput("Ann", 120), "nameAnn,score120");
  EXPECT_EQ(common::highscoreDigest("Ann", 120), "3e8d0cae67d708cd043e18c082dbd6de8a4128a4");
  // The submit URL carries the name, the score and the same hex digest checked above as its hash
  // parameter.
  EXPECT_EQ(online::submitRequestUrl("http://h:1", "Ann", 120),
            "http://h:1/highscore.php?action=put&name=Ann&score=120&hash=3e8d0cae67d708cd043e18c082dbd6de8a4128a4");
  EXPECT_EQ(online::listRequestUrl("http://h:1"), "http://h:1/highscore.php");
}

TEST(Digest, NameIsEscapedInTheUrlButNotInTheDigest) {
  EXPECT_EQ(online::escapeUrlComponent("Ann Lee"), "Ann%20Lee");
  // Every separator the list and query formats use ('|', '#', '&', '=', '%', '?', '/') is
  // percent-escaped, so a name cannot add fields to the request.
  EXPECT_EQ(online::escapeUrlComponent("a|b#c&d=e%?/"), "a%7Cb%23c%26d%3De%25%3F%2F");
  std::string url = online::submitRequestUrl("http://h", "Ann Lee", 5);
  EXPECT_NE(url.find("name=Ann%20Lee&"), std::string::npos);
  EXPECT_NE(url.find(common::highscoreDigest("Ann Lee", 5)), std::string::npos);
}

struct VersionCase {
  const char* reply;
  bool matches;
  bool newer;
  const char* url;
};

TEST(VersionReply, FormatAndComparison) {
  // A reply needs three numbers and a URL. A middle field other than 0 ("1 1 3") is refused, and
  // words after the URL are ignored. A first number too long to read still matches and counts as
  // newer, while a negative one matches but is not newer.
  const VersionCase cases[] = {
      {"1 0 2 http://h/p.dat", true, false, "http://h/p.dat"},
      {"1 0 3 http://h/p.dat", true, true, "http://h/p.dat"},
      {"2 0 0 http://h/p.dat", true, true, "http://h/p.dat"},
      {"0 0 9 u", true, false, "u"},
      {"1 0 1 u", true, false, "u"},
      {"  1\t0\n3   url extra", true, true, "url"},
      {"1 1 3 http://h/p.dat", false, false, ""},
      {"1 0 3", false, false, ""},
      {"1 0 3   ", false, false, ""},
      {"10 3 u", false, false, ""},
      {"", false, false, ""},
      {"<html>error</html>", false, false, ""},
      {"99999999999999999999 0 1 u", true, true, "u"},
      {"-1 0 5 u", true, false, "u"},
  };
  // Version and URL are checked only for replies expected to match. The check after the loop
  // builds its string with an explicit length of 10, so the zero byte is part of it. Parsing stops
  // there, leaving no URL, so the reply fails as "1 0 3 " does.
  for (const auto& c : cases) {
    auto reply = online::parseVersionReply(c.reply);
    ASSERT_EQ(reply.has_value(), c.matches) << c.reply;
    if (!reply) continue;
    EXPECT_EQ(online::isNewerVersion(*reply), c.newer) << c.reply;
    EXPECT_EQ(reply->patchUrl, c.url) << c.reply;
  }
  // A zero byte ends the text, as it would a terminated reply.
  EXPECT_FALSE(online::parseVersionReply(std::string("1 0 3 \0url", 10)).has_value());
}

}  // namespace
