#pragma once
// The rule every side holds a published map's title, author and hint to: the editor
// before it sends, the level tool, the web host before it queues and again when it
// lists, and the game before it shows a row of the host's list. One rule, so that a
// text one side takes is never refused by another. docs/map-publishing.md gives it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "levelfiles/map_meta.h"

namespace levelfiles {

enum class PublishedField { Title, Author, Hint };

// Lengths in code points (a character typed is one, however many bytes it takes).
inline constexpr size_t kPublishedTitleMax = 48;
inline constexpr size_t kPublishedAuthorMax = 30;
inline constexpr size_t kPublishedHintMax = 200;

// "title", "author", "hint".
const char* publishedFieldName(PublishedField field);
size_t publishedFieldMax(PublishedField field);

// Why text cannot be published in that field, or empty when it can: "no title",
// "title longer than 48 characters", "bad title: not UTF-8", "bad title: control
// character", "bad title: invisible formatting character", "bad title: line break",
// "bad title: blank at the start or end". Valid UTF-8 only; no C0, DEL or C1 codes; no
// format or direction controls; no blank first or last; a line break ("\n" alone) only
// in the hint. A title and an author are needed, the hint may be empty. Markup
// characters (<, >, &, quotes) are allowed: whoever shows the text escapes it.
std::string publishedTextProblem(std::string_view text, PublishedField field);

// Every field's problem, title, author then hint; empty when the meta can be published.
std::vector<std::string> publishedMetaProblems(const MapMeta& meta);

}  // namespace levelfiles
