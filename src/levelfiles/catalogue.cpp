/*
 * Builds the campaign and custom level lists a menu shows and loads the chosen map.
 * countCampaignLevels reads the archive's directory for the level count and names; readProgress
 * compares the progress file's digest only against levels up to that count, so it needs the count
 * first, and refills campaignList up to the level reached. scanCustomLevels collects .lvx file
 * names from the player's and data folders, and the two prepare functions load a map from the
 * archive or a file into MapData.
 */
#include "levelfiles/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/safe_file.h"
#include "common/sha1.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"

namespace levelfiles {
namespace {

bool hasLvxExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == ".lvx";
}

void fillCampaignList(LevelCatalogue& cat, int upTo) {
  cat.campaignList.clear();
  ++cat.campaignListFills;
  for (int i = 1; i <= upTo; ++i) cat.campaignList.push_back("level" + std::to_string(i));
}

}  // namespace

std::string progressDigest(int n) { return common::sha1Hex("level" + std::to_string(n)); }

void countCampaignLevels(LevelCatalogue& cat) {
  constexpr size_t kLongestName = 30;
  cat.campaignCount = countPackEntries(cat.dataFolder() / kCampaignArchive);
  // Every level starts with an empty name, so one without a usable entry shows no name.
  cat.campaignNames.assign(cat.campaignCount, "");
  DPackDirectory dir;
  if (cat.campaignCount == 0 || readPackDirectory(cat.dataFolder() / kCampaignArchive, dir) != PackStatus::Ok) return;
  std::vector<bool> found(cat.campaignCount, false);
  for (const DPackEntry& e : dir.entries) {
    // The entry a lookup of "level<n>" finds: the first whose second name matches, in any case.
    std::string key = e.secondName;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (key.rfind("level", 0) != 0) continue;
    const std::string digits = key.substr(5);
    // Only the spelling a lookup of "level<n>" can match passes: digits only, no leading zero, at
    // most five of them, so "level07" or "level1a" is skipped and stoul cannot overflow.
    if (digits.empty() || digits.size() > 5 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const size_t n = std::stoul(digits);
    // The first entry per number wins, as in the archive lookup, and numbers beyond the entry
    // count are ignored: with 3 entries, "level5" names nothing.
    if (n < 1 || n > cat.campaignCount || found[n - 1]) continue;
    found[n - 1] = true;
    std::string name;
    // Printable characters are kept before trimming, so a name of only blanks or control bytes
    // ends up empty.
    for (char c : e.firstName)
      if (c >= 0x20 && c <= 0x7e) name += c;
    const size_t a = name.find_first_not_of(' '), b = name.find_last_not_of(' ');
    name = a == std::string::npos ? "" : name.substr(a, b - a + 1);
    cat.campaignNames[n - 1] = name.substr(0, kLongestName);
  }
}

std::string campaignRowText(const LevelCatalogue& cat, size_t row) {
  if (row >= cat.campaignList.size()) return "";
  const std::string& text = cat.campaignList[row];
  if (row >= cat.campaignNames.size() || cat.campaignNames[row].empty()) return text;
  return text + "  " + cat.campaignNames[row];
}

void scanCustomLevels(LevelCatalogue& cat, common::Log& log) {
  cat.customList.clear();
  auto scan = [&cat](const std::filesystem::path& folder) {
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder end the scan quietly instead of
    // throwing.
    for (std::filesystem::directory_iterator it(folder / kLevelsFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code typeEc;
      if (hasLvxExtension(name) && it->is_regular_file(typeEc)) cat.customList.push_back(name);
    }
  };
  scan(cat.root);
  if (!cat.dataRoot.empty()) scan(cat.dataRoot);
  // Sorting puts equal names side by side for the unique step below; names are compared
  // case-sensitively, so names differing only in case stay as two rows.
  std::sort(cat.customList.begin(), cat.customList.end());
  // A map in both folders is one row; the player's copy is the one played.
  cat.customList.erase(std::unique(cat.customList.begin(), cat.customList.end()), cat.customList.end());
  if (cat.customList.empty())
    log.logLine("Num of custom levels 0");
  else
    log.logLine("Num of custom levels %d", int(cat.customList.size()));
}

void readProgress(LevelCatalogue& cat) {
  cat.reachedLevel = 0;
  if (std::FILE* f = std::fopen((cat.root / kProgressFile).c_str(), "rb")) {
    char buf[40];
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    const std::string text(buf, got);
    // Only a read of the full 40 bytes is compared, and only against levels the archive counts, so
    // countCampaignLevels must run first; a digest of a higher level is not recognized.
    for (int i = 1; got == sizeof buf && i <= cat.campaignCount; ++i) {
      if (progressDigest(i) == text) {
        cat.reachedLevel = int16_t(i);
        fillCampaignList(cat, i);
        break;
      }
    }
  }
  // With no file or no match the list holds just level1.
  if (cat.reachedLevel == 0) fillCampaignList(cat, 1);
}

bool writeProgress(LevelCatalogue& cat, int16_t current) {
  // Progress only rises: an equal or lower level writes nothing and succeeds. Only the file is
  // updated; reachedLevel keeps its value until readProgress runs again.
  if (cat.reachedLevel >= current) return true;
  const std::string digest = progressDigest(current);
  return common::writeFileAtomically(cat.root / kProgressFile,
                                     {reinterpret_cast<const uint8_t*>(digest.data()), digest.size()});
}

bool prepareCampaignLevel(const LevelCatalogue& cat, int n, MapData& map, std::vector<uint8_t>* fileBytes) {
  auto bytes = readPackEntryToMemory(cat.dataFolder() / kCampaignArchive, "level" + std::to_string(n));
  if (!bytes || !loadLevelMapFromMemory(*bytes, map)) return false;
  // fileBytes is filled only on success, with the map file still compressed.
  if (fileBytes) *fileBytes = std::move(*bytes);
  return true;
}

namespace {

bool loadMapFile(const std::filesystem::path& path, MapData& map, std::vector<uint8_t>* fileBytes) {
  auto bytes = common::readWholeFile(path, kMaxMapFileBytes);
  if (!bytes || !loadLevelMapFromMemory(*bytes, map)) return false;
  if (fileBytes) *fileBytes = std::move(*bytes);
  return true;
}

}  // namespace

bool prepareCustomLevel(const LevelCatalogue& cat, const std::string& item, MapData& map, common::Log& log,
                        std::vector<uint8_t>* fileBytes) {
  // A command-line map takes precedence whenever its file name equals item, wherever it lies.
  if (!cat.commandLineMap.empty() && cat.commandLineMap.filename() == item)
    return loadMapFile(cat.commandLineMap, map, fileBytes);
  const std::string relative = std::string(kLevelsFolder) + "/" + item;
  std::filesystem::path path = cat.root / relative;
  // Opening only probes which folder holds the file; the player's folder is tried first, so its
  // copy wins.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f && !cat.dataRoot.empty()) {
    path = cat.dataRoot / relative;
    f = std::fopen(path.c_str(), "rb");
  }
  if (!f) {
    // The log names the path the way players and older logs have always seen it.
    const std::string shown = "Levels/" + item;
    log.logError("Custom level \"%s\" isn't exist", shown.c_str());
    return false;
  }
  std::fclose(f);
  return loadMapFile(path, map, fileBytes);
}

}  // namespace levelfiles
