/*
 * Reads dPack archives from disk and builds them in memory. openDirectory does all reading of the
 * layout: it matches the banner, checks the version, reads the 8-byte header (reserved field,
 * entry count, data base), then for each entry two length bytes, both names and a 12-byte tail,
 * and finally the file's size. openPackEntry passes the file, still open, to a DPackStream for the
 * first entry whose lookup key matches; readPackEntry seeks before every read, so the stream's
 * position is the only state carried between reads. encodePack writes the same layout, each
 * entry's offset counted from the data base.
 */
#include "levelfiles/dpack.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "common/bytes.h"
#include "common/safe_file.h"

namespace levelfiles {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Names are compared as zero-terminated texts, lower-cased.
std::string lookupKey(std::string_view name) {
  // Everything from the first NUL on is ignored, so a name padded as "level1\0\0" is found by
  // "level1".
  const size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  std::string key(name);
  for (char& c : key) c = lowerAscii(c);
  return key;
}

// Matches "dPack v%d.%d. by Tessark software" as formatted input does: a blank
// matches any run of white space, a number may follow white space and carry a
// sign. Leaves the file right after the banner. The numbers keep their low 32 bits.
bool readBanner(std::FILE* f, uint32_t& major, uint32_t& minor) {
  static constexpr std::string_view kPattern = "dPack v%d.%d. by Tessark software";
  uint32_t* numbers[2] = {&major, &minor};
  int numberIndex = 0;
  int c = std::fgetc(f);
  for (size_t i = 0; i < kPattern.size(); ++i) {
    const char p = kPattern[i];
    if (p == ' ') {
      while (c != EOF && isSpace(c)) c = std::fgetc(f);
    } else if (p == '%') {
      // Past the 'd'; each %d then takes optional white space, an optional sign and at least one
      // digit.
      ++i;  // the 'd'
      while (c != EOF && isSpace(c)) c = std::fgetc(f);
      bool negative = false;
      if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::fgetc(f);
      }
      if (c == EOF || c < '0' || c > '9') return false;
      uint32_t value = 0;
      while (c != EOF && c >= '0' && c <= '9') {
        value = value * 10u + uint32_t(c - '0');
        c = std::fgetc(f);
      }
      *numbers[numberIndex++] = negative ? 0u - value : value;
    } else {
      if (c != static_cast<unsigned char>(p)) return false;
      c = std::fgetc(f);
    }
  }
  // One character was read past the banner; give it back.
  if (c != EOF && std::ungetc(c, f) == EOF) return false;
  return true;
}

bool versionAccepted(uint32_t major, uint32_t minor) {
  // Only the low 16 bits count and each part is checked alone: 1.546 passes, 2.100 fails on the
  // minor part, and a major of "-1" passes as 65535.
  return (major & 0xFFFFu) >= 1 && (minor & 0xFFFFu) >= 546;
}

template <size_t N>
bool readExact(std::FILE* f, uint8_t (&buf)[N], size_t n) {
  // Refuses lengths above the buffer; a name length byte is at most 255, which name[255] always
  // holds.
  return n <= N && std::fread(buf, 1, n, f) == n;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int32_t le32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// Opens the archive and reads its banner and directory into dir; on success the file is returned open.
PackStatus openDirectory(const std::filesystem::path& archive, DPackDirectory& dir, FilePtr& file) {
  FilePtr f(std::fopen(archive.c_str(), "rb"));
  if (!f) return PackStatus::CannotOpen;
  uint32_t major = 0, minor = 0;
  if (!readBanner(f.get(), major, minor) || !versionAccepted(major, minor)) return PackStatus::NotAccepted;

  // On a Damaged result dir keeps the header and the entries read before the cut.
  dir = DPackDirectory{};
  uint8_t head[8];
  if (!readExact(f.get(), head, 8)) return PackStatus::Damaged;
  dir.reserved = le16(head);
  const uint16_t count = le16(head + 2);
  dir.dataBase = le32(head + 4);
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t lens[2];
    uint8_t name[255];
    uint8_t tail[12];
    if (!readExact(f.get(), lens, 2)) return PackStatus::Damaged;
    DPackEntry e;
    if (!readExact(f.get(), name, lens[0])) return PackStatus::Damaged;
    e.firstName.assign(reinterpret_cast<const char*>(name), lens[0]);
    if (!readExact(f.get(), name, lens[1])) return PackStatus::Damaged;
    e.secondName.assign(reinterpret_cast<const char*>(name), lens[1]);
    if (!readExact(f.get(), tail, 12)) return PackStatus::Damaged;
    e.reserved = le32(tail);
    e.offset = le32(tail + 4);
    e.size = le32(tail + 8);
    dir.entries.push_back(std::move(e));
  }
  // The size measured here bounds every entry in entryInsideFile; leaving the position at the end
  // does not matter because each read seeks first.
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return PackStatus::CannotOpen;
  const long end = std::ftell(f.get());
  if (end < 0) return PackStatus::CannotOpen;
  dir.fileSize = end;
  // The file leaves only on Ok; on every other return FilePtr closes it.
  file = std::move(f);
  return PackStatus::Ok;
}

}  // namespace

