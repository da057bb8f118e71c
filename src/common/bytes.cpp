/*
 * Decodes and encodes little-endian integers and floats byte by byte, so the result is the same on
 * any host byte order. Each ByteReader read checks remaining() before it touches data_, and when
 * short it returns an empty optional or false and leaves pos_ unchanged. The signed and float
 * reads reuse the unsigned ones and only reinterpret their bits. ByteWriter appends to the
 * caller's vector, least significant byte first, mirroring the reader.
 */
#include "common/bytes.h"

#include <cstring>

namespace common {

std::optional<uint8_t> ByteReader::readU8() {
  if (remaining() < 1) return std::nullopt;
  return data_[pos_++];
}

std::optional<uint16_t> ByteReader::readU16() {
  if (remaining() < 2) return std::nullopt;
  // Low byte first: the bytes 0x34 0x12 give 0x1234.
  const uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

std::optional<int16_t> ByteReader::readI16() {
  auto v = readU16();
  if (!v) return std::nullopt;
  // The conversion keeps the bits, so 0xFFFF becomes -1.
  return int16_t(*v);
}

std::optional<uint32_t> ByteReader::readU32() {
  if (remaining() < 4) return std::nullopt;
  const uint32_t v = uint32_t(data_[pos_]) | (uint32_t(data_[pos_ + 1]) << 8) |
                     (uint32_t(data_[pos_ + 2]) << 16) | (uint32_t(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return v;
}

std::optional<int32_t> ByteReader::readI32() {
  auto v = readU32();
  if (!v) return std::nullopt;
  return int32_t(*v);
}

std::optional<float> ByteReader::readF32() {
  auto v = readU32();
  if (!v) return std::nullopt;
  return bitCopy<float>(*v);
}

bool ByteReader::readBytes(void* out, size_t count) {
  if (remaining() < count) return false;
  // With count 0, out may be null, and memcpy is then not called at all.
  if (count > 0) std::memcpy(out, data_.data() + pos_, count);
  pos_ += count;
  return true;
}

std::optional<std::span<const uint8_t>> ByteReader::readSpan(size_t count) {
  if (remaining() < count) return std::nullopt;
  // The span points into the reader's buffer and stays valid only as long as that buffer does.
  auto s = data_.subspan(pos_, count);
  pos_ += count;
  return s;
}

bool ByteReader::skip(size_t count) {
  if (remaining() < count) return false;
  pos_ += count;
  return true;
}

void ByteWriter::writeU16(uint16_t v) {
  out_.push_back(uint8_t(v));
  out_.push_back(uint8_t(v >> 8));
}

void ByteWriter::writeU32(uint32_t v) {
  // Shifts of 0, 8, 16 and 24 write 0x12345678 as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
}

void ByteWriter::writeF32(float v) { writeU32(bitCopy<uint32_t>(v)); }

void ByteWriter::writeBytes(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + count);
}

}  // namespace common
