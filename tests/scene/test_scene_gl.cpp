// Drawing, picking and particles with real GL in a window of the platform layer.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <utility>

#include "common/log.h"
#include "gameplay/level_flow.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "render/hud.h"
#include "render/mesh.h"
#include "render/particles.h"
#include "render/picking.h"
#include "render/scene.h"
#include "render/terrain.h"
#include "render/textures.h"
#include "proc_memory.h"
#include "scene_fixtures.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/play.h"

using scene_test::FixtureObject;
using scene_test::modelFile;
using scene_test::projectForPick;
using scene_test::square;

namespace {

// The window's size in pixels: feedback maps it one to one onto model coordinates, and the picking
// tests turn GL's bottom-up window y into the top-down mouse y with kHeight.
constexpr int kWidth = 800, kHeight = 600;

// One window and context for the whole test program.
class SceneGl : public testing::Test {
 protected:
  // Every SceneGl test shares one Game, window and GL context. Message boxes are switched off so a
  // failing step cannot block the run waiting for a click.
  static void SetUpTestSuite() {
    platform::setMessageBoxesShown(false);
    game_ = new shell::Game;
    ASSERT_TRUE(game_->window.create("scene test", kWidth, kHeight, false));
    // Sets up the GL state the game's drawing expects, for the same size as the window.
    shell::initGl(*game_, kWidth, kHeight);
  }
  // The window goes before the Game that holds it is deleted.
  static void TearDownTestSuite() {
    game_->window.destroy();
    delete game_;
    game_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    // The buffer-object extension is shown again before each test, so one that hid it to force the
    // immediate path cannot leave the next test without buffers.
    render::hideGlExtension("GL_ARB_vertex_buffer_object", false);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // The extension is shown again on the way out as well, including when a test stops on a failed
  // assertion.
  void TearDown() override { render::hideGlExtension("GL_ARB_vertex_buffer_object", false); }

  static shell::Game* game_;
};
shell::Game* SceneGl::game_ = nullptr;

// A model that fails to parse records a failure but still returns whatever parseModel left, so the
// test goes on and its later checks show the damage.
render::ModelData parsed(const std::vector<uint8_t>& bytes) {
  render::ModelData model;
  EXPECT_TRUE(render::parseModel(bytes, model));
  return model;
}

// A texture of one colour.
GLuint solidTexture(uint8_t r, uint8_t g, uint8_t b) {
  // A 4 x 4 texture of one RGB colour, 48 bytes, bound as the current 2D texture.
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  std::vector<uint8_t> data(4 * 4 * 3);
  for (int i = 0; i < 16; ++i) data[i * 3] = r, data[i * 3 + 1] = g, data[i * 3 + 2] = b;
  // Rows are taken as tightly packed bytes, exactly as the vector lays them out.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only level 0 is uploaded. GL's default minifying filter uses mipmaps, which would leave the
  // texture incomplete, and nearest filtering gives back exactly the one colour.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, data.data());
  return name;
}

// Vertices (x, y, z and texture s, t) that one draw call sends through, in order.
struct FedVertex {
  // The window x, y and z with the model's centre taken off again, and the first two texture
  // coordinates.
  float x, y, z, s, t;
};
// Runs draw in feedback mode and returns each polygon corner GL would have rasterised, after
// transformation and clipping, in the order GL sent them.
template <typename Draw>
std::vector<FedVertex> feedback(Draw draw) {
  // 65536 floats. A triangle takes 2 + 3 x 11 = 35 of them, so about 1870 triangles fit.
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  // With culling off, back-facing triangles are reported too. Otherwise their corners would
  // silently drop out of the count.
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one window pixel and z from -100 to 100 survives, so fed x and y are the model's
  // own coordinates plus the centring below.
  glOrtho(0, kWidth, 0, kHeight, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(kWidth / 2.0f, kHeight / 2.0f, 0);
  // In feedback mode nothing is drawn. The transformed vertices go to the buffer instead.
  glRenderMode(GL_FEEDBACK);
  draw();
  // The count of floats written. On overflow GL returns a negative count, the loop below never
  // runs and the result is empty.
  const GLint n = glRenderMode(GL_RENDER);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_CULL_FACE);
  std::vector<FedVertex> out;
  // Token, vertex count 3, then per vertex x y z, r g b a, s t r q.
  for (GLint i = 0; i < n;) {
    // Gathering stops at the first token that is not a polygon, so points, lines and pass-through
    // markers end the list.
    if (buffer[std::size_t(i)] != GL_POLYGON_TOKEN) break;
    // The vertex count is stored as a float in the buffer.
    const int count = int(buffer[std::size_t(i + 1)]);
    i += 2;
    for (int v = 0; v < count; ++v, i += 11) {
      const GLfloat* p = &buffer[std::size_t(i)];
      // p[3] to p[6] are the colour. p[7] and p[8] are the first two texture coordinates.
      out.push_back({p[0] - kWidth / 2.0f, p[1] - kHeight / 2.0f, p[2], p[7], p[8]});
    }
  }
  return out;
}

}  // namespace

// ---- pure pieces -------------------------------------------------------------------

TEST(SceneCamera, EyePositions) {
  // Each case gives distance, angle and height, then the eye position expected. The five cases fit
  // an eye at horizontal distance d around (18, ·, 18), with angle 0 along +x and 90 along +z, and
  // y = 20 + height x (1.8 - d / 100). For example, d 20 and height 15 give 20 + 15 x 1.6 = 44.
  struct Case {
    int16_t distance;
    float angle, height;
    float x, y, z;
  } cases[] = {{30, 0, 0, 48, 20, 18}, {1, 0, 10, 19, 37.9f, 18}, {30, 90, 0, 18, 20, 48},
               {20, 180, 15, -2, 44, 18}, {10, 270, 5, 18, 28.5f, 8}};
  for (const Case& c : cases) {
    render::Camera camera{c.distance, c.angle, c.height};
    const auto eye = render::eyePosition(camera);
    EXPECT_NEAR(eye[0], c.x, 1e-4) << c.distance << " " << c.angle;
    EXPECT_NEAR(eye[1], c.y, 1e-4) << c.distance << " " << c.angle;
    EXPECT_NEAR(eye[2], c.z, 1e-4) << c.distance << " " << c.angle;
  }
}

// The list is split on spaces and a name counts only as a whole word. A prefix of a longer name, a
// name glued to another, an empty name and a two-word name are not found; a trailing space does no
// harm.
TEST(SceneMesh, ExtensionNamesMatchWholeWords) {
  struct Case {
    const char* list;
    const char* name;
    bool found;
  } cases[] = {{"GL_A GL_B", "GL_A", true},        {"GL_A GL_B", "GL_B", true},
               {"GL_AB GL_B", "GL_A", false},      {"GL_XGL_A", "GL_A", false},
               {"GL_A_X GL_A", "GL_A", true},      {"GL_B GL_A ", "GL_A", true},
               {"GL_A", "", false},                {"GL_A GL_B", "GL_A GL_B", false},
               {"", "GL_A", false}};
  for (const Case& c : cases)
    EXPECT_EQ(render::extensionListed(c.list, c.name), c.found) << c.list << " / " << c.name;
}

TEST(SceneTerrain, FlatFieldAndWrappedEdges) {
  // All-zero heights give a flat field.
  std::array<uint8_t, render::kHeightFieldBytes> heights{};
  render::Terrain terrain;
  terrain.buildFromHeights(heights);
  // 32 x 32 quads of 4 corners each (256 / 8 per side), 3 floats per corner.
  ASSERT_EQ(terrain.positions().size(), 4096u * 3);
  for (std::size_t i = 0; i < terrain.normals().size(); i += 3) {
    // On flat ground every normal has y -1 and every height is 0.
    ASSERT_FLOAT_EQ(terrain.normals()[i + 1], -1.0f);
    ASSERT_FLOAT_EQ(terrain.positions()[i + 1], 0.0f);
  }
  // Column 0 of the file is what the quads along x = 248 meet on their right.
  for (int z = 0; z < 256; ++z) heights[std::size_t(z * 256)] = uint8_t(z + 1);
  terrain.buildFromHeights(heights);
  // Quads run x-major, 32 per column of x, each 8 units wide: x 248 is quad column 31 and z 40 is
  // quad row 5.
  const std::size_t quad = (31 * 32 + 5) * 4;  // x = 248, z = 40
  const float* p = terrain.positions().data() + quad * 3;
  // Corner 0 sits at x 248 and corner 2 at x 256. The 256 wraps to column 0 of the file, where
  // heights[z * 256] = z + 1 gives 49 at row 48 and 41 at row 40.
  EXPECT_FLOAT_EQ(p[0], 248.0f);
  EXPECT_FLOAT_EQ(p[2 * 3 + 0], 256.0f);
  EXPECT_FLOAT_EQ(p[2 * 3 + 1], 49.0f);  // H(256, 48) = column 0, row 48
  EXPECT_FLOAT_EQ(p[3 * 3 + 1], 41.0f);  // H(256, 40)
  EXPECT_FLOAT_EQ(p[1], 0.0f);           // H(248, 40)
  // Corner 2's first texture coordinate.
  EXPECT_FLOAT_EQ(terrain.coords()[quad * 2 + 4], 2.0f);
}

// A failed load still leaves the full 32 x 32 quad field, flat. That is checked for a missing file
// and for one of 1000 bytes, short of the 65536 (256 x 256) a height field takes.
TEST(SceneTerrain, MissingOrShortFileGivesFlatGround) {
  scene_test::TempDir dir;
  common::Log log;
  render::Terrain terrain;
  EXPECT_FALSE(terrain.loadHeightField(dir.path / "none.dat", log));
  EXPECT_EQ(terrain.positions().size(), 4096u * 3);
  scene_test::writeFile(dir.path / "short.dat", std::vector<uint8_t>(1000, 200));
  EXPECT_FALSE(terrain.loadHeightField(dir.path / "short.dat", log));
  for (std::size_t i = 1; i < terrain.positions().size(); i += 3)
    ASSERT_FLOAT_EQ(terrain.positions()[i], 0.0f);
  scene_test::writeFile(dir.path / "full.dat", std::vector<uint8_t>(65536, 7));
  // A full file is taken: every byte is 7, so the first corner stands at height 7.
  EXPECT_TRUE(terrain.loadHeightField(dir.path / "full.dat", log));
  EXPECT_FLOAT_EQ(terrain.positions()[1], 7.0f);
}

// Each record holds a name count, the least and greatest depth, then the names. The record with
// the least depth wins.
TEST(ScenePicking, NearestRecordWinsAndTiesKeepTheFirst) {
  // words are the selection buffer and hits is the count passed in. An empty optional means no
  // arrow was hit.
  struct Case {
    std::vector<uint32_t> words;
    int hits;
    std::optional<uint32_t> name;
  } cases[] = {
      {{1, 50, 60, 1203, 1, 40, 70, 1204}, 2, 1204u},
      {{1, 40, 60, 1203, 1, 40, 70, 1204}, 2, 1203u},
      {{1, 0x90000000u, 0, 7, 1, 0x10000000u, 0, 8}, 2, 8u},  // depths compare unsigned
      {{1, 5, 5, 0}, 1, 0u},                                  // cell (0, 0)
      {{1, 5, 5, 9}, 0, std::nullopt},
      {{1, 5, 5, 9}, -1, std::nullopt},                       // overflow
      {{1, 5, 5}, 1, std::nullopt},                           // record cut off
  };
  // The word count is passed as well, so a record that claims more words than the buffer holds
  // gives no hit rather than a read past its end.
  for (const Case& c : cases)
    EXPECT_EQ(render::nearestHitName(c.words.data(), int(c.words.size()), c.hits), c.name);
}

// While a convict is alive its animation frame wraps (12.0 of 12 frames gives 0). Once it is dead
// the frame stops at the last one (30.0 of 20 gives 19). Fractions round down (11.9 gives 11), and
// a one-frame model always gives 0.
TEST(SceneConvicts, ModelFrameAndSprayOrigin) {
  gameplay::Convict c;
  struct FrameCase {
    uint8_t alive;
    float animFrame;
    int frames, expected;
  } frames[] = {{1, 0.0f, 12, 0}, {1, 11.9f, 12, 11}, {1, 12.0f, 12, 0}, {0, 12.0f, 12, 11},
                {0, 30.0f, 20, 19}, {0, 5.5f, 20, 5}, {1, 3.0f, 1, 0}};
  for (const FrameCase& f : frames) {
    c.alive = f.alive;
    c.animFrame = f.animFrame;
    EXPECT_EQ(render::convictModelFrame(c, f.frames), f.expected) << f.animFrame;
  }
  // The spray starts 0.25 behind the walk: facing dy -1 puts it at z 6.25, and facing dx 1 at x
  // 2.75. Its height is always 0.35, and with no direction it starts on the convict.
  c.worldX = 3, c.worldZ = 6;
  struct SprayCase {
    int16_t dx, dy;
    float x, z;
  } sprays[] = {{0, -1, 3, 6.25f}, {0, 1, 3, 5.75f}, {-1, 0, 3.25f, 6}, {1, 0, 2.75f, 6},
                {0, 0, 3, 6}};
  for (const SprayCase& s : sprays) {
    c.dx = s.dx, c.dy = s.dy;
    const auto at = render::sprayOrigin(c.worldX, c.worldZ, c.dx, c.dy);
    EXPECT_FLOAT_EQ(at[0], s.x);
    EXPECT_FLOAT_EQ(at[1], 0.35f);
    EXPECT_FLOAT_EQ(at[2], s.z);
  }
}

TEST(SceneParticles, HitSprayFliesAgainstTheWalk) {
  // A fixed seed makes every run of rand in the particle set-up the same.
  std::srand(5);
  auto spray = std::make_unique<render::ParticleSystem>();
  // along names the velocity field a case checks through a pointer to member. Walking -x must give
  // vx from 0 to 0.07, and walking +x the mirror of that. With no direction, vz stays within about
  // ±0.00075.
  struct Case {
    int dx, dy;
    float render::Particle::*along;
    float lo, hi;
  } cases[] = {{-1, 0, &render::Particle::vx, 0.0f, 0.0699f},
               {1, 0, &render::Particle::vx, -0.0699f, 0.0f},
               {0, -1, &render::Particle::vz, 0.0f, 0.0699f},
               {0, 1, &render::Particle::vz, -0.0699f, 0.0f},
               {0, 0, &render::Particle::vz, -0.00075f, 0.00074f}};
  for (const Case& c : cases) {
    spray->initHitSpray(1, 2, 3, c.dx, c.dy, 6, 500);
    ASSERT_EQ(spray->count, 500);
    for (int i = 0; i < 500; ++i) {
      const render::Particle& p = spray->particles[std::size_t(i)];
      ASSERT_GE(p.*c.along, c.lo - 1e-6f);
      ASSERT_LE(p.*c.along, c.hi + 1e-6f);
      ASSERT_TRUE(p.alive);
      ASSERT_FLOAT_EQ(p.driftY, -0.03f);
    }
  }
  // Asking for 90000 particles is clamped to kMaxParticles, both in the count and in the vector's
  // size.
  spray->initBurst(0, 0, 0, 10, 90000);  // more than a system holds
  EXPECT_EQ(spray->count, render::kMaxParticles);
  EXPECT_EQ(spray->particles.size(), std::size_t(render::kMaxParticles));
  // A system holds the particles it was started with, no more.
  spray->initHitSpray(1, 2, 3, 1, 0, 6, 40);
  EXPECT_EQ(spray->particles.size(), 40u);
  // A system that was never started has nothing alive.
  EXPECT_FALSE(render::ParticleSystem{}.anyAlive());
}

// ---- with GL -----------------------------------------------------------------------

TEST_F(SceneGl, BufferedAndImmediateMeshesSendTheSameCornersOfAFrame) {
  // Two objects of 10 and 5 triangles over 3 frames.
  FixtureObject a, b;
  // count triangles (f, f+1, f+2) over count + 2 vertices, repeated for each of the 3 frames.
  // Frame n is shifted by 100n in x, -40n in y and 0.05n in t, so a corner taken from the wrong
  // frame shows. Faces are stored frame after frame, at index frame * faceCount + f.
  auto triangles = [](FixtureObject& o, int count, float scale) {
    o.vertexCount = count + 2, o.faceCount = count, o.texCoordCount = count + 2;
    o.animated = 1, o.frameCount = 3;
    for (int n = 0; n < 3; ++n) {
      for (int i = 0; i < count + 2; ++i) {
        o.positions.push_back({scale * i + 100.0f * n, scale * float((i * i) % 5) - 40.0f * n, 0});
        o.texCoords.push_back({0.1f * i, 0.05f * n});
      }
      for (int f = 0; f < count; ++f)
        o.faces.push_back({{uint16_t(f), uint16_t(f + 1), uint16_t(f + 2)},
                           {f, f + 1, f + 2}});
    }
  };
  triangles(a, 10, 7.0f);
  triangles(b, 5, 3.0f);
  const render::ModelData model = parsed(modelFile({{}}, {a, b}));
  render::ModelMesh buffered, immediate;
  // Built while buffer objects are offered, so it must take the buffered path.
  buffered.buildMesh(model, game_->log);
  ASSERT_TRUE(buffered.useBuffers());
  // (10 + 5) triangles x 3 corners in each frame.
  EXPECT_EQ(buffered.cornerCount(), 45);
  // With the extension hidden, the second build takes the immediate path. SetUp and TearDown undo
  // the hiding.
  render::hideGlExtension("GL_ARB_vertex_buffer_object", true);
  immediate.buildMesh(model, game_->log);
  ASSERT_FALSE(immediate.useBuffers());
  EXPECT_EQ(immediate.frameCount(), 3);
  glEnable(GL_TEXTURE_2D);
  for (int frame = 0; frame < 3; ++frame) {
    const auto fromBuffers = feedback([&] { buffered.drawFrame(frame, 255); });
    const auto fromModel = feedback([&] { immediate.drawFrame(frame, 255); });
    // The largest coordinate is 7 x 11 + 200 = 277, inside the 400 x 300 half-window, so nothing
    // is clipped and all 45 corners come back.
    ASSERT_EQ(fromBuffers.size(), 45u);
    ASSERT_EQ(fromModel.size(), 45u);
    // k walks object a's faces, then b's, corner by corner. Both paths must send objects in file
    // order and each face's corners in their order.
    std::size_t k = 0;
    for (const FixtureObject* o : {&a, &b}) {
      for (int f = 0; f < o->faceCount; ++f) {
        for (int corner = 0; corner < 3; ++corner, ++k) {
          const render::ModelFace& face = o->faces[std::size_t(frame * o->faceCount + f)];
          const render::Vec3f& p = o->positions[std::size_t(frame * o->vertexCount + face.vertex[corner])];
          const render::Vec2f& t = o->texCoords[std::size_t(frame * o->texCoordCount + face.texCoord[corner])];
          for (const auto* v : {&fromBuffers[k], &fromModel[k]}) {
            EXPECT_NEAR(v->x, p.x, 0.01) << frame << " " << k;
            EXPECT_NEAR(v->y, p.y, 0.01) << frame << " " << k;
            EXPECT_NEAR(v->s, t.u, 1e-4) << frame << " " << k;
            EXPECT_NEAR(v->t, t.v, 1e-4) << frame << " " << k;
          }
        }
      }
    }
  }
}

// An untextured object ahead of a textured one must not shift the textured object's
// coordinates in the buffered stream.
TEST_F(SceneGl, BufferedMeshKeepsCoordinatesOfObjectsAfterAnUntexturedOne) {
  // The untextured square comes first. Its coordinates are removed so that it adds none to the
  // stream.
  FixtureObject plain = square(10.0f, 1, 0, 0);
  plain.texCoordCount = 0;
  plain.texCoords.clear();
  FixtureObject textured = square(50.0f);
  textured.texCoords = {{0.2f, 0.3f}, {0.4f, 0.3f}, {0.4f, 0.9f}, {0.2f, 0.9f}};
  const render::ModelData model = parsed(modelFile({{0.5f, 0.25f, 1}}, {plain, textured}));
  render::ModelMesh mesh;
  mesh.buildMesh(model, game_->log);
  ASSERT_TRUE(mesh.useBuffers());
  // The first 12 corners fed are the plain square's, the last 12 the textured one's.
  EXPECT_EQ(mesh.cornerCount(), 24);
  const auto fed = feedback([&] { mesh.drawFrame(0, 255); });
  ASSERT_EQ(fed.size(), 24u);
  for (std::size_t k = 12; k < 24; ++k) {
    // Corners left of the centre must carry s 0.2 and those below it t 0.3. A stream shifted by
    // the plain object's corners would break this.
    const float expectS = fed[k].x < 0 ? 0.2f : 0.4f;
    const float expectT = fed[k].y < 0 ? 0.3f : 0.9f;
    EXPECT_NEAR(fed[k].s, expectS, 1e-5) << k;
    EXPECT_NEAR(fed[k].t, expectT, 1e-5) << k;
  }
}

// What building a mesh writes to the log, for each path. The size report counts the
// coordinates of textured corners only.
TEST_F(SceneGl, MeshBuildingReportsItsPathFramesAndBufferSize) {
  // count identical faces over the same three vertices, with textured marking whether the corners
  // count toward the buffer's coordinate bytes.
  auto triangles = [](int count, uint8_t textured) {
    FixtureObject o;
    o.vertexCount = 3, o.faceCount = count, o.texCoordCount = 3, o.textured = textured;
    o.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    o.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    o.faces.assign(std::size_t(count), render::ModelFace{{0, 1, 2}, {0, 1, 2}});
    return o;
  };
  // 250 untextured and 50 textured faces: 900 corners, of which 150 are textured.
  const render::ModelData model = parsed(modelFile({{}}, {triangles(250, 0), triangles(50, 1)}));
  const render::ModelData empty;
  struct Case {
    bool hideBuffers;
    const render::ModelData* model;
    std::vector<std::string> present, absent;
  } cases[] = {
      // 900 corners: 12 x 900 + 8 x 150 textured corners = 12,000 bytes.
      {false, &model,
       {"Create index buffered model", "Graphics card supported VBO", "Number of frame - 1",
        "Size of VBO object is 12 kB"},
       {"unsupported", "hasn't"}},
      {true, &model, {"Graphics card unsupported VBO", "Number of frame - 1"}, {"Size of VBO"}},
      {false, &empty, {"Model hasn't objects"}, {"VBO", "Number of frame"}},
  };
  // Each case writes to a log of its own in a new folder, so each case's text is checked alone.
  for (const Case& c : cases) {
    scene_test::TempDir dir;
    common::Log log;
    log.openLog(dir.path / "log.txt", "mesh test");
    render::hideGlExtension("GL_ARB_vertex_buffer_object", c.hideBuffers);
    render::ModelMesh mesh;
    mesh.buildMesh(*c.model, log);
    // The log is closed before its file is read back.
    log.closeLog();
    std::ifstream in(dir.path / "log.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
  }
}

// An empty model builds no objects. A negative frame number draws nothing either.
TEST_F(SceneGl, EmptyModelMeshDrawsNothing) {
  render::ModelData empty;
  render::ModelMesh mesh;
  mesh.buildMesh(empty, game_->log);
  EXPECT_EQ(mesh.objectCount(), 0);
  EXPECT_TRUE(feedback([&] { mesh.drawFrame(0, 255); }).empty());
  EXPECT_TRUE(feedback([&] { mesh.drawFrame(-5, 255); }).empty());
}

// A 16 kB file whose mesh would take 1.5 GB, on the path the game takes with it: the
// reader refuses it and says why, the mesh stays empty, and the peak memory barely moves.
// A model of the same shape made in memory is refused by the mesh builder itself.
TEST_F(SceneGl, ModelAskingForAHugeMeshIsRefusedWithBoundedMemory) {
  scene_test::TempDir dir;
  // The fixture file is written for loadModelFile. made has the same shape in memory: 32767 frames
  // of one vertex, and 800 faces.
  scene_test::writeFile(dir.path / "auto.dat", scene_test::amplifyingModelFile(32767, 800));
  render::ModelData made;
  made.objectCount = 2;
  made.objects.resize(2);
  made.objects[0].vertexCount = 1, made.objects[0].frameCount = 32767;
  made.objects[0].positions.resize(32767);
  made.objects[1].vertexCount = 1, made.objects[1].faceCount = 800;
  made.objects[1].positions.resize(1);
  made.objects[1].faces.resize(800);

  common::Log log;
  log.openLog(dir.path / "log.txt", "mesh test");
  // Peak resident memory (VmHWM in /proc) is reset so the rise measures only the loads and builds
  // below.
  ASSERT_TRUE(resetPeakMemory());
  const long before = procStatusKb("self", "VmHWM");
  render::ModelData model;
  std::string why;
  // The reader refuses the file, so model stays empty and the first build logs "hasn't objects".
  // The 1572816 kB figure equals 32767 frames x 800 faces x 3 corners x 20 bytes, in kB of 1000
  // bytes.
  EXPECT_FALSE(render::loadModelFile(dir.path / "auto.dat", model, &why));
  render::ModelMesh mesh, madeMesh;
  mesh.buildMesh(model, log);
  madeMesh.buildMesh(made, log);
  const long grownKb = procStatusKb("self", "VmHWM") - before;
  log.closeLog();

  // A rise of under 16 MB, against the 1.5 GB the mesh would need, shows that neither the file nor
  // the made model was expanded.
  EXPECT_LT(grownKb, 16 * 1024) << "peak memory grew by " << grownKb << " kB";
  EXPECT_NE(why.find("mesh would take 1572816 kB"), std::string::npos) << why;
  for (const render::ModelMesh* m : {&mesh, &madeMesh}) {
    EXPECT_EQ(m->objectCount(), 0);
    EXPECT_EQ(m->frameCount(), 0);
    EXPECT_TRUE(feedback([&] { m->drawFrame(0, 255); }).empty());
  }
  std::ifstream in(dir.path / "log.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("WARNING : Model hasn't objects"), std::string::npos) << text;
  EXPECT_NE(text.find("WARNING : Model mesh of 1572816 kB is too large"), std::string::npos) << text;
}

// The raw HUD picture gets a buffer only when the file holds all its pixels: an 8-byte
// header claiming 4096 x 4096 must not cost 64 MB of memory and texture.
TEST_F(SceneGl, RawPictureIsReadOnlyWhenTheFileHoldsEveryPixel) {
  // Each case builds an 8-byte header of width and height as native int32s, followed by pixelBytes
  // bytes. A whole 4 x 2 picture at 4 bytes a pixel is 32 bytes.
  auto raw = [](int32_t w, int32_t h, std::size_t pixelBytes) {
    std::vector<uint8_t> bytes(8 + pixelBytes, 0x7F);
    std::memcpy(bytes.data(), &w, 4);
    std::memcpy(bytes.data() + 4, &h, 4);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool complete;
    GLint width, height;
  } cases[] = {
      {"whole", raw(4, 2, 32), true, 4, 2},
      {"header only", raw(4096, 4096, 0), false, 1, 1},
      {"one byte short", raw(4, 2, 31), false, 1, 1},
      {"too wide", raw(8192, 1, 8192 * 4), false, 1, 1},
  };
  scene_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene_test::writeFile(dir.path / "interface.dat", c.bytes);
    const std::string path = (dir.path / "interface.dat").string();
    GLuint table[1] = {0};
    ASSERT_TRUE(resetPeakMemory());
    const long before = procStatusKb("self", "VmHWM");
    // The return value tells whether the picture was complete. Every refused case must still leave
    // a 1 x 1 texture in the table slot.
    EXPECT_EQ(render::loadRawRgbaTexture(table, path.c_str(), 0), c.complete);
    EXPECT_LT(procStatusKb("self", "VmHWM") - before, 8 * 1024);
    GLint width = 0, height = 0;
    // The size of the texture now named in table[0], read from level 0.
    glBindTexture(GL_TEXTURE_2D, table[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    glDeleteTextures(1, table);
  }
}

TEST_F(SceneGl, PickingFindsTheArrowUnderTheMouse) {
  levelfiles::MapData map;
  const std::pair<int, int> arrows[] = {{0, 0}, {3, 4}, {12, 12}, {12, 13}, {20, 7}, {24, 24}, {6, 18}};
  // The arrow of cell (x, y) is projected at world (1.5x, -1.2, 1.5y), the same place in each
  // picking test.
  for (auto [x, y] : arrows) map.at(x, y).arrow = 1;
  const render::Camera cameras[] = {{30, 0, 0}, {20, 45, 4}, {10, 120, 10}, {1, 200, 15},
                                    {30, 300, 2}};
  int tried = 0;
  for (const render::Camera& camera : cameras) {
    for (auto [x, y] : arrows) {
      double wx, wy;
      // Points the projection rejects are skipped, and so, on the next line, are points off the
      // window.
      if (!projectForPick(camera, 1.5f * x, -1.2f, 1.5f * y, wx, wy)) continue;
      if (wx < 0 || wy < 0 || wx >= kWidth || wy >= kHeight) continue;
      ++tried;
      // The projection counts y from the bottom and pickArrowCell takes a mouse y from the top: wy
      // 100 becomes 600 - 100 = 500.
      const auto hit = render::pickArrowCell(map, camera, int(std::lround(wx)), kHeight - int(std::lround(wy)));
      ASSERT_TRUE(hit.has_value()) << camera.distance << "/" << camera.angle << " cell " << x << "," << y;
      EXPECT_EQ(hit->x, x) << camera.distance << "/" << camera.angle;
      EXPECT_EQ(hit->y, y) << camera.distance << "/" << camera.angle;
    }
  }
  // Of the 35 camera and cell pairs, more than 20 must really be tried, so skipping cannot hide a
  // failure.
  EXPECT_GT(tried, 20);
}

TEST_F(SceneGl, PickingMissesCellsWithoutArrows) {
  levelfiles::MapData map;
  // Only (3, 4) has an arrow. A car cell, a wall cell and two empty cells must all give no hit.
  map.at(3, 4).arrow = 1;
  map.at(20, 20).car = 1;
  map.at(10, 10).wall = 1;
  const render::Camera camera{30, 30, 3};
  for (auto [x, y] : {std::pair{20, 20}, {10, 10}, {3, 8}, {15, 4}}) {
    double wx, wy;
    ASSERT_TRUE(projectForPick(camera, 1.5f * x, -1.2f, 1.5f * y, wx, wy));
    EXPECT_FALSE(render::pickArrowCell(map, camera, int(std::lround(wx)), kHeight - int(std::lround(wy))).has_value())
        << x << "," << y;
  }
  // Outside the grid altogether.
  EXPECT_FALSE(render::pickArrowCell(map, camera, 2, 2).has_value());
}

// Arrows at cells 8 and 9 sit at x 12 and 13.5. Whichever of the two is taken, y must be 8.
TEST_F(SceneGl, PickingInAnOverlapTakesOneOfTheTwoTargets) {
  levelfiles::MapData map;
  map.at(8, 8).arrow = 1;
  map.at(9, 8).arrow = 1;
  for (const render::Camera& camera : {render::Camera{30, 0, 0}, render::Camera{10, 90, 5},
                                       render::Camera{20, 200, 8}}) {
    double wx, wy;
    // The strip between x = 12.5 and 13 lies in both targets.
    ASSERT_TRUE(projectForPick(camera, 12.75f, -1.2f, 12.0f, wx, wy));
    const auto hit = render::pickArrowCell(map, camera, int(std::lround(wx)), kHeight - int(std::lround(wy)));
    ASSERT_TRUE(hit.has_value());
    EXPECT_TRUE((hit->x == 8 || hit->x == 9) && hit->y == 8) << hit->x << "," << hit->y;
  }
}

// On a software rasteriser the hits are computed instead of drawn in selection mode.
// Over a map of arrows with a few gaps, seen from far, near, low, high, turned, moved
// and from overhead, both give the same cell at every pixel tried, but where two
// targets tie for the nearest: overlapping squares that both fill the one-pixel region
// have the same least depth, and selection mode's choice between them turns on the last
// bit of its arithmetic.
TEST_F(SceneGl, ComputedPicksAgreeWithSelectionMode) {
  levelfiles::MapData map;
  // A cell is left without an arrow when (7x + 3y) % 5 is 0: one cell in five, spread along
  // diagonals.
  for (int x = 0; x < levelfiles::kGridSize; ++x)
    for (int y = 0; y < levelfiles::kGridSize; ++y) map.at(x, y).arrow = (x * 7 + y * 3) % 5 == 0 ? 0 : 1;
  render::Camera overview{30, 0, 0};
  overview.overview = true;
  render::Camera moved{20, 250, 6};
  moved.panX = 9, moved.panZ = -7;
  const render::Camera cameras[] = {{30, 0, 0}, {20, 45, 4}, {10, 120, 10}, {1, 200, 15}, {30, 300, 2},
                                    moved, overview};
  int compared = 0, hits = 0, ties = 0;
  uint32_t widestTie = 0;  // selection mode's rounding
  for (const render::Camera& camera : cameras) {
    // Every 29th pixel each way gives 21 x 28 = 588 samples per camera and 4116 over all seven.
    for (int my = 3; my < kHeight; my += 29) {
      for (int mx = 5; mx < kWidth; mx += 29) {
        const auto records = render::targetRecords(map, camera, mx, my);
        const auto computed = render::nearestRecord(records);
        const auto selected = render::pickArrowCellBySelection(map, camera, mx, my);
        ++compared;
        // The two ways must agree on whether anything is hit. Only which cell they name may
        // differ.
        ASSERT_EQ(computed.has_value(), selected.has_value()) << camera.distance << "/" << camera.angle << " at "
                                                              << mx << "," << my;
        if (!computed) continue;
        ++hits;
        if (computed->x == selected->x && computed->y == selected->y) continue;
        // When the cells differ, both depths are looked up among the computed records. Since other
        // - chosen is unsigned, selection mode picking a shallower record would wrap to a huge
        // value and fail the check.
        uint32_t chosen = 0, other = 0;
        bool found = false;
        for (const render::PickRecord& r : *records) {
          if (r.cell.x == computed->x && r.cell.y == computed->y) chosen = r.minDepth;
          if (r.cell.x == selected->x && r.cell.y == selected->y) other = r.minDepth, found = true;
        }
        ASSERT_TRUE(found) << "selection mode hit a square the computation missed at " << mx << "," << my;
        // Selection mode took a later record: its depth was (by a rounding) the smaller.
        EXPECT_LE(other - chosen, 256u) << camera.distance << "/" << camera.angle << " at " << mx << "," << my;
        widestTie = std::max(widestTie, other - chosen);
        ++ties;
      }
    }
  }
  // Over a third of the samples must hit something, and fewer than a quarter of the hits may be
  // ties.
  EXPECT_GT(hits, compared / 3);
  EXPECT_LT(ties, hits / 4);
  EXPECT_LE(widestTie, 256u);
  // pickArrowCell takes the computed way here.
  ASSERT_TRUE(render::softwareRasteriser());
  // On this rasteriser pickArrowCell and the computed nearest record must agree at the window's
  // centre.
  const render::Camera camera{20, 45, 4};
  EXPECT_EQ(render::pickArrowCell(map, camera, 400, 300).has_value(),
            render::nearestRecord(render::targetRecords(map, camera, 400, 300)).has_value());
}

// A click acts only once the banner is gone, turns the arrow under the mouse in the
// next frame's step, and the pick pass puts the sound listener at the eye as a frame's
// camera set-up does.
TEST_F(SceneGl, PickCellWaitsForTheBannerThenTurnsTheArrowAndMovesTheListener) {
  gameplay::World& world = game_->world;
  world.map = levelfiles::MapData{};
  levelfiles::MapCell& cell = world.map.at(12, 12);
  // An arrow turnable by the player at cell (12, 12), whose world centre is (18, -1.2, 18).
  cell.arrow = 1, cell.arrowKind = 0, cell.heading = 1;
  world.camera = render::Camera{20, 45, 4};
  double wx, wy;
  ASSERT_TRUE(projectForPick(world.camera, 18.0f, -1.2f, 18.0f, wx, wy));
  game_->input.mouseX = int(std::lround(wx));
  game_->input.mouseY = kHeight - int(std::lround(wy));
  // The listener starts at the origin, so a move to the eye shows.
  game_->audio.listenerPosition = {0, 0, 0};
  game_->screenState = shell::kPlaying;
  game_->timing.frameTimeMs = 5000;
  // One step at frameTimeMs 5000. std::exchange hands over the queued clicks and empties the
  // queue, so each click is stepped only once.
  const auto step = [&] {
    gameplay::FrameInput input;
    input.nowMs = game_->timing.frameTimeMs;
    input.clicks = std::exchange(game_->pendingClicks, {});
    gameplay::stepFrame(world, input);
  };

  // The banner lasts until 100000, after the frame's 5000, so the click is dropped: neither the
  // arrow nor the listener moves.
  world.bannerUntil = 100000;
  shell::pickCell(*game_, true);
  step();
  EXPECT_EQ(cell.heading, 1);
  EXPECT_EQ(game_->audio.listenerPosition, (std::array<float, 3>{0, 0, 0}));

  // With the banner gone, the click is queued and turns the arrow only in the step.
  world.bannerUntil = 0;
  shell::pickCell(*game_, true);
  ASSERT_EQ(game_->pendingClicks.size(), 1u);
  EXPECT_EQ(cell.heading, 1);  // the click waits for the frame
  step();
  EXPECT_EQ(cell.heading, 2);
  const auto eye = render::eyePosition(world.camera);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(game_->audio.listenerPosition[std::size_t(i)], eye[std::size_t(i)]);
  // With false, the next step turns the arrow back from heading 2 to 1.
  shell::pickCell(*game_, false);
  step();
  EXPECT_EQ(cell.heading, 1);
}

TEST_F(SceneGl, TurnableArrowsUseTheColourTextureAndFixedOnesTheGrey) {
  render::Scene& scene = game_->scene;
  FixtureObject arrow = square(40.0f);
  scene.arrowModel = parsed(modelFile({{}}, {arrow}));
  // Texture 0 is red and texture 1 grey. Kinds 0 to 9 must draw with the red one, kinds 16 to 19
  // with the grey.
  scene.arrowModel.textures = {solidTexture(220, 30, 30), solidTexture(90, 90, 90)};
  scene.arrowMesh.buildMesh(scene.arrowModel, game_->log);
  const render::Camera camera{10, 90, 6};
  for (uint8_t kind : {0, 4, 9, 16, 17, 18, 19}) {
    levelfiles::MapData map;
    map.at(12, 12).arrow = 1;
    map.at(12, 12).arrowKind = kind;
    // Where the arrow's centre lands (the camera set-up clears, so this comes first).
    glMatrixMode(GL_MODELVIEW);
    render::applyCamera(camera);
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    // The matrix the camera set-up pushed is popped again, as after the draw below.
    glPopMatrix();
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    double wx, wy, wz;
    // The arrow's centre, projected to the window pixel that is read back after drawing.
    ASSERT_TRUE(gluProject(18.0, -35.0 / 30.0, 18.05, mv, pr, vp, &wx, &wy, &wz));
    render::applyCamera(camera);
    render::drawArrows(scene, map);
    glPopMatrix();
    uint8_t px[3];
    glReadBuffer(GL_BACK);
    // One pixel at that spot is read from the back buffer, where drawing went.
    glReadPixels(int(wx), int(wy), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
    if (kind <= 9) {
      EXPECT_GT(px[0], 150) << int(kind);
      EXPECT_LT(px[1], 80) << int(kind);
    } else {
      // Grey means red near 90 with green equal to red.
      EXPECT_NEAR(px[0], 90, 25) << int(kind);
      EXPECT_EQ(px[0], px[1]) << int(kind);
    }
  }
}

TEST_F(SceneGl, ParticlesLiveFadeAndSinkAtTheirRate) {
  render::ParticleShared shared;
  render::setUpParticles(shared, nullptr, game_->log);
  // setUpParticles reports ready only when the driver offers point parameters.
  ASSERT_TRUE(shared.ready) << "the driver lacks point parameters";
  auto burst = std::make_unique<render::ParticleSystem>();
  // The first of three particles is given no velocity and a fade of 0.005, so only its sinking and
  // ageing are measured.
  burst->initBurst(20, 5, 20, 10, 3);
  render::Particle& p = burst->particles[0];
  p.fade = 0.005f;
  p.vx = p.vy = p.vz = 0;
  // With the option off nothing moves.
  for (int i = 0; i < 10; ++i) burst->drawParticles(shared, false, 50.0);
  EXPECT_FLOAT_EQ(p.y, 5.0f);
  EXPECT_FLOAT_EQ(p.life, 1.0f);
  int frames = 0;
  while (p.alive && frames < 1000) {
    const float before = p.y;
    burst->drawParticles(shared, true, 50.0);
    // At 50 frames a second it sinks 0.007 each frame.
    ASSERT_NEAR(before - p.y, 0.007f, 1e-5);
    ++frames;
  }
  // 201 frames: one more than the 1 / 0.005 = 200 the fade takes to use up a life of 1.
  EXPECT_EQ(frames, 201);  // about 4 s at 50 frames per second
  // Twice the frame rate: half the step.
  burst->initBurst(0, 0, 0, 10, 1);
  burst->particles[0].vy = 0;
  // At 100 frames a second the same sinking takes half a step: 0.0035.
  burst->drawParticles(shared, true, 100.0);
  EXPECT_NEAR(burst->particles[0].y, -0.0035f, 1e-6);
}

TEST_F(SceneGl, FountainStopsEmittingWhenTheMouseLeaves) {
  render::ParticleShared shared;
  render::setUpParticles(shared, nullptr, game_->log);
  ASSERT_TRUE(shared.ready);
  auto fountain = std::make_unique<render::ParticleSystem>();
  // The fountain starts parked at (5000, 5000), then its emitter moves to (700, 747).
  fountain->initFountain(5000, 5000, 0, 10, 300);
  fountain->setEmitter(700, 747, 0);
  fountain->continuous = true;
  for (int i = 0; i < 200; ++i) fountain->drawParticles(shared, true, 50.0);
  int nearEmitter = 0;
  // After 200 frames, more than 250 of the 300 particles are within 200 of x 700, so they were
  // emitted again at the new place.
  for (int i = 0; i < 300; ++i)
    nearEmitter += std::abs(fountain->particles[std::size_t(i)].x - 700) < 200;
  EXPECT_GT(nearEmitter, 250);  // re-emitted at the new place
  // With continuous off, no life may rise, and all particles must die within 100 frames.
  fountain->continuous = false;
  int frames = 0;
  while (fountain->anyAlive() && frames < 1000) {
    std::vector<float> life(300);
    for (int i = 0; i < 300; ++i) life[std::size_t(i)] = fountain->particles[std::size_t(i)].life;
    fountain->drawParticles(shared, true, 50.0);
    for (int i = 0; i < 300; ++i) {
      // Only a re-emission raises a particle's life; none happens once the fountain is off.
      ASSERT_LE(fountain->particles[std::size_t(i)].life, life[std::size_t(i)]) << i;
    }
    ++frames;
  }
  EXPECT_LT(frames, 100);
  EXPECT_FALSE(fountain->anyAlive());
}

// The HUD fountain is parked off the screen until a camera button is hovered; skipping
// its drawing there must leave its flight exactly as drawing it would.
TEST_F(SceneGl, FountainOffTheScreenFliesAsIfDrawn) {
  render::ParticleShared shared;
  render::setUpParticles(shared, nullptr, game_->log);
  ASSERT_TRUE(shared.ready);
  auto drawn = std::make_unique<render::ParticleSystem>();
  drawn->initFountain(5000, 5000, 0, 10, 300);
  drawn->continuous = true;
  // The copy starts with the same particles as the drawn fountain.
  auto skipped = std::make_unique<render::ParticleSystem>(*drawn);
  const auto sameFlight = [&](int frame) {
    for (int i = 0; i < 300; ++i) {
      const render::Particle& a = drawn->particles[std::size_t(i)];
      const render::Particle& b = skipped->particles[std::size_t(i)];
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.life == b.life && a.alive == b.alive) << frame << " " << i;
    }
  };
  // Parked, then over a button, then parked again while the particles fly off.
  const struct { float x, y; int frames; } stays[] = {{5000, 5000, 60}, {700, 747, 120}, {5000, 5000, 120}};
  int frame = 0;
  for (const auto& stay : stays) {
    drawn->setEmitter(stay.x, stay.y, 0);
    skipped->setEmitter(stay.x, stay.y, 0);
    for (int i = 0; i < stay.frames; ++i, ++frame) {
      // The same seed goes before each of the two calls, so both see the same random numbers in a
      // frame. The screen passed is 1024 x 768, and (5000, 5000) lies outside it.
      std::srand(unsigned(frame));
      drawn->drawParticles(shared, true, 50.0);
      std::srand(unsigned(frame));
      skipped->drawParticlesOnScreen(shared, true, 50.0, 0, 0, 1024, 768);
      sameFlight(frame);
      // An ASSERT inside sameFlight returns only from the lambda, so the test stops here at the
      // first mismatch.
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(SceneGl, EffectsListDropsSystemsWhoseParticlesAreAllDead) {
  render::ParticleShared shared;
  render::setUpParticles(shared, nullptr, game_->log);
  render::EffectsList effects;
  // A burst and a hit spray of 500 particles each.
  effects.add().initBurst(20, 5, 20, 10, 500);
  effects.add().initHitSpray(3, 0.35f, 4, 1, 0, 6, 500);
  effects.drawAll(shared, false, 50.0);  // option off: kept, unmoved
  EXPECT_EQ(effects.size(), 2u);
  int frames = 0;
  while (effects.size() > 0 && frames < 1000) effects.drawAll(shared, true, 50.0), ++frames;
  // Each system is dropped once all its particles are dead. That must take more than 30 frames, so
  // nothing was dropped while still alive.
  EXPECT_EQ(effects.size(), 0u);
  EXPECT_GT(frames, 30);
}
