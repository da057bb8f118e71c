#pragma once
// Little-endian reading from a byte buffer that never passes its end, and writing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <span>
#include <string_view>
#include <vector>

namespace common {

// The bits of one trivially copyable value as another of the same size. Some standard
// libraries the core is built with lack std::bit_cast; memcpy is what it does anyway.
template <typename To, typename From>
To bitCopy(const From& from) {
  static_assert(sizeof(To) == sizeof(From), "bitCopy needs types of one size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  // Each read either consumes the whole field and returns it, or returns
  // nothing and leaves the position where it was.
  std::optional<uint8_t> readU8();
  std::optional<uint16_t> readU16();
  std::optional<int16_t> readI16();
  std::optional<uint32_t> readU32();
  std::optional<int32_t> readI32();
  std::optional<float> readF32();
  bool readBytes(void* out, size_t count);
  // A view of the next count bytes, consumed; empty optional when short.
  std::optional<std::span<const uint8_t>> readSpan(size_t count);
  bool skip(size_t count);

  size_t remaining() const { return data_.size() - pos_; }
  size_t position() const { return pos_; }
  size_t size() const { return data_.size(); }
  bool atEnd() const { return pos_ == data_.size(); }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void writeU8(uint8_t v) { out_.push_back(v); }
  void writeU16(uint16_t v);
  void writeI16(int16_t v) { writeU16(uint16_t(v)); }
  void writeU32(uint32_t v);
  void writeI32(int32_t v) { writeU32(uint32_t(v)); }
  void writeF32(float v);
  void writeBytes(const void* data, size_t count);
  void writeText(std::string_view text) { writeBytes(text.data(), text.size()); }

  size_t size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace common
