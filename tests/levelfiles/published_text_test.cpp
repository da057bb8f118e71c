// The rule for a published map's title, author and hint: one table, every side's reason.
#include "levelfiles/published_text.h"

#include <gtest/gtest.h>

namespace {

using levelfiles::PublishedField;
// One-letter aliases keep each row of the table below on one line.
constexpr auto T = PublishedField::Title;
constexpr auto A = PublishedField::Author;
constexpr auto H = PublishedField::Hint;

// Returns n copies of s joined together, used to build texts at and just past each length limit.
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(PublishedText, TableOfCases) {
  // An empty problem means the text is accepted; otherwise it is the exact message expected.
  struct Case {
    PublishedField field;
    std::string text;
    std::string problem;
  };
  // Rows run from plain text through control characters, line breaks, invisible formatting
  // characters, blanks at the ends and invalid UTF-8 to lengths. The length limits are 48 code
  // points for a title, 30 for an author and 200 for a hint. For example, 48 four-byte characters
  // are 192 bytes and still pass. repeat("ab\n", 66) + "ab" is 66 * 3 + 2 = 200 code points and
  // passes, because inner line breaks are allowed in a hint. The last row shows that a bad
  // character is reported ahead of an over-long length.
  const Case cases[] = {
      {T, "First Arrow", ""},
      {T, "", "no title"},
      {A, "", "no author"},
      {H, "", ""},
      // Markup is text like any other; whoever shows it escapes it.
      {T, "<script>alert(1)</script> & \"q\" 'a'", ""},
      {A, "Zoë Ñandú ✓ 名前", ""},
      {H, "Two lines:\nthe second.", ""},
      {T, "Two\nlines", "bad title: line break"},
      {A, "Two\nlines", "bad author: line break"},
      {H, "line\rend", "bad hint: control character"},
      {H, "crlf\r\nend", "bad hint: control character"},
      {T, "tab\there", "bad title: control character"},
      {T, std::string("nul\0x", 5), "bad title: control character"},
      {T, "del\x7fx", "bad title: control character"},
      {T, "c1 \xc2\x85 next line", "bad title: control character"},
      {T, "c1 \xc2\x9f", "bad title: control character"},
      {T, "line \xe2\x80\xa8 separator", "bad title: line break"},
      {H, "para \xe2\x80\xa9 separator", "bad hint: line break"},
      {T, "zero\xe2\x80\x8bwidth", "bad title: invisible formatting character"},
      {T, "rtl \xe2\x80\xae override", "bad title: invisible formatting character"},
      {A, "isolate \xe2\x81\xa6x\xe2\x81\xa9", "bad author: invisible formatting character"},
      {H, "\xef\xbb\xbf" "bom first", "bad hint: invisible formatting character"},
      {T, " leading", "bad title: blank at the start or end"},
      {T, "trailing ", "bad title: blank at the start or end"},
      {T, "nbsp\xc2\xa0", "bad title: blank at the start or end"},
      {T, "\xe3\x80\x80ideographic", "bad title: blank at the start or end"},
      {T, " ", "bad title: blank at the start or end"},
      {H, "\nstarts with a break", "bad hint: blank at the start or end"},
      {H, "ends with a break\n", "bad hint: blank at the start or end"},
      {T, "inner  spaces  are  fine", ""},
      // Not UTF-8: a stray continuation byte, a cut sequence, an overlong form, a
      // surrogate, a code point past U+10FFFF, Latin-1.
      {T, "a\x80z", "bad title: not UTF-8"},
      {T, "cut \xe2\x82", "bad title: not UTF-8"},
      {T, "overlong \xc0\xaf", "bad title: not UTF-8"},
      {T, "overlong \xe0\x80\xaf", "bad title: not UTF-8"},
      {T, "surrogate \xed\xa0\x80", "bad title: not UTF-8"},
      {T, "past \xf4\x90\x80\x80", "bad title: not UTF-8"},
      {A, "Zo\xeb", "bad author: not UTF-8"},
      {T, "astral \xf0\x9f\x98\x80 ok", ""},
      // Lengths count code points, not bytes.
      {T, repeat("x", 48), ""},
      {T, repeat("x", 49), "title longer than 48 characters"},
      {T, repeat("\xc3\xa9", 48), ""},   // 96 bytes
      {T, repeat("\xe2\x9c\x93", 48), ""},  // 144 bytes
      {T, repeat("\xf0\x9f\x98\x80", 48), ""},  // 192 bytes
      {T, repeat("\xf0\x9f\x98\x80", 49), "title longer than 48 characters"},
      {A, repeat("\xc3\xa9", 30), ""},
      {A, repeat("\xc3\xa9", 31), "author longer than 30 characters"},
      {H, repeat("ab\n", 66) + "ab", ""},  // 200
      {H, repeat("h", 201), "hint longer than 200 characters"},
      // A bad character is named before the length.
      {T, repeat("x", 60) + "\t", "bad title: control character"},
  };
  // The field name and the text are printed with any failure, so the failing row can be found.
  for (const Case& c : cases)
    EXPECT_EQ(levelfiles::publishedTextProblem(c.text, c.field), c.problem)
        << levelfiles::publishedFieldName(c.field) << " \"" << c.text << "\"";
}

// The problems are listed as title, author, hint, which differs from the MapMeta constructor's
// order of title, hint, author.
TEST(PublishedText, MetaProblemsComeInFieldOrder) {
  // An empty hint is no problem; only the title and the author are required.
  EXPECT_TRUE(levelfiles::publishedMetaProblems({"Title", "", "Author"}).empty());
  EXPECT_TRUE(levelfiles::publishedMetaProblems({"Title", "A hint.", "Author"}).empty());
  const levelfiles::MapMeta bad{"", " hint", repeat("a", 31)};  // title, hint, author
  EXPECT_EQ(levelfiles::publishedMetaProblems(bad),
            (std::vector<std::string>{"no title", "author longer than 30 characters",
                                      "bad hint: blank at the start or end"}));
}

}  // namespace
