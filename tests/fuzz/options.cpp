// The options file kv.cfg as the game reads it at start-up. Whatever it holds, the
// name stays within its bound, and the options read back from their own encoding
// are the same options.
#include "fuzz_support.h"
#include "shell/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::scratchDir() / "kv.cfg";
  if (!fuzz::writeFile(file, {data, size})) return 0;
  common::Log log;  // closed: the reader's lines go nowhere
  shell::Options options;
  shell::loadOptions(options, log, file);
  FUZZ_REQUIRE(options.playerName.size() <= shell::kMaxPlayerName);
  FUZZ_REQUIRE(options.playerName.find('\0') == std::string::npos);

  FUZZ_REQUIRE(shell::saveOptions(options, options.playerName, log, file));
  shell::Options again;
  shell::loadOptions(again, log, file);
  FUZZ_REQUIRE(again.width == options.width && again.height == options.height &&
               again.cameraSetting == options.cameraSetting && again.sound == options.sound &&
               again.music == options.music && again.particles == options.particles &&
               again.resolutionIndex == options.resolutionIndex && again.playerName == options.playerName);
  return 0;
}
