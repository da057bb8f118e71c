#pragma once
// Texts stored in Windows code page 1250 (the Czech messages) shown as UTF-8.
#include <string>
#include <string_view>

namespace common {

// Bytes without a character in the code page become U+FFFD.
std::string cp1250ToUtf8(std::string_view text);

}  // namespace common
