#pragma once
// Call points where the game's start-up, loop and window procedure hand over to
// the subsystems built on the shell. Each group is defined in its own
// hooks_<subsystem>.cpp, which that subsystem owns and fills in.
#include <cstdint>

namespace online { struct PublishedMap; }

namespace shell {

struct Game;

// ---- scene (hooks_scene.cpp): particles, terrain, models, the effects the input starts
void loadParticleResources(Game& game);  // loadResources step 4
void loadTerrainResources(Game& game);   // loadResources step 5
bool loadFigureModels(Game& game);       // loadResources steps 7-10; false when a texture bitmap failed
void loadCarModel(Game& game);           // loadResources step 12
void createHoverFountain(Game& game);    // start-up step 6
void startSpaceBurst(Game& game);        // Space in any state
void setHoverFountain(Game& game, bool on, float x, float y);
void releaseTerrainArrays(Game& game);   // part of the Exit action

// ---- audio (hooks_audio.cpp)
void setUpAudio(Game& game);             // start-up step 6: device, three effects, playlist
void updateMusic(Game& game);            // every idle pass but the logo screen's
void stopMenuSounds(Game& game);         // menu frame: gunfire and siren off, listener home
void shutDownAudio(Game& game);
void playSirenSound(Game& game);                 // a level starts
void playGunfireSound(Game& game, float x, float z);  // a convict is shot at ground (x, 0, z)
void playClickSound(Game& game);                 // a check box is clicked
void playWonSound(Game& game);                   // the results panel opens on a won level
void playLostSound(Game& game);                  // ... on a lost one
void restartMusic(Game& game);                   // Set ticked music back on

// ---- online (hooks_online.cpp): each starts the work and returns at once; what the
// host answered comes back through pollOnline.
void downloadTopTen(Game& game);         // entry point step 4
void sendScoreOnline(Game& game);        // Send on the name entry screen: score, list, replays, verdict
void checkForUpdateOnline(Game& game);   // the Update button
void pollOnline(Game& game);             // every pass of the main loop: the host's answers applied
bool fetchMapListOnline(Game& game);     // the Online tab: the host's maps; false with no web host
void fetchMapFileOnline(Game& game, const online::PublishedMap& map);  // a listed map into levels/
// The results panel's Send run: offered for the player's last won custom run at hard on a
// published map while a web host is set and the run was not sent; sent under the name field's text.
bool canSendMapRun(Game& game);
void sendMapRunOnline(Game& game);
void shutDownOnline(Game& game);         // at exit: a request under way cancelled, unsent scores kept

}  // namespace shell
