/*
 * Reads the host's list reply with a small bounded JSON reader, builds list and file addresses and
 * file names, and saves downloaded map bytes without replacing any file. parseMapList puts a
 * Reader over the reply, and readList walks the top object, handing each row of "maps" to readRow.
 * A row is kept only when every required field is present and valid and its id is new. Reader
 * keeps only its first fault, and callers return false at once when a step fails.
 * saveDownloadedMap checks the bytes' SHA-1, reuses any .lvx file with that digest, and only then
 * writes under the first free name.
 */
#include "online/map_list.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/safe_file.h"
#include "common/sha1.h"
#include "levelfiles/published_text.h"
#include "protocol/web_host.h"

namespace online {
namespace {

// Nesting of skipped values (an unknown key's object or array) the reader follows.
constexpr int kMaxSkipDepth = 16;
// Names tried before a download is given up: "<name>.lvx", then _2 .. _99.
constexpr int kMaxNameTries = 99;
// Longest file stem taken from a title, counted in kept characters; the rest of the title is
// dropped.
constexpr size_t kMaxNameChars = 40;

// A reader of one JSON text that stops at its first fault.
class Reader {
 public:
  // The reader holds a view, not a copy, so the reply text must outlive it; i_ starts at 0 and
  // only moves forward.
  explicit Reader(std::string_view s) : s_(s) {}

  // Keeps only the first reason, so error() names the first fault met. It always returns false, so
  // callers can write return fail(...).
  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }

  // Skips only the four JSON whitespace characters; any other byte is left for the caller to
  // refuse.
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool peek(char c) {
    space();
    return i_ < s_.size() && s_[i_] == c;
  }
  // Consumes c only when it is the next non-space byte. A miss changes neither the position nor
  // the error, which lets loops use it for optional commas.
  bool take(char c) {
    if (!peek(c)) return false;
    ++i_;
    return true;
  }
  bool expect(char c) { return take(c) || fail(std::string("expected '") + c + "'"); }
  // True when only whitespace remains; used to refuse text after the reply.
  bool atEnd() {
    space();
    return i_ == s_.size();
  }

  bool string(std::string& out) {
    out.clear();
    if (!expect('"')) return false;
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("control character in a string");
      if (c != '\\') {
        out += char(c);
      } else {
        // A backslash as the last byte leaves the loop and is reported as an unterminated string.
        if (i_ >= s_.size()) break;
        const char e = s_[i_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u':
            if (!unicode(out)) return false;
            break;
          default: return fail("bad escape in a string");
        }
      }
      // Checked after each append, so out may pass the bound by one character's bytes before the
      // reply is refused.
      if (out.size() > kMaxMapListFieldBytes) return fail("a field longer than 4 KiB");
    }
    return fail("unterminated string");
  }

  // An integer of at most 18 digits; fractions and exponents are not part of this reply.
  bool integer(int64_t& out) {
    space();
    bool negative = false;
    if (i_ < s_.size() && s_[i_] == '-') {
      negative = true;
      ++i_;
    }
    const size_t start = i_;
    int64_t v = 0;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      // Refuses a 19th digit, so v stays below 10^18 and v * 10 cannot overflow int64_t.
      if (i_ - start >= 18) return fail("a number too long");
      v = v * 10 + (s_[i_++] - '0');
    }
    if (i_ == start) return fail("expected a number");
    // A fraction or exponent is refused rather than read as its integer part, so "3.5" is an
    // error, not 3.
    if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) return fail("expected a whole number");
    // Example: "-42" sets negative, builds 4 then 42, and stores -42; a lone "-" fails at the
    // empty-digits check.
    out = negative ? -v : v;
    return true;
  }

  bool literal(std::string_view word) {
    space();
    // substr clamps at the end, so a cut-off "tru" differs from "true" and fails.
    if (s_.substr(i_, word.size()) != word) return fail("unexpected value");
    i_ += word.size();
    return true;
  }

  // Any value, read and dropped.
  bool skip(int depth = 0) {
    // Depth counts the containers enclosing the value; past 16 levels the reply is refused, which
    // bounds the recursion.
    if (depth > kMaxSkipDepth) return fail("values nested too deep");
    space();
    if (i_ >= s_.size()) return fail("unexpected end");
    const char c = s_[i_];
    std::string text;
    // Skipped strings and keys go through string() so that the same rules and length bound apply;
    // text is then dropped.
    if (c == '"') return string(text);
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      if (take(close)) return true;
      do {
        // Objects need a key and a colon before each value; arrays go straight to the value.
        if (c == '{' && !(string(text) && expect(':'))) return false;
        if (!skip(depth + 1)) return false;
      } while (take(','));
      return expect(close);
    }
    // Numbers are skipped loosely: after an optional '-', any run of digits, '.', 'e', 'E', '+'
    // and '-' is taken, and at least one such byte is required.
    if (c == '-' || (c >= '0' && c <= '9')) {
      if (c == '-') ++i_;
      const size_t start = i_;
      while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' || s_[i_] == 'e' ||
                                s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
        ++i_;
      return i_ > start || fail("expected a number");
    }
    return fail("unexpected value");
  }

 private:
  bool hex4(uint32_t& out) {
    // Fewer than four bytes left means the escape is cut off.
    if (s_.size() - i_ < 4) return fail("bad \\u escape");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[i_++];
      out <<= 4;
      if (h >= '0' && h <= '9') out |= uint32_t(h - '0');
      else if (h >= 'a' && h <= 'f') out |= uint32_t(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') out |= uint32_t(h - 'A' + 10);
      else return fail("bad \\u escape");
    }
    return true;
  }
  bool unicode(std::string& out) {
    uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // A low half with no high half before it cannot form a code point.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone surrogate");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      uint32_t low = 0;
      if (s_.substr(i_, 2) != "\\u") return fail("lone surrogate");
      i_ += 2;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate");
      // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the largest pair
      // gives 0x10FFFF.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    // Writes one to four UTF-8 bytes, chosen by the code point's range.
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string error_;
};

