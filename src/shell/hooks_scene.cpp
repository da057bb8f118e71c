// The scene's side of the shell's call points: loading, the playing frame, picking
// and the particle effects the input starts.
#include <GL/gl.h>

#include "gameplay/level_flow.h"
#include "gameplay/rules.h"
#include "render/camera.h"
#include "render/hud.h"
#include "render/picking.h"
#include "render/screens.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"

namespace shell {

namespace {

// The listener follows the eye, looking at the grid's corner as the camera does.
void placeListener(Game& game, const std::array<float, 3>& eye) {
  game.audio.setListenerPosition(eye[0], eye[1], eye[2]);
  game.audio.setListenerVelocity(0, 0, 0);
  game.audio.setListenerOrientation(1.8f, 0, 1.8f, 0, 1, 0);
}

// A convict was just shot: the gunfire sounds at its last drawn place.
void playGunfire(Game& game, const gameplay::Event& e) { playGunfireSound(game, e.worldX, e.worldZ); }

// A level start sounds the siren.
void playSiren(Game& game) { playSirenSound(game); }

// What the level flow reports at the end of a frame: screen changes and the siren.
void applyFlowEvents(Game& game, const gameplay::Events& events) {
  for (const gameplay::Event& e : events) {
    switch (e.type) {
      case gameplay::EventType::EnterScreen:
        game.screenState = e.screenState;
        break;
      case gameplay::EventType::Siren:
        playSiren(game);
        break;
      case gameplay::EventType::Shot:
        playGunfire(game, e);
        break;
      default:
        break;
    }
  }
}

}  // namespace

void loadParticleResources(Game& game) { render::loadParticles(game.scene, game.log); }

void loadTerrainResources(Game& game) { render::loadTerrain(game.scene, game.log); }

bool loadFigureModels(Game& game) {
  const bool ok = render::loadFigureModels(game.scene, game.log);
  render::setConvictFrameCounts(game.scene, game.world);
  return ok;
}

void loadCarModel(Game& game) { render::loadCarModel(game.scene, game.log); }

void createHoverFountain(Game& game) {
  game.scene.hoverFountain->initFountain(5000, 5000, 0, 10, 300);
}

void playingFrame(Game& game) {
  gameplay::World& world = game.world;
  gameplay::Events events;
  gameplay::releaseConvict(world, platform::ticksMs(), events);
  beginPlayingFrame(game);
  edgeScroll(game);

  glMatrixMode(GL_MODELVIEW);
  placeListener(game, render::applyCamera(world.camera));
  render::drawLevel(game.scene, world, game.textures, game.timing.timeScale, events);
  game.scene.effects.drawAll(game.scene.particles, game.options.particles != 0,
                             game.timing.framesPerSecond);
  glPopMatrix();  // the camera's

  render::drawHudOverlay(game.textures.interfaceTextures[render::kHudTexture],
                         *game.scene.hoverFountain, game.scene.particles,
                         game.options.particles != 0, game.timing.framesPerSecond);
  render::drawHudText(game.fonts.font2, world.escapedCount, world.targetCount,
                      world.campaignLevel, world.score);
  render::drawCursor(game.textures, game.input.mouseX, game.input.mouseY, game.options.width,
                     game.options.height, 0.3f, 0.3f, 1.0f);
  if (platform::ticksMs() < world.bannerUntil) render::drawBanner(game.fonts.font, world.bannerText);
  game.window.swapBuffers();

  gameplay::endOfFramePass(world, game.catalogue, game.log, platform::ticksMs(), events);
  applyFlowEvents(game, events);
  hoverTestCameraButtons(game);
}

void pickCell(Game& game, bool forward) {
  if (platform::ticksMs() < game.world.bannerUntil) return;
  // The pick pass sets the camera up as a frame does, the listener with it.
  placeListener(game, render::eyePosition(game.world.camera));
  if (const auto cell = render::pickArrowCell(game.world.map, game.world.camera,
                                              game.input.mouseX, game.input.mouseY)) {
    gameplay::turnArrowAt(game.world, cell->x, cell->y, forward);
  }
}

void startSpaceBurst(Game& game) { game.scene.effects.add().initBurst(20, 5, 20, 10, 500); }

void setHoverFountain(Game& game, bool on, float x, float y) {
  render::ParticleSystem& fountain = *game.scene.hoverFountain;
  if (on) fountain.setEmitter(x, y, 0);
  fountain.continuous = on;
}

void releaseTerrainArrays(Game& game) { game.scene.terrain.releaseClientArrays(); }

}  // namespace shell
