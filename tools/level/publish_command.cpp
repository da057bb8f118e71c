// publish: a map and the run that wins it at hard, checked here as the host will check
// them, sent to the web host, and the host's proof waited for (docs/map-publishing.md).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands.h"
#include "common/safe_file.h"
#include "editor/map_trial.h"
#include "editor/publish.h"
#include "gameplay/clicks_file.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_meta.h"
#include "platform/http.h"
#include "protocol/web_host.h"

namespace tools {
namespace {

constexpr const char* kUsageText =
    "usage: korvana-level publish MAP.lvx --host URL (--replay FILE.kvr | --clicks FILE.clicks) [--wait SECONDS]\n";
constexpr long kDefaultWaitSeconds = 180;
constexpr long kMaxWaitSeconds = 3600;
// The host proves a map in its own time; asking once a second is often enough.
constexpr auto kAskEvery = std::chrono::seconds(1);
// An upload is at most about 5 MiB: over a slow line that needs more than the usual 10 s.
constexpr long kUploadTimeoutMs = 120000;
// The host's answers are a few short lines; parsePublishAnswer reads no more than this.
constexpr size_t kAnswerBytes = editor::kMaxPublishAnswerBytes;

enum Exit { kPublished = 0, kRefused = 1, kUsageError = 2, kNoDecision = 3 };

struct Options {
  const char* map = nullptr;
  std::string host;
  bool hostGiven = false;
  const char* replay = nullptr;
  const char* clicks = nullptr;
  long waitSeconds = kDefaultWaitSeconds;
};

int usage(const char* why) {
  std::fprintf(stderr, "korvana-level publish: %s\n%s", why, kUsageText);
  return kUsageError;
}

// Reads the arguments; an empty string when they are sound, else why not.
std::string readOptions(CommandArgs args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--host" || arg == "--replay" || arg == "--clicks" || arg == "--wait") {
      if (!hasValue) return std::string(arg) + " needs a value";
      const char* value = args[++i];
      if (arg == "--host") {
        if (o.hostGiven) return "--host given twice";
        o.hostGiven = true;
        o.host = value;
      } else if (arg == "--replay" || arg == "--clicks") {
        if (o.replay || o.clicks) return "give one run: --replay FILE or --clicks FILE";
        (arg == "--replay" ? o.replay : o.clicks) = value;
      } else {
        char* end = nullptr;
        o.waitSeconds = std::strtol(value, &end, 10);
        if (!*value || *end || o.waitSeconds < 1 || o.waitSeconds > kMaxWaitSeconds)
          return "--wait takes 1 to " + std::to_string(kMaxWaitSeconds) + " seconds";
      }
    } else if (arg.starts_with("-")) {
      return "unknown option " + std::string(arg);
    } else if (o.map) {
      return "more than one map";
    } else {
      o.map = args[i];
    }
  }
  if (!o.map) return "no map given";
  if (!o.replay && !o.clicks) return "give the run that wins the map: --replay FILE or --clicks FILE";
  // Only a web address; a trailing '/' would double the paths' own.
  while (!o.host.empty() && o.host.back() == '/') o.host.pop_back();
  if (o.hostGiven && !o.host.starts_with("http://") && !o.host.starts_with("https://"))
    return "--host takes an http:// or https:// address";
  return {};
}

// The designer's own clicks played at hard on the map's file, recorded as the editor's
// trial records its runs. Empty (with the reason said) when the clicks cannot be read;
// a map that does not load gets no run (the check names the map's fault).
bool playClicks(const char* path, const std::vector<uint8_t>& map, std::vector<uint8_t>& proof) {
  std::vector<gameplay::ReplayClick> clicks;
  std::string error;
  if (!gameplay::readClicksFile(path, clicks, error)) {
    std::fprintf(stderr, "korvana-level: %s\n", error.c_str());
    return false;
  }
  levelfiles::MapData loaded;
  if (!levelfiles::loadLevelMapFromMemory(map, loaded)) return true;
  editor::TrialControl control;
  control.givenClicks = std::move(clicks);
  control.replayMapFile = map;
  const levelfiles::MapMeta meta = levelfiles::readMapMeta(map).value_or(levelfiles::MapMeta{});
  control.replayName = meta.title;
  proof = editor::tryMap(loaded, editor::kPublishDifficulty, control).replay;
  return true;
}

std::string_view bodyText(const platform::HttpReply& reply) {
  return {reinterpret_cast<const char*>(reply.body.data()), reply.body.size()};
}

void sayReasons(const char* what, const std::vector<std::string>& reasons, const std::string& text) {
  if (reasons.empty()) std::fprintf(stderr, "korvana-level: %s: %s\n", what, text.c_str());
  for (const std::string& r : reasons) std::fprintf(stderr, "korvana-level: %s: %s\n", what, r.c_str());
}

