#include "shell/options.h"

#include <cerrno>
#include <cstdio>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/safe_file.h"

namespace shell {
namespace {

bool writeOptionsFile(const std::filesystem::path& file, const Options& options, std::string_view name) {
  const std::string bytes = encodeOptions(options, name);
  return common::writeFileAtomically(
      file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// A name is a zero-terminated text of at most kMaxPlayerName characters.
std::string storedName(std::string_view name) {
  const size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  if (name.size() > kMaxPlayerName) name = name.substr(0, kMaxPlayerName);
  return std::string(name);
}

}  // namespace

Options defaultOptions() {
  Options o;
  o.width = 1024;
  o.height = 768;
  o.cameraSetting = 30;
  o.sound = 1;
  o.music = 1;
  o.particles = 1;
  o.resolutionIndex = 1;
  o.playerName.clear();
  return o;
}

std::string encodeOptions(const Options& options, std::string_view name) {
  const std::string stored = storedName(name);
  std::vector<uint8_t> out;
  common::ByteWriter w(out);
  w.writeU16(options.width);
  w.writeU16(options.height);
  w.writeI16(options.cameraSetting);
  w.writeU8(options.sound);
  w.writeU8(options.music);
  w.writeU8(options.particles);
  w.writeI16(options.resolutionIndex);
  w.writeU16(uint16_t(stored.size()));
  w.writeText(stored);
  return std::string(out.begin(), out.end());
}

bool loadOptions(Options& options, common::Log& log, const std::filesystem::path& file, MissingOptionsFile whenMissing) {
  log.beginSection("Loading options");
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  const bool missing = !f && errno == ENOENT;
  bool readable = f != nullptr;
  if (f) {
    // The file is small; nothing past the longest name it can describe is read.
    bytes.resize(13 + 0xFFFF);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    readable = !std::ferror(f);
    std::fclose(f);
  }
  if (!readable) {
    log.logWarning("can't open kv.cfg");
    log.logLine("set default value");
    options = defaultOptions();
    // Only a missing file is replaced; one that exists but cannot be read is left alone.
    if (missing && whenMissing == MissingOptionsFile::CreateLater) return true;  // section left open
    bool stillMissing = missing;
    if (whenMissing == MissingOptionsFile::Create) {
      if (!missing || !writeOptionsFile(file, options, "")) {
        log.logError("can't open kv.cfg for write");
      } else {
        log.logLine("save default value");
        stillMissing = false;
      }
    }
    log.endSection();
    return stillMissing;
  }

  common::ByteReader r(bytes);
  // A field cut by the end of the file keeps its value, and nothing after it is read.
  auto take = [&r](auto& field, auto value) {
    if (value)
      field = *value;
    else
      r.skip(r.remaining());
  };
  take(options.width, r.readU16());
  take(options.height, r.readU16());
  take(options.cameraSetting, r.readI16());
  take(options.sound, r.readU8());
  take(options.music, r.readU8());
  take(options.particles, r.readU8());
  take(options.resolutionIndex, r.readI16());
  options.playerName.clear();
  if (!r.atEnd()) {
    const uint16_t n = r.readU16().value_or(0);
    // A name cut short by the end of the file keeps the bytes that are there.
    const size_t have = n < r.remaining() ? n : r.remaining();
    auto nameBytes = r.readSpan(have);
    options.playerName = storedName(std::string_view(reinterpret_cast<const char*>(nameBytes->data()), have));
  }

  log.logLine("resolution : %dx%d - %d", options.width, options.height, options.resolutionIndex);
  log.logLine("camera : %d", options.cameraSetting);
  log.logLine("sound : %d", options.sound);
  log.logLine("music : %d", options.music);
  log.logLine("particle : %d", options.particles);
  log.endSection();
  return false;
}

bool createOptionsFile(const Options& options, common::Log& log, const std::filesystem::path& file) {
  // Made in the meantime (another copy of the game started): that one stays.
  std::error_code ec;
  if (std::filesystem::exists(file, ec) || ec) {
    log.endSection();
    return false;
  }
  const bool made = writeOptionsFile(file, options, "");
  if (made) log.logLine("save default value");
  else log.logError("can't open kv.cfg for write");
  log.endSection();
  return made;
}

bool saveOptions(const Options& options, std::string_view nameFieldText, common::Log& log,
                 const std::filesystem::path& file) {
  log.beginSection("Save options");
  const bool ok = writeOptionsFile(file, options, nameFieldText);
  if (!ok) {
    log.logError("can't open kv.cfg for write");
  } else {
    log.logLine("save default value");
  }
  log.endSection();
  return ok;
}

}  // namespace shell