PackStatus readPackDirectory(const std::filesystem::path& archive, DPackDirectory& dir) {
  FilePtr f;
  return openDirectory(archive, dir, f);
}

bool entryInsideFile(const DPackDirectory& dir, const DPackEntry& entry) {
  // Summed in 64 bits so a data base near 2^31 plus an offset cannot overflow; start must still
  // fit int32 because openPackEntry narrows it.
  const int64_t start = int64_t(dir.dataBase) + entry.offset;
  return entry.size >= 0 && start >= 0 && start <= std::numeric_limits<int32_t>::max() &&
         start + entry.size <= dir.fileSize;
}

uint16_t countPackEntries(const std::filesystem::path& archive) {
  DPackDirectory dir;
  if (readPackDirectory(archive, dir) != PackStatus::Ok) return 0;
  return uint16_t(dir.entries.size());
}

DPackStream::DPackStream(std::FILE* f, int32_t entrySize, int32_t entryStart, std::string path)
    : file(f), size(entrySize), start(entryStart), archivePath(std::move(path)) {}

DPackStream::~DPackStream() { close(); }

bool DPackStream::close() {
  if (!file) return true;
  const bool ok = std::fclose(file) == 0;
  file = nullptr;
  return ok;
}

std::unique_ptr<DPackStream> openPackEntry(const std::filesystem::path& archive, const std::string& name) {
  DPackDirectory dir;
  FilePtr f;
  if (openDirectory(archive, dir, f) != PackStatus::Ok) return nullptr;
  const std::string want = lookupKey(name);
  for (const DPackEntry& e : dir.entries) {
    if (lookupKey(e.secondName) != want) continue;
    // The first match decides; one whose data lies outside the file is a failure.
    if (!entryInsideFile(dir, e)) return nullptr;
    const int32_t start = int32_t(int64_t(dir.dataBase) + e.offset);
    // release hands the open file to the stream, which closes it; without a match FilePtr closes
    // it on return.
    return std::make_unique<DPackStream>(f.release(), e.size, start, archive.string());
  }
  return nullptr;
}

size_t readPackEntry(void* destination, size_t elementSize, size_t count, DPackStream& stream) {
  if (!stream.file) return 0;
  // Room left in the entry. Dividing instead of multiplying keeps elementSize x count from
  // overflowing: size 100 at position 60 leaves 40, and 11 elements of 4 are refused since 11 > 40
  // / 4.
  const uint64_t room = uint64_t(int64_t(stream.size) - stream.position);
  if (elementSize != 0 && count > room / elementSize) {
    stream.flags |= DPackStream::kPassedEnd;
    return 0;
  }
  // With elementSize 0 the total is 0 and count comes back after reading nothing.
  const size_t total = elementSize * count;
  if (std::fseek(stream.file, long(stream.start) + stream.position, SEEK_SET) != 0) return 0;
  const size_t got = total == 0 ? 0 : std::fread(destination, 1, total, stream.file);
  stream.position += int32_t(got);
  // The archive may have shrunk since it was opened.
  return got == total ? count : 0;
}

