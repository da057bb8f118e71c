#include "levelfiles/published_text.h"

#include <cstdint>
#include <utility>

namespace levelfiles {
namespace {

// The next code point of s from i (advanced past it); false on bytes that are not UTF-8
// (stray or missing continuation bytes, overlong forms, surrogates, past U+10FFFF).
bool nextCodePoint(std::string_view s, size_t& i, uint32_t& cp) {
  const auto c = uint8_t(s[i]);
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || s.size() - i < n) return false;
  cp = n == 1 ? c : c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    const auto b = uint8_t(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += n;
  return true;
}

bool isControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Characters that draw nothing yet change how the text around them reads: the zero-width
// ones, direction marks, embeddings, overrides and isolates, the byte order mark, and
// the soft hyphen and its kin. A title holding them can look like another title.
bool isFormatControl(uint32_t cp) {
  return cp == 0xAD || cp == 0x61C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) ||
         cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB);
}

// Line and paragraph separators break lines in some viewers and not in others.
bool isLineBreak(uint32_t cp) { return cp == '\n' || cp == 0x2028 || cp == 0x2029; }

bool isBlank(uint32_t cp) {
  return cp == ' ' || cp == '\n' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

const char* publishedFieldName(PublishedField field) {
  switch (field) {
    case PublishedField::Title: return "title";
    case PublishedField::Author: return "author";
    case PublishedField::Hint: return "hint";
  }
  return "?";
}

size_t publishedFieldMax(PublishedField field) {
  switch (field) {
    case PublishedField::Title: return kPublishedTitleMax;
    case PublishedField::Author: return kPublishedAuthorMax;
    case PublishedField::Hint: return kPublishedHintMax;
  }
  return 0;
}

std::string publishedTextProblem(std::string_view text, PublishedField field) {
  const std::string name = publishedFieldName(field);
  if (text.empty()) return field == PublishedField::Hint ? std::string() : "no " + name;
  const std::string bad = "bad " + name + ": ";
  size_t count = 0, i = 0;
  uint32_t cp = 0, first = 0, last = 0;
  while (i < text.size()) {
    if (!nextCodePoint(text, i, cp)) return bad + "not UTF-8";
    if (count++ == 0) first = cp;
    last = cp;
    if (cp == '\n' ? field != PublishedField::Hint : isLineBreak(cp)) return bad + "line break";
    if (cp != '\n' && isControl(cp)) return bad + "control character";
    if (isFormatControl(cp)) return bad + "invisible formatting character";
  }
  if (isBlank(first) || isBlank(last)) return bad + "blank at the start or end";
  if (count > publishedFieldMax(field))
    return name + " longer than " + std::to_string(publishedFieldMax(field)) + " characters";
  return {};
}

std::vector<std::string> publishedMetaProblems(const MapMeta& meta) {
  std::vector<std::string> problems;
  for (const auto& [text, field] : {std::pair<const std::string&, PublishedField>{meta.title, PublishedField::Title},
                                    {meta.author, PublishedField::Author},
                                    {meta.hint, PublishedField::Hint}})
    if (std::string p = publishedTextProblem(text, field); !p.empty()) problems.push_back(std::move(p));
  return problems;
}

}  // namespace levelfiles
