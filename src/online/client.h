#pragma once
// The game's web host off the frame: the requests of the top ten, Send and Update run one
// after another on a worker thread of the client, and what they found comes back as
// events that the frame reads once per pass with poll(). A slow or silent host never
// stops the game; quitting cancels a request in flight within about a second.
//
// A Send is the whole conversation: the scores kept from earlier first, the score, the
// top ten again, the replays to a host that verifies them, and then, while the frame goes
// on, the host is asked every few seconds whether the score is proved; once decided, the
// top ten is fetched again so the score shows as soon as it is listed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "online/highscore.h"
#include "online/map_list.h"
#include "online/score_queue.h"
#include "online/update.h"

namespace common { class Log; }

namespace online {

enum class ClientEventKind {
  TopTen,          // a fetch of the list ended: loaded, table, hostVerifies
  KeptScoresSent,  // scores kept in the queue folder went to the host: kept
  ScoreSent,       // a Send's score: send (Sent, Refused or NoConnection), queued
  ReplaysSent,     // the replays of a sent score: replays
  Verdict,         // the host decided on a sent score or map run (mapRun), or the client stopped asking:
                   // verdict, reason, inTopTen
  Update,          // the update check ended: update
  MapList,         // a page of the published maps: loaded (else reason), maps, mapPages, mapHere
  MapFile,         // a published map's download ended: map, savedMap (else reason), mapReused
  MapRunSent,      // a run on a published map went up: name, digest, send (else reason), verifying
};

// What became of the replays of a score the host took.
enum class ReplaysResult {
  NotNeeded,    // the host does not verify replays
  NotRecorded,  // no run of the game was recorded, so there was nothing to send
  Failed,       // the upload failed (logged)
  Sent,         // taken, with no verification job named
  Verifying,    // taken as a verification job: a Verdict event follows
};

enum class Verdict {
  Listed,     // proved and listed by the host
  Dropped,    // refused by the host's check, for reason
  Undecided,  // no decision within the client's patience, or no answer (reason "no answer")
  Unknown,    // the host knew nothing of the job
};

struct ClientEvent {
  ClientEventKind kind = ClientEventKind::TopTen;
  // TopTen: the table as it stands after the reply (unchanged when not loaded).
  bool loaded = false;
  HighscoreTable table;
  bool hostVerifies = false;
  // KeptScoresSent
  QueueSent kept;
  // ScoreSent, ReplaysSent, Verdict: the score concerned
  std::string name;
  int32_t score = 0;
  SendResult send = SendResult::Nothing;
  bool queued = false;  // a score that found no host was kept in the queue folder
  ReplaysResult replays = ReplaysResult::NotNeeded;
  Verdict verdict = Verdict::Unknown;
  std::string reason;
  bool inTopTen = false;  // Verdict: the top ten fetched after it holds the score
  // MapRunSent, and Verdict with mapRun: a run on the published map of this digest. A run
  // the host took as a job (verifying) has a Verdict event follow; reason words why one
  // was not taken.
  bool mapRun = false;
  std::string digest;
  bool verifying = false;
  // Update
  UpdateOutcome update = UpdateOutcome::NoReply;
  // MapList: the rows kept, the host's page count, and for each row whether a map with its
  // digest is in the levels folders already.
  std::vector<PublishedMap> maps;
  int mapPages = 0;
  std::vector<bool> mapHere;
  // MapFile
  PublishedMap map;
  std::filesystem::path savedMap;  // the file that holds the map now
  bool mapReused = false;          // it was there already: nothing was written
};

// Where a player's run on the published map of digest goes, under name.
std::string mapRunUploadUrl(std::string_view webHost, std::string_view digest, std::string_view name);
// What the host's answer to a map run that it did not take means to the player.
std::string mapRunRefusalText(long status);

struct ClientSettings {
  std::string webHost;
  std::filesystem::path queueFolder = kScoreQueueFolder;
  std::filesystem::path gameDir = ".";  // where an update's files go
  PublicKey updateKey = builtInUpdateKey();
  // How long a sent score's verification is awaited, and how often the host is asked.
  std::chrono::milliseconds verifyPatience{std::chrono::minutes(3)};
  std::chrono::milliseconds verifyInterval{std::chrono::seconds(2)};
  // A verification whose host did not answer this many times in a row is given up.
  int verifyMisses = 5;
  // Where downloaded maps go, and the shipped maps' folder it shadows (both looked
  // through for a map the player has already).
  std::filesystem::path levelsFolder = "levels";
  std::vector<std::filesystem::path> shippedLevels;
  // Where a downloaded map's digest is noted (kPublishedMapsFile); empty: not noted.
  std::filesystem::path publishedMapsFile;
};

class Client {
 public:
  explicit Client(ClientSettings settings);
  ~Client();  // stop() with its default bound
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const ClientSettings& settings() const { return settings_; }

  // Each queues its work and returns at once; the worker starts with the first.
  void fetchTopTen();
  // The score under name, with the replays of the game that made it (may be empty). A
  // score of 0 sends nothing: the top ten is fetched instead.
  void sendScore(std::string name, int32_t score, std::vector<uint8_t> bundle);
  void checkForUpdate();
  // A page of the host's published maps (MapList event).
  void fetchMapList(MapOrder order, int page);
  // One listed map's file, at most its listed size, saved into the levels folder when its
  // SHA-1 is the listed digest (MapFile event); otherwise "the download was damaged" and
  // nothing is written.
  void fetchMapFile(PublishedMap map);
  // A won run (one replay's bytes) on the published map of digest, for the map's records
  // under name (MapRunSent event, then a Verdict with mapRun when the host took it). A run
  // that finds no host is not kept: the player sends it again from its results panel.
  void sendMapRun(std::string name, std::string digest, std::vector<uint8_t> replay);

  // What the worker found since the last call, oldest first; the worker's log lines are
  // written to log before it returns.
  std::vector<ClientEvent> poll(common::Log& log);
  // No work queued or under way and no verdict awaited.
  bool idle() const;

  // Ends the client: a request in flight is cancelled, scores whose Send had not reached
  // the host are kept in the queue folder, verdicts are no longer awaited. Waits at most
  // bound for the worker; past it the worker is left to end on its own (it holds its own
  // state), so quitting is never held up by a host. Later calls queue nothing. True when
  // the worker ended within bound (or never ran).
  bool stop(std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

  struct State;

 private:
  void start();

  ClientSettings settings_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace online
