#pragma once
// Maps to publish in tests: a small map the built-in player wins at hard in a few
// seconds of play, its .lvx file with a title and an author, and proofs for it made as
// the editor makes them (editor::tryMap recording the run on the map file), winning and
// not. The editor's, the host's and the game's tests share them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/map_trial.h"
#include "editor/publish.h"
#include "levelfiles/map_meta.h"

namespace test_support {

// The published map: one fork at (12, 12) with a left-right arrow between a blue and a
// red car, two convicts a car. Clicking the arrow wins it at any difficulty; nobody
// clicking loses it (a convict walks into the other colour's car). More convicts a car
// (1 to 9) and a slower release (1000 to 4000 ms in steps of 500) make a longer run.
std::string publishedMapText(int convictsPerCar = 2, int speedMs = 3000);
// Its title "Two Cars" and author "Test Designer", no hint.
levelfiles::MapMeta publishedMeta();

// A map in the editor's text form as the file the editor saves (the zlib stream, then
// meta's block); empty when the text does not parse.
std::vector<uint8_t> mapFileFromText(std::string_view text, const levelfiles::MapMeta& meta);
// publishedMapText() so.
std::vector<uint8_t> publishedMapFile(const levelfiles::MapMeta& meta = publishedMeta());

// A run of mapFile made by editor::tryMap at difficulty and recorded on mapFile's bytes
// (named by the file's title): the built-in player's, or control's (givenClicks,
// playerClicks); empty when mapFile does not load.
std::vector<uint8_t> recordProof(std::span<const uint8_t> mapFile, int difficulty = 3,
                                 editor::TrialControl control = {});

// publishedMapFile() with the built-in player's winning run at hard (made once, then kept).
const editor::PublishUpload& publishedUpload();
// The clicks of the built-in player's winning run at hard, as a clicks file holds them
// (for a designer's own clicks: TrialControl::givenClicks, korvana-level's --clicks).
std::string winningClicksText();
// A run at hard on publishedMapFile() in which nobody clicks: lost.
std::vector<uint8_t> losingProof();
// A winning run at hard on the same cells under another title: other map bytes.
std::vector<uint8_t> proofOnOtherBytes();

}  // namespace test_support
