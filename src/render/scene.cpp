#include "render/scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

#include "common/log.h"
#include "render/camera.h"
#include "render/gl_guards.h"
#include "render/mesh.h"
#include "render/overview_marks.h"
#include "render/textures.h"

namespace render {

namespace {

unsigned tableEntry(std::span<const GLuint> table, int index) {
  return (index >= 0 && std::size_t(index) < table.size()) ? table[std::size_t(index)] : 0u;
}

}  // namespace

void loadParticles(Scene& scene, common::Log& log, const std::filesystem::path& dataDir) {
  setUpParticles(scene.particles, (dataDir / "grafika/particle.bmp").c_str(), log);
}

void loadTerrain(Scene& scene, common::Log& log, const std::filesystem::path& dataDir) {
  scene.terrain.loadHeightField(dataDir / "grafika/height.dat", log);
  scene.terrain.uploadTerrain();
}

namespace {

// A model file that is there but damaged is refused as a whole; the log says why.
void logRefusal(common::Log& log, const std::filesystem::path& path, const std::string& why) {
  if (!why.empty()) log.logWarning("%s refused: %s", path.c_str(), why.c_str());
}

void loadPlainModel(ModelData& model, const std::filesystem::path& path, common::Log& log) {
  std::string why;
  loadModelFile(path, model, &why);
  logRefusal(log, path, why);
}

bool loadTexturedModel(ModelData& model, const std::filesystem::path& path, const std::filesystem::path& texture,
                       common::Log& log) {
  std::string why;
  const bool ok = loadModelWithTexture(model, path, texture, &why);
  logRefusal(log, path, why);
  return ok;
}

}  // namespace

bool loadFigureModels(Scene& scene, common::Log& log, const std::filesystem::path& dataDir) {
  const auto file = [&dataDir](const char* name) { return dataDir / "grafika" / name; };
  bool ok = loadTexturedModel(scene.jailModel, file("veznice.dat"), file("jail.bmp"), log);
  scene.jailMesh.buildMesh(scene.jailModel, log);
  ok = ok && loadTexturedModel(scene.arrowModel, file("arrow.dat"), file("arrow.bmp"), log);
  ok = ok && loadGreyTexture(scene.arrowModel.textures.data(), file("arrow.bmp").c_str(), 1);
  scene.arrowMesh.buildMesh(scene.arrowModel, log);
  // The wall quads lose anisotropic filtering one by one where a software rasteriser's
  // filter would stall (walls.h); the jail's and arrows' faces are not looked at one by
  // one, and the jail far off took a tenth of a second for a few rows there. There they
  // filter plainly.
  if (softwareRasteriser()) {
    for (GLuint texture : scene.jailModel.textures) dropAnisotropy(texture);
    for (GLuint texture : scene.arrowModel.textures) dropAnisotropy(texture);
  }
  loadPlainModel(scene.runnerModel, file("postava.dat"), log);
  scene.runnerMesh.buildMesh(scene.runnerModel, log);
  loadPlainModel(scene.dyingModel, file("postava_smrt.dat"), log);
  scene.dyingMesh.buildMesh(scene.dyingModel, log);
  return ok;
}

bool loadCarModel(Scene& scene, common::Log& log, const std::filesystem::path& dataDir) {
  loadPlainModel(scene.carModel, dataDir / "grafika/auto.dat", log);
  scene.carMesh.buildMesh(scene.carModel, log);
  return true;
}

void setConvictFrameCounts(const Scene& scene, gameplay::World& world) {
  world.runningFrames = std::max(1, scene.runnerMesh.frameCount());
  world.dyingFrames = std::max(1, scene.dyingMesh.frameCount());
}

unsigned arrowTexture(const Scene& scene, uint8_t arrowKind) {
  return tableEntry(scene.arrowModel.textures, arrowKind <= 9 ? 0 : 1);
}

int convictModelFrame(const gameplay::Convict& convict, int frames) {
  frames = std::max(1, frames);
  float f = convict.animFrame;
  if (!convict.alive && f >= float(frames))
    f = float(frames - 1);
  else if (f >= float(frames))
    f = 0;
  return std::clamp(int(f), 0, frames - 1);
}

std::array<float, 3> sprayOrigin(float wx, float wz, int dx, int dy) {
  if (dx == 0 && dy == -1) return {wx, 0.35f, wz + 0.25f};
  if (dx == 0 && dy == 1) return {wx, 0.35f, wz - 0.25f};
  if (dx == -1 && dy == 0) return {wx + 0.25f, 0.35f, wz};
  if (dx == 1 && dy == 0) return {wx - 0.25f, 0.35f, wz};
  return {wx, 0.35f, wz};
}

void startHitSpray(Scene& scene, const gameplay::Event& shot) {
  const std::array<float, 3> at = sprayOrigin(shot.worldX, shot.worldZ, shot.dx, shot.dy);
  scene.effects.add().initHitSpray(at[0], at[1], at[2], shot.dx, shot.dy, 6.0f, 500);
}

void levelStarted(Scene& scene) { scene.walls.forget(); }

void drawTerrainStep(const Scene& scene, const TextureTables& textures) {
  MatrixGuard guard;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kMapTexture]);
  glScalef(0.4f, 0.05f, 0.4f);
  glTranslatef(-85.0f, -30.0f, -65.0f);
  scene.terrain.drawTerrain();
}

