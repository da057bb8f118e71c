#pragma once
// The 3D level of a playing frame: terrain, walls, arrows, jail, cars, convicts and the
// particle effects, placed as the game's world coordinates say.
#include <array>
#include <filesystem>
#include <memory>
#include <span>

#include "gameplay/events.h"
#include "gameplay/route.h"
#include "gameplay/world.h"
#include "render/level_image.h"
#include "render/mesh.h"
#include "render/model.h"
#include "render/moving_frame.h"
#include "render/particles.h"
#include "render/terrain.h"
#include "render/textures.h"
#include "render/walls.h"

namespace common { class Log; }

namespace render {

// Everything the scene loads once and keeps for the run.
struct Scene {
  Terrain terrain;
  ModelData jailModel, arrowModel, runnerModel, dyingModel, carModel;
  ModelMesh jailMesh, arrowMesh, runnerMesh, dyingMesh, carMesh;
  ParticleShared particles;
  EffectsList effects;
  // The level's walls, and its still part as the camera last saw it.
  WallMesh walls;
  LevelImage levelImage;
  // That part while the camera moves, on a software rasteriser.
  MovingFrame movingFrame;
  // The HUD fountain, out of sight until a camera button is hovered.
  std::unique_ptr<ParticleSystem> hoverFountain = std::make_unique<ParticleSystem>();
};

// Loading steps, in the order start-up runs them. Files are read below dataDir (empty:
// the working folder).
void loadParticles(Scene& scene, common::Log& log, const std::filesystem::path& dataDir = {});  // "grafika/particle.bmp"
void loadTerrain(Scene& scene, common::Log& log, const std::filesystem::path& dataDir = {});    // "grafika/height.dat", then the upload
// Jail, arrow (with its grey copy) and both convict models with their meshes.
// False when a texture bitmap is missing (start-up then ends).
bool loadFigureModels(Scene& scene, common::Log& log, const std::filesystem::path& dataDir = {});
bool loadCarModel(Scene& scene, common::Log& log, const std::filesystem::path& dataDir = {});
// The frame counts the fading of dead convicts needs, from the meshes.
void setConvictFrameCounts(const Scene& scene, gameplay::World& world);

// The arrow's texture for an arrow kind: the colour one for turnable kinds, grey else.
unsigned arrowTexture(const Scene& scene, uint8_t arrowKind);
// Animation frame of a convict's model with F frames: a dead one holds F - 1.
int convictModelFrame(const gameplay::Convict& convict, int frames);
// Where a shot convict's hit spray starts: beside its last placement (wx, wz), against
// its direction of walk (dx, dy).
std::array<float, 3> sprayOrigin(float wx, float wz, int dx, int dy);
// A Shot event's red spray, appended to the effects list.
void startHitSpray(Scene& scene, const gameplay::Event& shot);
// A level has started: its walls are made anew when first drawn.
void levelStarted(Scene& scene);

// Scene steps of a playing frame, after the camera's view. They draw the world as the
// frame's step left it and change nothing in it.
void drawTerrainStep(const Scene& scene, const TextureTables& textures);
void drawWalls(Scene& scene, const levelfiles::MapData& map, const TextureTables& textures);
void drawArrows(const Scene& scene, const levelfiles::MapData& map);
void drawJail(const Scene& scene);
void drawConvicts(const Scene& scene, const gameplay::World& world, const TextureTables& textures);
void drawCars(const Scene& scene, const levelfiles::MapData& map, const TextureTables& textures);
// Blending off, then terrain, walls, arrows, jail, cars and convicts.
void drawLevel(Scene& scene, const gameplay::World& world, const TextureTables& textures);

// The cells of a convict's route, marked faintly on the floor in its colour.
struct RouteMarks {
  std::span<const gameplay::RouteCell> cells;
  int colour = 0;
};
void drawRouteMarks(const RouteMarks& marks);

// The 3D part of a playing frame: the camera's view (the matrix pushed and popped
// here), the level with the route marks when there are any, then every particle system
// of the effects list, which advance as they are drawn (a rate of 0 holds them). The
// level's still part (terrain, walls, arrows, jail) is copied in from the level image
// when the driver allows it; the marks are drawn over it each frame. Returns the eye
// position, where the sound listener belongs.
std::array<float, 3> drawPlayingScene(Scene& scene, const gameplay::World& world, const TextureTables& textures,
                                      bool particlesOn, double framesPerSecond, const RouteMarks* marks = nullptr);

}  // namespace render
