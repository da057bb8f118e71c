#include "online/update.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/log.h"
#include "common/safe_file.h"
#include "platform/http.h"
#include "update_key.h"

namespace online {
namespace {

// Fetches the signature at url + ".sig" and checks data against it. The log says
// why it does not hold, naming `what` and what follows from it.
bool signatureHolds(const std::string& url, std::span<const uint8_t> data, const PublicKey& key,
                    common::Log& log, const std::string& what, const char* consequence) {
  auto signature = downloadToMemory(url + kSignatureSuffix, log);
  if (!signature) {
    log.logWarning("No signature for %s: %s", what.c_str(), consequence);
    return false;
  }
  if (!verifySignature(data, *signature, key)) {
    log.logWarning("Bad signature for %s: %s", what.c_str(), consequence);
    return false;
  }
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
  if (!signatureHolds(url, *data, key, log, url, "refused")) {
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
    // A patcher already in the folder runs only when the update key signed it, exactly
    // as one just downloaded: the host serves the signature of the patcher it offers.
    const std::string what = std::string(kPatcherFile) + " in the game folder";
    auto present = common::readWholeFile(patcherPath, kDownloadBufferSize);
    if (!present) {
      log.logWarning("can't read %s: not started", what.c_str());
      return UpdateOutcome::BadSignature;
    }
    if (!signatureHolds(settings.webHost + kPatcherPath, *present, settings.key, log, what, "not started"))
      return UpdateOutcome::BadSignature;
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
