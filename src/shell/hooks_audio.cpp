// The audio side of the shell's call points.
#include "platform/platform.h"
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

// The device is set up first. The effects and the playlist are then read from the data root, the
// playlist from every .ogg file in its music folder.
void setUpAudio(Game& game) {
  game.audio.init(game.log);
  const std::string root = dataRoot(game.folders);
  audio::loadGameSounds(game.audio, game.sounds, root);
  game.playlist = audio::buildPlaylist(game.audio, game.log, platform::listFiles(root + "/music", ".ogg"), root);
}

// The Music option is passed on every call, so it is read afresh on each pass.
void updateMusic(Game& game) { audio::updateMusic(game.audio, game.playlist, game.options.music); }

void stopMenuSounds(Game& game) {
  audio::stopEffect(game.audio, game.sounds.gunfire);
  audio::stopEffect(game.audio, game.sounds.siren);
  // The listener goes back to the origin, at rest, with a fixed orientation.
  game.audio.setListenerPosition(0, 0, 0);
  game.audio.setListenerVelocity(0, 0, 0);
  game.audio.setListenerOrientation(0, 0, 0, 0, 1, 0);
}

void shutDownAudio(Game& game) {
  game.playlist = audio::Playlist();
  game.audio.shutdown();
}

void playSirenSound(Game& game) { audio::playEffect(game.audio, game.sounds.siren, game.options.sound); }

void playGunfireSound(Game& game, float x, float z) {
  // The shot's ground position (x, 0, z) is set on the effect before it plays.
  game.audio.setEffectPosition(game.sounds.gunfire, x, 0.0f, z);
  audio::playEffect(game.audio, game.sounds.gunfire, game.options.sound);
}

void playClickSound(Game& game) { audio::playEffect(game.audio, game.sounds.click, game.options.sound); }
void playWonSound(Game& game) { audio::playEffect(game.audio, game.sounds.won, game.options.sound); }
void playLostSound(Game& game) { audio::playEffect(game.audio, game.sounds.lost, game.options.sound); }

void restartMusic(Game& game) { audio::restartCurrentSong(game.audio, game.playlist); }

}  // namespace shell
