#pragma once
// Campaign games made the way the game records them, for the verified top ten's tests and
// its load benchmark: levels played headless with the campaign's stored winning clicks.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "gameplay/replay.h"

namespace campaign_games {

// Campaign level n of the archive played headless at hard difficulty from score, as the
// game records it: with the stored clicks of the sources folder (or without), to its end
// or for at most frames frames (then left). A replay of no frames when the level cannot
// be loaded.
gameplay::Replay playLevel(const std::filesystem::path& archive, const std::filesystem::path& sources, int n,
                           int32_t score, int frames = 100000, bool withClicks = true,
                           std::optional<std::vector<uint8_t>> mapFile = std::nullopt);

std::vector<uint8_t> bundleOf(const std::vector<gameplay::Replay>& replays);

}  // namespace campaign_games
