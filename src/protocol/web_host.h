#pragma once
// Names the game and its web host share on the wire, beyond what a plain top-ten host
// answers: both sides include this header, so a renamed path or header cannot leave one
// of them behind. The byte formats carried (replays, bundles) are the core's; the answers
// are described in docs/web-host-http.md.

namespace protocol {

// Where the web host takes a campaign game's replays, beside the submitted score:
// POST <path>?name=...&score=...&hash=... with the bundle as the body.
inline constexpr const char* kReplayUploadPath = "/replays.php";
// A web host that checks uploaded replays says so with this header on its top-ten list;
// the game uploads replays only to such a host.
inline constexpr const char* kReplayVerifierHeader = "X-Korvana-Verifies";
inline constexpr const char* kReplayVerifierValue = "replays";

// Published maps (docs/map-publishing.md): a designer's map with the replay that wins it
// at hard, as one upload (editor::encodePublishUpload); the answer is a job, asked about
// as a score's is.
inline constexpr const char* kMapPublishPath = "/maps/publish";
// A player's won run on a published map: POST <path>?map=DIGEST&name=... with the replay.
inline constexpr const char* kMapRunUploadPath = "/maps/runs";
// The published maps as JSON, a page at a time.
inline constexpr const char* kMapListPath = "/api/maps";
// A published map's page is <prefix>ID, its file <prefix>ID.lvx.
inline constexpr const char* kMapPagePrefix = "/maps/";

}  // namespace protocol
