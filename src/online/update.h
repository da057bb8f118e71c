#pragma once
// The Update button: ask the web host for a newer version, fetch the signed
// patch into "patch.dat", make sure "patcher.exe" is there and start it. Nothing
// is written or started that the update key did not sign: a patcher already in
// the folder is checked against the signature the web host serves for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common { class Log; }

namespace online {

// Largest response downloadToMemory accepts; anything longer is refused whole.
inline constexpr size_t kDownloadBufferSize = 1048560;
inline constexpr int kGameMajor = 1;
inline constexpr int kGameMinor = 2;
inline constexpr const char* kVersionPath = "/update.php";
inline constexpr const char* kPatcherPath = "/download/patcher.exe";
inline constexpr const char* kSignatureSuffix = ".sig";
inline constexpr const char* kPatchFile = "patch.dat";
inline constexpr const char* kPatcherFile = "patcher.exe";

using PublicKey = std::array<uint8_t, 32>;  // Ed25519
inline constexpr size_t kSignatureSize = 64;

// The key whose signatures the game accepts, fixed when the game is built.
const PublicKey& builtInUpdateKey();

// The whole response (2xx only) or nothing, with the log section "Downloading file".
std::optional<std::vector<uint8_t>> downloadToMemory(const std::string& url, common::Log& log);

struct VersionReply {
  int major = 0;
  int minor = 0;
  std::string patchUrl;
};
// Reads "%d 0 %d %s"; nothing unless all of it up to the URL matched.
std::optional<VersionReply> parseVersionReply(std::string_view reply);
bool isNewerVersion(const VersionReply& reply);

// A detached Ed25519 signature of data by key.
bool verifySignature(std::span<const uint8_t> data, std::span<const uint8_t> signature, const PublicKey& key);

struct UpdateSettings {
  std::string webHost;
  std::filesystem::path gameDir = ".";  // where patch.dat and patcher.exe live
  PublicKey key = builtInUpdateKey();
};

enum class UpdateOutcome {
  NoReply,           // the version query failed
  NoUpdate,          // reply not understood, or not newer than this game
  DownloadFailed,    // the patch, the patcher or a signature could not be fetched
  BadSignature,      // something fetched, or the patcher present, was not signed by the key:
                     // it is neither written nor started
  WriteFailed,       // patch.dat or patcher.exe could not be written
  StartFailed,       // the patcher could not be started
  Started,           // patch.dat written and the patcher started
};

UpdateOutcome checkForUpdate(const UpdateSettings& settings, common::Log& log);

}  // namespace online