// Exactly 40 lower-case hex digits. A digest in capitals fails, so a row carrying one is dropped
// and a note line holding one is skipped.
bool isDigest(std::string_view d) {
  return d.size() == 40 && std::all_of(d.begin(), d.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// One row; false only when the reply is damaged. A row missing a field or holding a bad
// one comes back with keep false.
bool readRow(Reader& r, PublishedMap& m, bool& keep) {
  keep = true;
  // Required fields by index; hint and best_score may be absent. A key given twice is read twice,
  // and the later value wins.
  bool seen[6] = {};  // id, title, author, digest, bytes, plays
  if (!r.expect('{')) return false;
  if (!r.take('}')) {
    std::string key;
    do {
      if (!r.string(key) || !r.expect(':')) return false;
      if (key == "id") {
        if (!r.integer(m.id)) return false;
        seen[0] = true;
      } else if (key == "title") {
        if (!r.string(m.title)) return false;
        seen[1] = true;
      } else if (key == "author") {
        if (!r.string(m.author)) return false;
        seen[2] = true;
      } else if (key == "hint") {
        if (!r.string(m.hint)) return false;
      } else if (key == "digest") {
        if (!r.string(m.digest)) return false;
        seen[3] = true;
      } else if (key == "bytes") {
        if (!r.integer(m.bytes)) return false;
        seen[4] = true;
      } else if (key == "plays") {
        if (!r.integer(m.plays)) return false;
        seen[5] = true;
      } else if (key == "best_score") {
        // best_score may be null, which clears it, or a whole number.
        if (r.peek('n')) {
          if (!r.literal("null")) return false;
          m.bestScore.reset();
        } else {
          int64_t v = 0;
          if (!r.integer(v)) return false;
          m.bestScore = v;
        }
      } else if (!r.skip()) {
        return false;
      }
    } while (r.take(','));
    if (!r.expect('}')) return false;
  }
  for (bool s : seen) keep = keep && s;
  // The row's text was well formed but can still be dropped; e.g. bytes 0, plays -1 or a title the
  // published-text rule refuses all give keep false.
  keep = keep && m.id > 0 && isDigest(m.digest) && m.bytes >= 1 && m.bytes <= kMaxPublishedMapFileBytes &&
         m.plays >= 0 && levelfiles::publishedTextProblem(m.title, levelfiles::PublishedField::Title).empty() &&
         levelfiles::publishedTextProblem(m.author, levelfiles::PublishedField::Author).empty() &&
         levelfiles::publishedTextProblem(m.hint, levelfiles::PublishedField::Hint).empty();
  // True means only that the row's JSON was whole, so reading moves on to the next row whether or
  // not this one is kept.
  return true;
}

bool readList(Reader& r, std::vector<PublishedMap>& maps, int& pages) {
  bool sawMaps = false;
  if (!r.expect('{')) return false;
  if (!r.take('}')) {
    std::string key;
    do {
      if (!r.string(key) || !r.expect(':')) return false;
      if (key == "pages") {
        int64_t v = 0;
        if (!r.integer(v)) return false;
        // A page count outside 0..1000000 makes the whole reply damaged; the bound also keeps
        // int(v) in range.
        if (v < 0 || v > 1000000) return r.fail("bad page count");
        pages = int(v);
      } else if (key == "maps") {
        // A second "maps" key fails rather than merging, so rows come from one list only.
        if (sawMaps) return r.fail("two lists of maps");
        sawMaps = true;
        if (!r.expect('[')) return false;
        // An empty list still counts as seen; continue jumps to the loop test, which takes a
        // following comma.
        if (r.take(']')) continue;
        size_t rows = 0;
        do {
          // Counts every row, kept or dropped, so 101 rows fail the reply even if most would have
          // been dropped.
          if (++rows > kMaxMapListRows) return r.fail("more than 100 maps");
          PublishedMap m;
          bool keep = false;
          if (!readRow(r, m, keep)) return false;
          // Only kept rows are searched, so a dropped row does not block a later valid row with
          // the same id; the first valid row with an id wins.
          const bool known = std::any_of(maps.begin(), maps.end(), [&](const PublishedMap& o) { return o.id == m.id; });
          if (keep && !known) maps.push_back(std::move(m));
        } while (r.take(','));
        if (!r.expect(']')) return false;
      } else if (!r.skip()) {
        return false;
      }
    } while (r.take(','));
    if (!r.expect('}')) return false;
  }
  if (!r.atEnd()) return r.fail("text after the reply");
  // A reply with no "maps" key is damaged even when it is otherwise well formed.
  return sawMaps || r.fail("no list of maps");
}

std::optional<std::string> digestOfFile(const std::filesystem::path& path) {
  // Reads the file with the published-map size as the bound; when readWholeFile gives nothing, no
  // digest is given either.
  const auto bytes = common::readWholeFile(path, size_t(kMaxPublishedMapFileBytes));
  if (!bytes) return std::nullopt;
  return common::sha1Hex(bytes->data(), bytes->size());
}

bool isLvx(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  // Compares the extension in lower case, so "A.LVX" counts while "a.lvx.bak" does not.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".lvx";
}

}  // namespace

bool parseMapList(std::string_view reply, std::vector<PublishedMap>& maps, int& pages, std::string& error) {
  // Outputs are reset first, so every failure path leaves them empty and 0.
  maps.clear();
  pages = 0;
  error.clear();
  // Checked before reading, so the reader never walks a reply over 256 KiB.
  if (reply.size() > kMaxMapListReplyBytes) {
    error = "reply longer than 256 KiB";
    return false;
  }
  Reader r(reply);
  if (!readList(r, maps, pages)) {
    error = r.error();
    // Rows kept before the fault are dropped: the reply is taken whole or not at all.
    maps.clear();
    pages = 0;
    return false;
  }
  return true;
}

std::string mapListUrl(std::string_view webHost, MapOrder order, int page) {
  // Pages below 1 are sent as 1; e.g. page 0 with Newest ends "?order=newest&page=1". Every order
  // but Plays is sent as newest.
  return std::string(webHost) + protocol::kMapListPath + "?order=" + (order == MapOrder::Plays ? "plays" : "newest") +
         "&page=" + std::to_string(std::max(page, 1));
}

std::string mapFileUrl(std::string_view webHost, const PublishedMap& map) {
  // No separator is added between webHost and the prefix; e.g. id 17 ends the address with
  // "17.lvx".
  return std::string(webHost) + protocol::kMapPagePrefix + std::to_string(map.id) + ".lvx";
}

std::string downloadedMapName(const PublishedMap& map) {
  std::string name;
  for (char c : map.title) {
    // Bytes outside this ASCII set, including every byte of a multibyte UTF-8 character, are
    // dropped rather than replaced.
    const bool ascii = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (ascii && name.size() < kMaxNameChars) name += c;
  }
  // A name of dashes and underscores alone says nothing of the map.
  const bool letters = std::any_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  // Example: title "--" with id 7 gives "map7"; "Été 2" keeps only t and 2 and gives "t2".
  if (!letters) name = "map" + std::to_string(map.id);
  // Always ends in ".lvx", which saveDownloadedMap relies on when it cuts four characters to get
  // the stem.
  return name + ".lvx";
}

std::vector<std::string> mapDigestsIn(const std::vector<std::filesystem::path>& folders) {
  std::vector<std::string> digests;
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    // A folder that cannot be listed gives nothing, and an error partway keeps what was read
    // before it; the same digest may appear twice.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      if (!isLvx(it->path()) || !it->is_regular_file(typeEc)) continue;
      if (auto d = digestOfFile(it->path())) digests.push_back(std::move(*d));
    }
  }
  return digests;
}