int published(const Options& o, int64_t id) {
  std::printf("published map %lld: %s%s%lld\n", static_cast<long long>(id), o.host.c_str(), protocol::kMapPagePrefix,
              static_cast<long long>(id));
  return kPublished;
}

// Asks /verify.php?job=N once a second until the host decides or the time is up.
int waitForProof(const Options& o, int64_t job) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.waitSeconds);
  const std::string url = o.host + "/verify.php?job=" + std::to_string(job);
  std::string last = "no answer yet";
  for (;;) {
    const platform::HttpReply reply = platform::httpGet(url, kAnswerBytes);
    if (reply.result == platform::HttpResult::Ok || reply.result == platform::HttpResult::HttpError) {
      const editor::PublishAnswer a = editor::parsePublishAnswer(reply.status, bodyText(reply));
      switch (a.kind) {
        case editor::PublishAnswerKind::Published: return published(o, a.number);
        case editor::PublishAnswerKind::Dropped:
          sayReasons("dropped", a.reasons, a.text);
          return kRefused;
        case editor::PublishAnswerKind::Pending: last = "pending"; break;
        default:
          // A host that forgot the job will not remember it by asking again.
          if (reply.status == 404 || reply.status == 400) {
            std::fprintf(stderr, "korvana-level: the host does not know job %lld: %s\n", static_cast<long long>(job),
                         a.text.c_str());
            return kNoDecision;
          }
          last = a.text.empty() ? reply.error : a.text;
      }
    } else {
      last = reply.error;
    }
    if (std::chrono::steady_clock::now() + kAskEvery > deadline) break;
    std::this_thread::sleep_for(kAskEvery);
  }
  std::fprintf(stderr, "korvana-level: no decision on job %lld within %ld s (last: %s); ask %s later\n",
               static_cast<long long>(job), o.waitSeconds, last.c_str(), url.c_str());
  return kNoDecision;
}

}  // namespace

int runPublish(CommandArgs args) {
  Options o;
  if (const std::string why = readOptions(args, o); !why.empty()) return usage(why.c_str());

  editor::PublishUpload upload;
  auto map = common::readWholeFile(o.map, editor::kMaxPublishedMapBytes);
  if (!map) {
    std::fprintf(stderr, "korvana-level: cannot read %s (or it is larger than %zu bytes)\n", o.map,
                 editor::kMaxPublishedMapBytes);
    return kRefused;
  }
  upload.map = std::move(*map);
  if (o.replay) {
    auto proof = common::readWholeFile(o.replay, editor::kMaxProofBytes);
    if (!proof) {
      std::fprintf(stderr, "korvana-level: cannot read %s (or it is larger than %zu bytes)\n", o.replay,
                   editor::kMaxProofBytes);
      return kRefused;
    }
    upload.proof = std::move(*proof);
  } else if (!playClicks(o.clicks, upload.map, upload.proof)) {
    return kRefused;
  }

  // The host would refuse the same: nothing is sent that it cannot list.
  const editor::PublicationCheck check = editor::checkPublication(upload, gameplay::ReplayBounds{});
  if (!check.ok) {
    sayReasons("refused", check.reasons, "refused");
    return kRefused;
  }
  if (!o.hostGiven || o.host.empty()) {
    std::fprintf(stderr, "korvana-level: the map can be published, but no web host was given (--host URL)\n");
    return kNoDecision;
  }

  const std::vector<uint8_t> body = editor::encodePublishUpload(upload);
  const platform::HttpReply reply = platform::httpPost(o.host + protocol::kMapPublishPath, body,
                                                       "application/octet-stream", kAnswerBytes, kUploadTimeoutMs);
  if (reply.result != platform::HttpResult::Ok && reply.result != platform::HttpResult::HttpError) {
    std::fprintf(stderr, "korvana-level: no answer from %s: %s\n", o.host.c_str(), reply.error.c_str());
    return kNoDecision;
  }
  const editor::PublishAnswer answer = editor::parsePublishAnswer(reply.status, bodyText(reply));
  switch (answer.kind) {
    case editor::PublishAnswerKind::Published: return published(o, answer.number);
    case editor::PublishAnswerKind::Queued:
      std::fprintf(stderr, "korvana-level: the host proves the map (job %lld)\n", static_cast<long long>(answer.number));
      return waitForProof(o, answer.number);
    case editor::PublishAnswerKind::Refused:
    case editor::PublishAnswerKind::Dropped:
      sayReasons("refused", answer.reasons, answer.text);
      return kRefused;
    default:
      // Busy (429, 503), a storage fault, or no host that publishes at that address.
      std::fprintf(stderr, "korvana-level: the host took nothing (HTTP %ld): %s\n", reply.status,
                   answer.text.empty() ? reply.error.c_str() : answer.text.c_str());
      return kNoDecision;
  }
}

}  // namespace tools
