#include "levelfiles/map_meta.h"

#include <zlib.h>

#include <cstring>

#include "common/bytes.h"
#include "common/safe_file.h"
#include "levelfiles/map_file.h"

namespace levelfiles {
namespace {

// magic, version, u16 body length, body, u32 CRC-32 of everything before it.
constexpr size_t kBlockOverhead = 4 + 1 + 2 + 4;

// Length of the longest prefix of s (at most max bytes) that is whole UTF-8 characters,
// or npos when s holds a byte sequence that is not UTF-8.
size_t utf8Prefix(std::string_view s, size_t max, bool& valid) {
  valid = true;
  size_t i = 0, keep = 0;
  while (i < s.size()) {
    const auto c = uint8_t(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      valid = false;
      return keep;
    }
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) {
        valid = false;
        return keep;
      }
    // Overlong forms and surrogates are not UTF-8 either.
    uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      valid = false;
      return keep;
    }
    i += n;
    if (i <= max) keep = i;
    else break;
  }
  return keep;
}

bool isUtf8(std::string_view s) {
  bool valid = false;
  utf8Prefix(s, s.size(), valid);
  return valid;
}

// The field as the writer stores it: UTF-8 (other bytes become '?'), at most 4 KiB.
std::string storable(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    bool valid = false;
    const size_t good = utf8Prefix(rest, rest.size(), valid);
    clean.append(rest.substr(0, good));
    if (valid) break;
    clean.push_back('?');
    rest.remove_prefix(good + 1);
  }
  bool valid = false;
  clean.resize(utf8Prefix(clean, kMapMetaFieldMax, valid));
  return clean;
}

}  // namespace

std::optional<size_t> zlibStreamLength(std::span<const uint8_t> fileBytes) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  unsigned char out[16384];
  size_t produced = 0;
  std::optional<size_t> result;
  zs.next_in = const_cast<Bytef*>(fileBytes.data());
  // Map files are far below 4 GiB; a larger span is not a map.
  if (fileBytes.size() > kMaxMapFileBytes) {
    inflateEnd(&zs);
    return std::nullopt;
  }
  zs.avail_in = uInt(fileBytes.size());
  for (;;) {
    zs.next_out = out;
    zs.avail_out = sizeof out;
    const int ret = inflate(&zs, Z_NO_FLUSH);
    produced += sizeof out - zs.avail_out;
    if (produced > kMaxInflatedMapBytes) break;
    if (ret == Z_STREAM_END) {
      result = size_t(zs.total_in);
      break;
    }
    if (ret != Z_OK) break;  // damaged, or the input ended before the stream did
  }
  inflateEnd(&zs);
  return result;
}

std::vector<uint8_t> encodeMapMetaBlock(const MapMeta& meta) {
  std::vector<uint8_t> block;
  if (meta.empty()) return block;
  std::vector<uint8_t> body;
  common::ByteWriter b(body);
  const std::pair<uint8_t, const std::string*> fields[] = {
      {kMetaTitle, &meta.title}, {kMetaHint, &meta.hint}, {kMetaAuthor, &meta.author}};
  for (const auto& [tag, text] : fields) {
    if (text->empty()) continue;
    const std::string v = storable(*text);
    b.writeU8(tag);
    b.writeU16(uint16_t(v.size()));
    b.writeText(v);
  }
  common::ByteWriter w(block);
  w.writeBytes(kMapMetaMagic, 4);
  w.writeU8(kMapMetaVersion);
  w.writeU16(uint16_t(body.size()));  // three fields of at most 4 KiB each
  w.writeBytes(body.data(), body.size());
  w.writeU32(uint32_t(crc32(0, block.data(), uInt(block.size()))));
  return block;
}

std::optional<MapMeta> readMapMeta(std::span<const uint8_t> fileBytes) {
  const auto streamEnd = zlibStreamLength(fileBytes);
  if (!streamEnd) return std::nullopt;
  const std::span<const uint8_t> tail = fileBytes.subspan(*streamEnd);
  if (tail.size() < kBlockOverhead || tail.size() > kMapMetaBlockMax) return std::nullopt;
  if (std::memcmp(tail.data(), kMapMetaMagic, 4) != 0) return std::nullopt;
  common::ByteReader r(tail);
  r.skip(4);
  // A newer layout is left to the reader that knows it.
  if (*r.readU8() != kMapMetaVersion) return std::nullopt;
  const uint16_t bodyLength = *r.readU16();
  if (tail.size() != kBlockOverhead + bodyLength) return std::nullopt;
  const size_t checked = 4 + 1 + 2 + bodyLength;
  const uint8_t* s = tail.data() + checked;
  const uint32_t stored = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
  if (stored != uint32_t(crc32(0, tail.data(), uInt(checked)))) return std::nullopt;

  common::ByteReader body(tail.subspan(7, bodyLength));
  MapMeta meta;
  while (!body.atEnd()) {
    const auto tag = body.readU8();
    const auto length = body.readU16();
    if (!tag || !length || *length > kMapMetaFieldMax) return std::nullopt;
    const auto bytes = body.readSpan(*length);
    if (!bytes) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::string* into = *tag == kMetaTitle ? &meta.title : *tag == kMetaHint ? &meta.hint
                      : *tag == kMetaAuthor ? &meta.author : nullptr;
    if (!into) continue;  // a field of a later writer
    if (!isUtf8(text)) return std::nullopt;
    *into = std::move(text);
  }
  return meta;
}

std::vector<uint8_t> withMapMeta(std::span<const uint8_t> zlibMapBytes, const MapMeta& meta) {
  const size_t keep = zlibStreamLength(zlibMapBytes).value_or(zlibMapBytes.size());
  std::vector<uint8_t> out(zlibMapBytes.begin(), zlibMapBytes.begin() + keep);
  const std::vector<uint8_t> block = encodeMapMetaBlock(meta);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::optional<MapMeta> readMapMetaFile(const std::filesystem::path& path) {
  const auto bytes = common::readWholeFile(path, kMaxMapFileBytes);
  if (!bytes) return std::nullopt;
  return readMapMeta(*bytes);
}

}  // namespace levelfiles