std::vector<std::string> readPublishedDigests(const std::filesystem::path& file) {
  std::vector<std::string> digests;
  const auto bytes = common::readWholeFile(file, kMaxPublishedMapsFileBytes);
  if (!bytes) return digests;
  // Viewed as text without copying; a trailing '\r' is removed from each line, so CRLF notes read
  // the same.
  std::string_view rest(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line needs no newline; after it, rest becomes empty and the loop ends.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (isDigest(line)) digests.emplace_back(line);
  }
  return digests;
}

bool rememberPublishedDigest(const std::filesystem::path& file, const std::string& digest) {
  if (!isDigest(digest)) return false;
  std::vector<uint8_t> bytes;
  std::error_code ec;
  // A note that does not exist starts empty; an exists() error is treated the same way.
  if (std::filesystem::exists(file, ec)) {
    auto held = common::readWholeFile(file, kMaxPublishedMapsFileBytes);
    // A note that cannot be read whole is left as it is rather than written over.
    if (!held) return false;
    bytes = std::move(*held);
  }
  const std::vector<std::string> known = readPublishedDigests(file);
  if (std::find(known.begin(), known.end(), digest) != known.end()) return true;
  // Adds the digest, its newline and possibly a newline before it; if that could pass the bound,
  // the note is left as it is.
  if (bytes.size() + digest.size() + 2 > kMaxPublishedMapsFileBytes) return false;
  // A last line with no newline gets one, so the digest starts a line of its own.
  if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
  bytes.insert(bytes.end(), digest.begin(), digest.end());
  bytes.push_back('\n');
  return common::writeFileAtomically(file, bytes);
}

