// The scene's side of the shell's call points: loading and the particle effects the
// input starts.
#include "render/scene.h"
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

void loadParticleResources(Game& game) { render::loadParticles(game.scene, game.log, game.folders.data); }

void loadTerrainResources(Game& game) { render::loadTerrain(game.scene, game.log, game.folders.data); }

// The convicts' frame counts are set from the scene even when a texture failed; only then is the
// load result returned.
bool loadFigureModels(Game& game) {
  const bool ok = render::loadFigureModels(game.scene, game.log, game.folders.data);
  render::setConvictFrameCounts(game.scene, game.world);
  return ok;
}

void loadCarModel(Game& game) { render::loadCarModel(game.scene, game.log, game.folders.data); }

void createHoverFountain(Game& game) {
  game.scene.hoverFountain->initFountain(5000, 5000, 0, 10, 300);
}

// Each press adds a new burst effect; earlier ones are not replaced.
void startSpaceBurst(Game& game) { game.scene.effects.add().initBurst(20, 5, 20, 10, 500); }

// Turning it on moves the emitter to (x, y, 0) first; turning it off only stops continuous
// emission and leaves the emitter where it was.
void setHoverFountain(Game& game, bool on, float x, float y) {
  render::ParticleSystem& fountain = *game.scene.hoverFountain;
  if (on) fountain.setEmitter(x, y, 0);
  fountain.continuous = on;
}

void releaseTerrainArrays(Game& game) { game.scene.terrain.releaseClientArrays(); }

}  // namespace shell
