#include "online/update.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>

#include "common/log.h"
#include "common/safe_file.h"
#include "platform/http.h"
#include "update_key.h"

namespace online {
namespace {

void skipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
}

// One "%d": optional blanks, an optional sign, at least one digit. Out-of-range
// values are held at the int limits instead of overflowing.
bool readInt(std::string_view s, size_t& i, int& out) {
  skipSpace(s, i);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t start = i;
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (s[i] - '0');
  if (i == start) return false;
  if (value > INT_MAX) value = INT_MAX;
  out = static_cast<int>(negative ? -value : value);
  return true;
}

// Fetches url and the signature at url + ".sig"; the data is returned only
// when the signature holds.
std::optional<std::vector<uint8_t>> downloadSigned(const std::string& url, const PublicKey& key,
                                                   common::Log& log, UpdateOutcome& failure) {
  auto data = downloadToMemory(url, log);
  if (!data) {
    failure = UpdateOutcome::DownloadFailed;
    return std::nullopt;
  }
  auto signature = downloadToMemory(url + kSignatureSuffix, log);
  if (!signature) {
    log.logWarning("No signature for %s: refused", url.c_str());
    failure = UpdateOutcome::BadSignature;
    return std::nullopt;
  }
  if (!verifySignature(*data, *signature, key)) {
    log.logWarning("Bad signature for %s: refused", url.c_str());
    failure = UpdateOutcome::BadSignature;
    return std::nullopt;
  }
  return data;
}

}  // namespace

const PublicKey& builtInUpdateKey() {
  static const PublicKey key = [] {
    PublicKey k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = update_key::kPublicKey[i];
    return k;
  }();
  return key;
}

std::optional<std::vector<uint8_t>> downloadToMemory(const std::string& url, common::Log& log) {
  platform::HttpReply reply = platform::httpGet(url, kDownloadBufferSize);
  std::optional<std::vector<uint8_t>> result;
  if (reply.result == platform::HttpResult::NoConnection) {
    // No connection: the warning alone, without a section.
    log.logWarning("Unable to connect to internet");
    return result;
  }
  log.beginSection("Downloading file");
  if (reply.result == platform::HttpResult::Ok)
    result = std::move(reply.body);
  else
    log.logWarning("Request refused: %s", reply.error.c_str());
  log.endSection();
  return result;
}

std::optional<VersionReply> parseVersionReply(std::string_view s) {
  VersionReply reply;
  size_t i = 0;
  if (!readInt(s, i, reply.major)) return std::nullopt;
  skipSpace(s, i);
  if (i >= s.size() || s[i] != '0') return std::nullopt;
  ++i;
  if (!readInt(s, i, reply.minor)) return std::nullopt;
  skipSpace(s, i);
  size_t start = i;
  // The reply is text up to its first zero byte, as a terminated C string would be.
  while (i < s.size() && s[i] != '\0' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i == start) return std::nullopt;
  reply.patchUrl = std::string(s.substr(start, i - start));
  return reply;
}

bool isNewerVersion(const VersionReply& reply) {
  return reply.major > kGameMajor || (reply.major == kGameMajor && reply.minor > kGameMinor);
}

bool verifySignature(std::span<const uint8_t> data, std::span<const uint8_t> signature, const PublicKey& key) {
  if (signature.size() != kSignatureSize) return false;
  if (sodium_init() < 0) return false;
  return crypto_sign_verify_detached(signature.data(), data.data(), data.size(), key.data()) == 0;
}

UpdateOutcome checkForUpdate(const UpdateSettings& settings, common::Log& log) {
  auto versionReply = downloadToMemory(settings.webHost + kVersionPath, log);
  if (!versionReply) return UpdateOutcome::NoReply;
  auto version = parseVersionReply(
      std::string_view(reinterpret_cast<const char*>(versionReply->data()), versionReply->size()));
  if (!version || !isNewerVersion(*version)) return UpdateOutcome::NoUpdate;

  UpdateOutcome failure = UpdateOutcome::DownloadFailed;
  auto patch = downloadSigned(version->patchUrl, settings.key, log, failure);
  if (!patch) return failure;
  const std::filesystem::path patchPath = settings.gameDir / kPatchFile;
  if (!common::writeFileAtomically(patchPath, *patch)) {
    log.logError("can't write %s", kPatchFile);
    return UpdateOutcome::WriteFailed;
  }
  patch.reset();

  const std::filesystem::path patcherPath = settings.gameDir / kPatcherFile;
  if (std::FILE* existing = std::fopen(patcherPath.c_str(), "r")) {
    std::fclose(existing);
  } else {
    auto patcher = downloadSigned(settings.webHost + kPatcherPath, settings.key, log, failure);
    if (!patcher) return failure;
    if (!common::writeFileAtomically(patcherPath, *patcher)) {
      log.logError("can't write %s", kPatcherFile);
      return UpdateOutcome::WriteFailed;
    }
    ::chmod(patcherPath.c_str(), 0755);
  }
  if (!platform::startDetached(std::string("./") + kPatcherFile, settings.gameDir.string())) {
    log.logError("can't start %s", kPatcherFile);
    return UpdateOutcome::StartFailed;
  }
  return UpdateOutcome::Started;
}

}  // namespace online