SavedMap saveDownloadedMap(const std::filesystem::path& levelsFolder, const PublishedMap& map,
                           std::span<const uint8_t> bytes, const std::vector<std::filesystem::path>& alsoSeen) {
  SavedMap saved;
  // Bytes that do not match are refused before any folder is touched.
  if (common::sha1Hex(bytes.data(), bytes.size()) != map.digest) {
    saved.error = "the bytes are not the listed map's";
    return saved;
  }
  std::vector<std::filesystem::path> folders{levelsFolder};
  folders.insert(folders.end(), alsoSeen.begin(), alsoSeen.end());
  // The same map kept under any name is the one the player has.
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      if (!isLvx(it->path()) || !it->is_regular_file(typeEc)) continue;
      // Each .lvx file is hashed in full; a file that cannot be read never matches.
      if (digestOfFile(it->path()) == map.digest) {
        saved.ok = true;
        saved.reused = true;
        saved.path = it->path();
        return saved;
      }
    }
  }
  std::error_code ec;
  // The error is ignored here; the write below decides the outcome.
  std::filesystem::create_directories(levelsFolder, ec);
  const std::string name = downloadedMapName(map);
  // Drops ".lvx"; e.g. "Cave.lvx" gives "Cave", and the loop then tries "Cave_2.lvx" up to
  // "Cave_99.lvx".
  const std::string stem = name.substr(0, name.size() - 4);
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string file = n == 1 ? name : stem + "_" + std::to_string(n) + ".lvx";
    // A name some folder has already (another map, or anything else) is taken.
    const bool taken = std::any_of(folders.begin(), folders.end(), [&](const std::filesystem::path& folder) {
      std::error_code e;
      // symlink_status counts a dangling link or any other kind of entry as taken; a status error
      // other than not-found also counts as taken.
      return std::filesystem::symlink_status(folder / file, e).type() != std::filesystem::file_type::not_found;
    });
    if (taken) continue;
    switch (common::writeFileNoReplace(levelsFolder / file, bytes)) {
      case common::NoReplaceResult::Written:
        saved.ok = true;
        saved.path = levelsFolder / file;
        return saved;
      case common::NoReplaceResult::Exists: continue;  // put there since the look: the next name
      case common::NoReplaceResult::Failed:
        saved.error = "the map could not be written to " + levelsFolder.string();
        return saved;
    }
  }
  // All 99 names were taken, or were filled between the check and the write.
  saved.error = "no free name for the map in " + levelsFolder.string();
  return saved;
}

}  // namespace online