void drawWalls(Scene& scene, const levelfiles::MapData& map, const TextureTables& textures) {
  glBindTexture(GL_TEXTURE_2D, textures.interfaceTextures[kBoxTexture]);
  glColor3f(1, 1, 1);
  glEnable(GL_TEXTURE_2D);
  MatrixGuard guard;
  glScalef(0.75f, 0.75f, 0.75f);
  glTranslatef(0.0f, -0.9f, 0.0f);
  scene.walls.draw(map);
}

void drawArrows(const Scene& scene, const levelfiles::MapData& map) {
  glDisable(GL_LIGHTING);
  glCullFace(GL_FRONT);
  {
    MatrixGuard all;
    glScalef(0.033333335f, 0.033333335f, 0.033333335f);
    glScalef(0.75f, 1.0f, 0.75f);
    glTranslatef(0.0f, -35.0f, 2.0f);
    for (int x = 0; x < levelfiles::kGridSize; ++x) {
      for (int y = 0; y < levelfiles::kGridSize; ++y) {
        const levelfiles::MapCell& cell = map.at(x, y);
        if (cell.arrow == 0) continue;
        glBindTexture(GL_TEXTURE_2D, arrowTexture(scene, cell.arrowKind));
        MatrixGuard one;
        glTranslatef(60.0f * x, 0.0f, 60.0f * y);
        glRotatef(90.0f, 1, 0, 0);
        glRotatef(cell.heading * 90.0f + 180.0f, 0, 0, 1);
        scene.arrowMesh.drawFrame(0, 255);
      }
    }
  }
  glCullFace(GL_BACK);
  glEnable(GL_LIGHTING);
}

void drawJail(const Scene& scene) {
  glEnable(GL_TEXTURE_2D);
  glCullFace(GL_FRONT);
  {
    MatrixGuard guard;
    glTranslatef(17.0f, -1.5f, 40.2f);
    glRotatef(90.0f, 1, 0, 0);
    glScalef(0.07f, 0.07f, 0.07f);
    glBindTexture(GL_TEXTURE_2D, tableEntry(scene.jailModel.textures, 0));
    scene.jailMesh.drawFrame(0, 255);
  }
  glCullFace(GL_BACK);
}

void drawConvicts(const Scene& scene, const gameplay::World& world, const TextureTables& textures) {
  glDisable(GL_LIGHTING);
  glCullFace(GL_FRONT);
  for (const gameplay::Convict& c : world.convicts) {
    MatrixGuard guard;
    glTranslatef(0.0f, -1.5f, 0.0f);
    const ModelMesh& mesh = c.alive ? scene.runnerMesh : scene.dyingMesh;
    glTranslatef(c.worldX, 0.0f, c.worldZ);
    glRotatef(90.0f, 1, 0, 0);
    glRotatef(float(c.bodyAngle) - (c.turnAngle - c.turnBase), 0, 0, 1);
    glScalef(0.021f, 0.021f, 0.021f);
    const int frame = convictModelFrame(c, mesh.frameCount());
    const uint8_t alpha = uint8_t(std::clamp<int>(c.alpha, 0, 255));
    glBindTexture(GL_TEXTURE_2D, tableEntry(textures.convictTextures, c.colour));
    glEnable(GL_BLEND);
    if (mesh.useBuffers()) {
      mesh.drawFrame(frame, alpha);
    } else if (mesh.model() != nullptr) {
      glColor4ub(255, 255, 255, alpha);
      const std::span<const GLuint> table(textures.convictTextures);
      const std::size_t from = std::min<std::size_t>(std::size_t(std::max<int>(c.colour, 0)), table.size());
      drawFrameWithTable(*mesh.model(), table.subspan(from), frame, alpha);
    }
    glDisable(GL_BLEND);
  }
  glCullFace(GL_BACK);
  glEnable(GL_LIGHTING);
}