bool extractPackEntry(const std::filesystem::path& archive, const std::string& name,
                      const std::filesystem::path& output, uint16_t mode) {
  std::unique_ptr<DPackStream> stream = openPackEntry(archive, name);
  if (!stream) return false;
  common::AtomicFileWriter out;
  if (!out.open(output)) return false;

  bool ok = true;
  const size_t size = size_t(stream->size);
  if ((mode & 1) == 0) {
    std::vector<uint8_t> buf(size);
    ok = readPackEntry(buf.data(), 1, size, *stream) == size && out.write(buf.data(), size);
  } else {
    // A chunk of 0 would never advance; such a mode copies nothing.
    const size_t chunk = mode & 0xFFF2u;
    if (chunk == 0) return false;
    const size_t remainder = size % chunk;
    std::vector<uint8_t> buf(chunk);
    // Whole chunks are copied until one would pass the end or the entry is used up: a 10000-byte
    // entry in 4096-byte chunks copies two, the third request sets kPassedEnd and ends the loop,
    // and the 1808 bytes left are read below.
    for (;;) {
      if (stream->flags & DPackStream::kPassedEnd) {
        stream->flags &= uint8_t(~DPackStream::kPassedEnd);
        break;
      }
      if (size_t(stream->position) >= size) break;
      if (readPackEntry(buf.data(), chunk, 1, *stream) == 1) ok = out.write(buf.data(), chunk) && ok;
    }
    // The remainder is below 0xFFF2 and read as the unsigned count it is.
    if (remainder > 0) {
      ok = readPackEntry(buf.data(), 1, remainder, *stream) == remainder && out.write(buf.data(), remainder) && ok;
    }
  }
  // The final position check catches a chunk read that came up short.
  ok = ok && size_t(stream->position) == size;
  // close runs before ok is tested, so the archive is closed on every path that reaches this line.
  ok = stream->close() && ok;
  if (!ok) return false;
  return out.commit();
}

std::optional<std::vector<uint8_t>> readPackEntryToMemory(const std::filesystem::path& archive,
                                                          const std::string& name) {
  std::unique_ptr<DPackStream> stream = openPackEntry(archive, name);
  if (!stream) return std::nullopt;
  std::vector<uint8_t> buf(size_t(stream->size));
  if (readPackEntry(buf.data(), 1, buf.size(), *stream) != buf.size()) return std::nullopt;
  return buf;
}

std::optional<std::vector<uint8_t>> encodePack(const std::vector<PackInput>& entries) {
  if (entries.size() > 0xFFFF) return std::nullopt;
  const std::string_view banner = kPackBanner;
  size_t dirBytes = 0;
  uint64_t dataBytes = 0;
  for (const PackInput& e : entries) {
    if (e.firstName.size() > 255 || e.secondName.size() > 255) return std::nullopt;
    dirBytes += 2 + e.firstName.size() + e.secondName.size() + 12;
    dataBytes += e.bytes.size();
  }
  // Data starts after the banner, 8 header bytes and the directory: one entry named "A" and
  // "level1" gives 33 + 8 + (2 + 1 + 6 + 12) = 62.
  const uint64_t dataBase = banner.size() + 8 + dirBytes;
  // Offsets, sizes and the data base are stored as int32, and the reader rejects starts above
  // INT32_MAX.
  if (dataBase + dataBytes > uint64_t(std::numeric_limits<int32_t>::max())) return std::nullopt;

  std::vector<uint8_t> out;
  out.reserve(size_t(dataBase + dataBytes));
  common::ByteWriter w(out);
  // Nothing separates the banner from the header; readBanner pushes back the byte it read past the
  // banner, so that byte stays part of the header.
  w.writeText(banner);
  w.writeU16(0);
  w.writeU16(uint16_t(entries.size()));
  w.writeI32(int32_t(dataBase));
  uint64_t offset = 0;
  for (const PackInput& e : entries) {
    w.writeU8(uint8_t(e.firstName.size()));
    w.writeU8(uint8_t(e.secondName.size()));
    w.writeText(e.firstName);
    w.writeText(e.secondName);
    w.writeI32(0);
    // Offsets count from the data base and run back to back in entry order.
    w.writeI32(int32_t(offset));
    w.writeI32(int32_t(e.bytes.size()));
    offset += e.bytes.size();
  }
  for (const PackInput& e : entries) w.writeBytes(e.bytes.data(), e.bytes.size());
  return out;
}

bool writePack(const std::filesystem::path& out, const std::vector<PackInput>& entries) {
  auto bytes = encodePack(entries);
  return bytes && common::writeFileAtomically(out, *bytes);
}

}  // namespace levelfiles
