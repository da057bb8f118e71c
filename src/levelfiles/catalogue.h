#pragma once
// The campaign (entries "level1", "level2", ... of levels/levels.lev), the
// custom maps (levels/*.lvx) and the progress file "level".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/log.h"
#include "levelfiles/map_format.h"

namespace levelfiles {

inline constexpr const char* kCampaignArchive = "levels/levels.lev";
inline constexpr const char* kLevelsFolder = "levels";
inline constexpr const char* kProgressFile = "level";

struct LevelCatalogue {
  uint16_t campaignCount = 0;
  std::vector<std::string> campaignNames;  // level n's name at n - 1 ("" for none), from the archive
  int16_t reachedLevel = 0;
  std::vector<std::string> campaignList;  // "level1" .. "level<reached>"
  uint32_t campaignListFills = 0;        // bumped on every refill: the list widget drops its selection
  std::vector<std::string> customList;    // file names in levels/ of both folders, sorted by name
  std::filesystem::path root = ".";       // the player's folder: progress file and own custom maps
  // The installed data: the archive and the maps shipped with the game. Empty: root.
  std::filesystem::path dataRoot;
  // A map named on the command line: a custom map of its file name, before any other.
  std::filesystem::path commandLineMap;

  const std::filesystem::path& dataFolder() const { return dataRoot.empty() ? root : dataRoot; }
};

// The 40 hex digits stored for a reached level: SHA-1 of "level<n>".
std::string progressDigest(int n);

// Counts the archive's entries and takes each level's name from the first name of its
// entry (the name the game does not look entries up by): printable ASCII, trimmed.
void countCampaignLevels(LevelCatalogue& cat);
// What row `row` of the campaign list shows: its "level<n>", then the level's name when
// it has one. Play reads the number from the front of the text.
std::string campaignRowText(const LevelCatalogue& cat, size_t row);
// Lists levels/*.lvx (regular files, extension in any case) of the player's folder and
// the data folder, one row per name, and logs how many there are.
void scanCustomLevels(LevelCatalogue& cat, common::Log& log);
// Sets the reached level from the progress file and refills the campaign list.
void readProgress(LevelCatalogue& cat);
// Records current when it is above the reached level (the file is replaced safely).
// False only when a needed write failed; the game itself says nothing then.
bool writeProgress(LevelCatalogue& cat, int16_t current);
// Loads campaign level n from the archive into map, in memory. When fileBytes is given
// it receives the map file's bytes as the archive holds them.
bool prepareCampaignLevel(const LevelCatalogue& cat, int n, MapData& map, std::vector<uint8_t>* fileBytes = nullptr);
// Loads the custom map <item>: the command line's map of that name, else levels/<item> of
// the player's folder, else of the data folder; logs an error when none can be opened.
// When fileBytes is given it receives the map file's bytes.
bool prepareCustomLevel(const LevelCatalogue& cat, const std::string& item, MapData& map, common::Log& log,
                        std::vector<uint8_t>* fileBytes = nullptr);

}  // namespace levelfiles
