// The game's side of the published maps without a host: the list reply read with its
// bounds (rows the text rule refuses dropped, damaged or oversized replies refused whole)
// and a downloaded map put into the levels folder without replacing any file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/safe_file.h"
#include "common/sha1.h"
#include "online/map_list.h"
#include "online_test_support.h"

namespace {

using online_test::TempDir;
namespace fs = std::filesystem;

// Forty lower-case hex characters, the digest shape the parser and the note accept. The rows below
// that use 40 upper-case letters or "abc" instead are dropped.
const std::string kDigest = "0123456789abcdef0123456789abcdef01234567";

// One row of the host's shape; extra is put before the closing brace.
std::string row(int64_t id, const std::string& title = "\"Two Cars\"", const std::string& extra = "",
                const std::string& author = "\"Designer\"", const std::string& digest = "\"" + kDigest + "\"",
                const std::string& bytes = "900") {
  // Title, author, digest and bytes are spliced in as raw JSON text, so a case can pass a number,
  // a bad escape or a control code. The file path follows the id, so row(7) carries "/maps/7.lvx".
  return "{\"id\":" + std::to_string(id) + ",\"title\":" + title + ",\"author\":" + author +
         ",\"hint\":\"\",\"digest\":" + digest + ",\"bytes\":" + bytes +
         ",\"plays\":2,\"best_score\":null,\"created_ms\":1700000000000,\"file\":\"/maps/" + std::to_string(id) +
         ".lvx\"" + extra + "}";
}

// Wraps the rows in the list object, joined by commas. For example, reply({}, 2) ends in
// "\"pages\":2,\"per_page\":20,\"maps\":[]}".
std::string reply(const std::vector<std::string>& rows, int pages = 1) {
  std::string s = "{\"order\":\"newest\",\"page\":1,\"pages\":" + std::to_string(pages) + ",\"per_page\":20,\"maps\":[";
  for (size_t i = 0; i < rows.size(); ++i) s += (i ? "," : "") + rows[i];
  return s + "]}";
}

// One reply text, whether parsing must succeed, and the ids of the rows kept.
struct ParseCase {
  const char* what;
  std::string reply;
  bool ok;
  std::vector<int64_t> ids;  // the rows kept, in order
};

TEST(MapListReply, ReadsTheHostsShapeAndRefusesDamage) {
  std::vector<std::string> many;
  // 101 rows, one more than the 100 a reply may hold, so the whole reply is refused.
  for (int i = 1; i <= 101; ++i) many.push_back(row(i));
  // Twenty nested empty arrays, which sit inside the row, the list and the reply, so the nesting
  // is deeper still.
  const std::string deep = std::string(20, '[') + std::string(20, ']');
  // In "bad rows dropped", only the first row(13) survives. Row 12 lacks author and hint, the rest
  // break a text, digest, size or id rule, and the second 13 repeats an id. The "fractional id"
  // case finds the offset in one built copy and replaces in an identical one.
  const ParseCase cases[] = {
      {"good", reply({row(3), row(2, "\"Other\"")}, 2), true, {3, 2}},
      {"past the end", reply({}, 2), true, {}},
      {"unknown keys skipped", reply({row(1, "\"T\"", ",\"new\":{\"a\":[1,-2.5e3,true,false,null,{\"b\":\"c\"}]}")}) ,
       true, {1}},
      {"unknown key at the top", "{\"maps\":[" + row(1) + "],\"extra\":[[[\"x\"]]]}", true, {1}},
      {"bad rows dropped",
       reply({row(1, "\" Blank\""), row(2, "\"T\"", "", "\"A\\u0001\""), row(3, "\"\""), row(0), row(-4),
              row(5, "\"T\"", "", "\"A\"", "\"" + std::string(40, 'A') + "\""), row(6, "\"T\"", "", "\"A\"", "\"abc\""),
              row(7, "\"T\"", "", "\"A\"", "\"" + kDigest + "\"", "0"),
              row(8, "\"T\"", "", "\"A\"", "\"" + kDigest + "\"", "1048577"),
              row(9, "\"" + std::string(49, 'x') + "\""), row(10, "\"Bidi\\u202e\""), row(11, "\"Line\\nbreak\""),
              "{\"id\":12,\"title\":\"T\",\"digest\":\"" + kDigest + "\",\"bytes\":9,\"plays\":0}", row(13), row(13)}),
       true, {13}},
      {"more than 100 rows", reply(many), false, {}},
      {"longer than 256 KiB", reply({row(1)}) + std::string(256 * 1024, ' '), false, {}},
      {"a field over 4 KiB", reply({row(1, "\"T\"", ",\"x\":\"" + std::string(4097, 'a') + "\"")}), false, {}},
      {"nested too deep", reply({row(1, "\"T\"", ",\"x\":" + deep)}), false, {}},
      {"cut short", reply({row(1)}).substr(0, 60), false, {}},
      {"text after", reply({row(1)}) + "x", false, {}},
      {"not an object", "[" + row(1) + "]", false, {}},
      {"maps not a list", "{\"maps\":" + row(1) + "}", false, {}},
      {"no maps", "{\"pages\":1}", false, {}},
      {"two lists", "{\"maps\":[],\"maps\":[]}", false, {}},
      {"fractional id", reply({row(1)}).replace(reply({row(1)}).find("\"id\":1"), 6, "\"id\":1.5"), false, {}},
      {"lone surrogate", reply({row(1, "\"\\ud800\"")}), false, {}},
      {"raw control character", reply({row(1, "\"a\tb\"")}), false, {}},
      {"bad escape", reply({row(1, "\"\\q\"")}), false, {}},
      {"empty", "", false, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The list starts with one default entry. Since every case expects exactly c.ids, the parser
    // must clear what was there, on failure as well.
    std::vector<online::PublishedMap> maps{online::PublishedMap{}};
    // Starts at -1, so a refused reply is seen to set pages to 0 rather than leave it.
    int pages = -1;
    std::string error;
    EXPECT_EQ(online::parseMapList(c.reply, maps, pages, error), c.ok) << error;
    // The error text is filled exactly when parsing fails.
    EXPECT_EQ(error.empty(), c.ok);
    std::vector<int64_t> ids;
    for (const auto& m : maps) ids.push_back(m.id);
    EXPECT_EQ(ids, c.ids);
    if (!c.ok) {
      EXPECT_EQ(pages, 0);
    }
  }
}

TEST(MapListReply, DecodesEscapesIntoTheFields) {
  const std::string text = reply({"{\"id\":7,\"title\":\"\\u003cb\\u003e \\\"Q\\\" \\ud83d\\ude00\",\"author\":\"Ann\","
                                  "\"hint\":\"one\\ntwo\",\"digest\":\"" + kDigest +
                                  "\",\"bytes\":1,\"plays\":4,\"best_score\":1200}"}, 3);
  std::vector<online::PublishedMap> maps;
  int pages = 0;
  std::string error;
  ASSERT_TRUE(online::parseMapList(text, maps, pages, error)) << error;
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(maps[0].title, "<b> \"Q\" \xF0\x9F\x98\x80");
  EXPECT_EQ(maps[0].hint, "one\ntwo");
  EXPECT_EQ(maps[0].plays, 4);
  EXPECT_EQ(maps[0].bestScore, 1200);
  // The list URL is the base plus /api/maps with the order's name and the page number.
  EXPECT_EQ(online::mapListUrl("http://h:1", online::MapOrder::Plays, 2), "http://h:1/api/maps?order=plays&page=2");
  // This row has no "file" field, yet the URL is /maps/7.lvx, so it is built from the id.
  EXPECT_EQ(online::mapFileUrl("http://h:1", maps[0]), "http://h:1/maps/7.lvx");
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A listing whose digest and size match the given bytes, so a save passes its check only for
// exactly those bytes.
online::PublishedMap listed(int64_t id, const std::string& title, const std::vector<uint8_t>& bytes) {
  online::PublishedMap m;
  m.id = id;
  m.title = title;
  m.author = "A";
  m.digest = common::sha1Hex(bytes.data(), bytes.size());
  m.bytes = int64_t(bytes.size());
  return m;
}

std::string contentOf(const fs::path& p) {
  const auto b = common::readWholeFile(p, 1 << 20);
  return b ? std::string(b->begin(), b->end()) : "<none>";
}

size_t filesIn(const fs::path& dir) {
  size_t n = 0;
  std::error_code ec;
  // Iterating with an error code means a missing folder counts as zero files instead of throwing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// mine holds the files already in the levels folder, and shipped holds those in the extra folder
// searched for taken names and equal bytes. reused means an existing file with the same bytes was
// returned and nothing was written.
struct SaveCase {
  const char* what;
  std::string title;
  std::vector<std::pair<std::string, std::string>> mine, shipped;  // files there before
  std::string expectedName;
  bool reused;
};

TEST(DownloadedMap, IsSavedUnderAFreeNameAndNeverReplacesAFile) {
  const std::string map = "map bytes";
  // Names keep only ASCII letters and digits, so "Two Cars" becomes "TwoCars.lvx" and "../../etc/x
  // y" becomes "etcxy.lvx". A taken name moves on to _2, then _3. A title with nothing usable
  // falls back to "map" plus the id. Equal bytes are found even under an upper-case extension.
  const SaveCase cases[] = {
      {"fresh", "Two Cars", {}, {}, "TwoCars.lvx", false},
      {"name taken by other bytes", "Two Cars", {{"TwoCars.lvx", "other"}, {"TwoCars_2.lvx", "other 2"}}, {},
       "TwoCars_3.lvx", false},
      {"name taken by a shipped map", "Two Cars", {}, {{"TwoCars.lvx", "shipped"}}, "TwoCars_2.lvx", false},
      {"same digest under another name", "Two Cars", {{"mine.LVX", map}}, {}, "mine.LVX", true},
      {"same digest shipped", "Two Cars", {}, {{"old.lvx", map}}, "old.lvx", true},
      {"no ASCII in the title", "\xCE\xA9\xCE\xBC", {}, {}, "map7.lvx", false},
      {"marks only", "-- __", {}, {}, "map7.lvx", false},
      {"path characters", "../../etc/x y", {}, {}, "etcxy.lvx", false},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path levels = dir.path() / "levels", shipped = dir.path() / "shipped";
    fs::create_directories(shipped);
    // The levels folder exists only when it holds files, so in the fresh cases the save must
    // create it.
    if (!c.mine.empty()) fs::create_directories(levels);
    for (const auto& [name, content] : c.mine) ASSERT_TRUE(common::writeFileAtomically(levels / name, bytesOf(content)));
    for (const auto& [name, content] : c.shipped) ASSERT_TRUE(common::writeFileAtomically(shipped / name, bytesOf(content)));

    const online::SavedMap saved = online::saveDownloadedMap(levels, listed(7, c.title, bytesOf(map)), bytesOf(map), {shipped});
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.path.filename().string(), c.expectedName);
    EXPECT_EQ(saved.reused, c.reused);
    EXPECT_EQ(contentOf(saved.path), map);
    // What was there is as it was, and only the new file was added.
    for (const auto& [name, content] : c.mine) EXPECT_EQ(contentOf(levels / name), content);
    for (const auto& [name, content] : c.shipped) EXPECT_EQ(contentOf(shipped / name), content);
    // A reused save adds no file, and any other save adds exactly one.
    EXPECT_EQ(filesIn(levels), c.mine.size() + (c.reused ? 0 : 1));
  }
}

// The listing is for "listed" but the bytes are "other". The digest mismatch fails the save, and
// the folder stays empty.
TEST(DownloadedMap, BytesThatAreNotTheListedMapAreNotWritten) {
  TempDir dir;
  const online::SavedMap saved =
      online::saveDownloadedMap(dir.path(), listed(1, "Two Cars", bytesOf("listed")), bytesOf("other"));
  EXPECT_FALSE(saved.ok);
  EXPECT_FALSE(saved.error.empty());
  EXPECT_EQ(filesIn(dir.path()), 0u);
}

TEST(WriteFileNoReplace, KeepsAnExistingFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path() / "a.lvx";
  EXPECT_EQ(common::writeFileNoReplace(target, bytesOf("first")), common::NoReplaceResult::Written);
  EXPECT_EQ(common::writeFileNoReplace(target, bytesOf("second")), common::NoReplaceResult::Exists);
  EXPECT_EQ(contentOf(target), "first");
  // A missing parent folder gives Failed. The count of 1 afterwards shows that none of the three
  // calls left a temporary file behind.
  EXPECT_EQ(common::writeFileNoReplace(dir.path() / "missing" / "b.lvx", bytesOf("x")), common::NoReplaceResult::Failed);
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace

// The note of downloaded published maps outlives the session: a digest once, lines that are
// no digest skipped, and a note past its bound left as it is rather than written over.
TEST(PublishedMapsNote, KeepsEachDigestOnceAndNeverWritesOverWhatItCannotRead) {
  TempDir dir;
  const fs::path note = dir.path() / online::kPublishedMapsFile;
  const std::string other = "fedcba9876543210fedcba9876543210fedcba98";
  // A missing note reads as no digests.
  EXPECT_TRUE(online::readPublishedDigests(note).empty());
  EXPECT_TRUE(online::rememberPublishedDigest(note, kDigest));
  // Remembering a digest already noted still succeeds, yet the note holds it once.
  EXPECT_TRUE(online::rememberPublishedDigest(note, kDigest));
  EXPECT_FALSE(online::rememberPublishedDigest(note, "not a digest"));
  EXPECT_EQ(online_test::readText(note), kDigest + "\n");
  // Foreign lines, an upper-case digest and a torn last line (a note written by hand, or
  // cut short) are skipped, and the next digest starts a line of its own.
  online_test::writeBytes(note, kDigest + "\r\nhello\nFEDCBA9876543210FEDCBA9876543210FEDCBA98\n" + other.substr(0, 20));
  EXPECT_EQ(online::readPublishedDigests(note), std::vector<std::string>{kDigest});
  // The reread lists both digests, so the new one was put on a fresh line rather than joined to
  // the torn tail.
  EXPECT_TRUE(online::rememberPublishedDigest(note, other));
  EXPECT_EQ(online::readPublishedDigests(note), (std::vector<std::string>{kDigest, other}));

  // Past its bound: not read, and not written over.
  const std::string big(online::kMaxPublishedMapsFileBytes + 1, '\n');
  online_test::writeBytes(note, big);
  EXPECT_TRUE(online::readPublishedDigests(note).empty());
  EXPECT_FALSE(online::rememberPublishedDigest(note, other));
  // The refused write left the oversized note untouched, byte for byte in length.
  EXPECT_EQ(fs::file_size(note), big.size());
}