void drawCars(const Scene& scene, const levelfiles::MapData& map, const TextureTables& textures) {
  glCullFace(GL_FRONT);
  glDisable(GL_LIGHTING);
  {
    MatrixGuard all;
    glScalef(0.025f, 0.025f, 0.025f);
    glScalef(0.75f, 0.75f, 0.75f);
    glTranslatef(0.0f, -80.0f, 2.0f);
    for (int x = 0; x < levelfiles::kGridSize; ++x) {
      for (int y = 0; y < levelfiles::kGridSize; ++y) {
        const levelfiles::MapCell& cell = map.at(x, y);
        if (cell.car == 0) continue;
        MatrixGuard one;
        glTranslatef(80.0f * x, 0.0f, 80.0f * y);
        glRotatef(90.0f, 1, 0, 0);
        glRotatef(cell.heading * 90.0f, 0, 0, 1);
        glTranslatef(0.0f, cell.carShift, 0.0f);
        glBindTexture(GL_TEXTURE_2D, tableEntry(textures.carTextures, cell.colour));
        scene.carMesh.drawFrame(0, 255);
      }
    }
  }
  glCullFace(GL_BACK);
  glEnable(GL_LIGHTING);
}

namespace {

// What stands still while the camera does: the cars too, which never leave their cells
// (the level image is drawn again when a cell changes). Convicts fading into a car are
// drawn over it.
void drawStillPart(Scene& scene, const levelfiles::MapData& map, const TextureTables& textures) {
  glDisable(GL_BLEND);
  drawTerrainStep(scene, textures);
  drawWalls(scene, map, textures);
  drawArrows(scene, map);
  drawJail(scene);
  drawCars(scene, map, textures);
}

}  // namespace

void drawLevel(Scene& scene, const gameplay::World& world, const TextureTables& textures) {
  drawStillPart(scene, world.map, textures);
  drawConvicts(scene, world, textures);
}

void drawRouteMarks(const RouteMarks& marks) {
  // The convicts' colours, made light enough to show on the ground (black as dark grey).
  constexpr float kColours[gameplay::kColourCount][3] = {
      {0.25f, 0.5f, 1.0f}, {0.2f, 0.2f, 0.22f}, {0.25f, 0.95f, 0.3f}, {1.0f, 0.25f, 0.2f}, {1.0f, 0.9f, 0.2f}};
  const float* rgb = kColours[marks.colour >= 0 && marks.colour < gameplay::kColourCount ? marks.colour : 0];
  // Flat, unlit and see-through, a little above the ground so the floor does not hide
  // them; the state is put back as the scene had it.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glColor4f(rgb[0], rgb[1], rgb[2], 0.45f);
  constexpr float kHalf = 0.3f, kY = -1.4f;
  glBegin(GL_QUADS);
  for (const gameplay::RouteCell& cell : marks.cells) {
    // A small diamond at the cell's centre.
    const float x = 1.5f * cell.x, z = 1.5f * cell.y;
    glVertex3f(x, kY, z - kHalf);
    glVertex3f(x - kHalf, kY, z);
    glVertex3f(x, kY, z + kHalf);
    glVertex3f(x + kHalf, kY, z);
  }
  glEnd();
  glPopAttrib();
}

std::array<float, 3> drawPlayingScene(Scene& scene, const gameplay::World& world, const TextureTables& textures,
                                      bool particlesOn, double framesPerSecond, const RouteMarks* marks) {
  glMatrixMode(GL_MODELVIEW);
  MatrixGuard camera;
  // The scene is lit, whatever the screen drawn before left behind; the level image must
  // not keep a picture of a stray state.
  glEnable(GL_LIGHTING);
  scene.walls.prepare(world.map);
  const auto drawStill = [&](bool moving) {
    setMotionFiltering(moving);
    applyCamera(world.camera);
    drawStillPart(scene, world.map, textures);
  };
  // A moving camera on a software rasteriser: the whole 3D part goes to a small image.
  const bool small = scene.movingFrame.begin(world.camera);
  if (small) {
    drawStill(true);
  } else if (scene.levelImage.show(world.camera, world.map, scene.walls.generation(), drawStill)) {
    // As the still part leaves it.
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
  } else {
    drawStill(false);
  }
  if (marks) drawRouteMarks(*marks);
  drawConvicts(scene, world, textures);
  // From straight above a convict is a few pixels: the Map view marks each one.
  if (world.camera.overview) drawConvictMarkers(world);
  scene.effects.drawAll(scene.particles, particlesOn, framesPerSecond);
  if (small) scene.movingFrame.end();
  return eyePosition(world.camera);
}

}  // namespace render
