/*
 * Builds the inputs for the scene tests and drives the game's window with them. Little-endian byte
 * writers produce model and bitmap files, and square and amplifyingModelFile fill FixtureObjects
 * that modelFile serialises. The GL helpers rebuild the picking projection to find where a cell's
 * arrow shows, and clickArrowOnScreen sends mouse messages there through the window procedure.
 * These helpers need the GL context and loaded game that openGameWindow sets up. loadFixtureMap
 * passes a text map through the editor's packing and the game's loader.
 */
#include "scene_fixtures.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "editor/map_io.h"
#include "editor/text_map.h"
#include "levelfiles/map_file.h"
#include "platform/platform.h"
#include "render/gl_guards.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/resources.h"

namespace scene_test {

namespace {

// Writes the least significant byte first, unlike the PNG writer.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putI32(std::vector<uint8_t>& out, int32_t v) { put32(out, uint32_t(v)); }
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// Copies the float's bit pattern unchanged, and memcpy avoids reading it through another pointer
// type.
void putF(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(out, v);
}

}  // namespace

std::vector<uint8_t> modelFile(const std::vector<FixtureMaterial>& materials,
                               const std::vector<FixtureObject>& objects) {
  std::vector<uint8_t> out(25, 'h');
  putI32(out, int32_t(materials.size()));
  for (const FixtureMaterial& m : materials) {
    // Each material is 260 zero bytes, its colour as three floats, the value 77 and 16 zero bytes.
    out.insert(out.end(), 260, 0);
    putF(out, m.r);
    putF(out, m.g);
    putF(out, m.b);
    putI32(out, 77);
    out.insert(out.end(), 16, 0);
  }
  putI32(out, int32_t(objects.size()));
  for (const FixtureObject& o : objects) {
    // Each object header is 64 zero bytes, the four counts, the textured and animated flags, a
    // 16-bit frame count and 16 bytes of 0xEE.
    out.insert(out.end(), 64, 0);
    putI32(out, o.vertexCount);
    putI32(out, o.faceCount);
    putI32(out, o.texCoordCount);
    putI32(out, o.materialIndex);
    out.push_back(o.textured);
    out.push_back(o.animated);
    put16(out, uint16_t(o.frameCount));
    out.insert(out.end(), 16, 0xEE);
    // Only an animated object with more than one frame writes its later frames.
    // amplifyingModelFile's first object has animated 0, so one frame of data follows a header
    // that still gives its frame count.
    const int frames = (o.animated && o.frameCount > 1) ? o.frameCount : 1;
    auto positions = [&](int from, int to) {
      for (int n = from; n < to; ++n)
        for (int i = 0; i < o.vertexCount; ++i) {
          // The items of frame n start at n times the per-frame count in the flat vectors.
          const render::Vec3f& p = o.positions[std::size_t(n * o.vertexCount + i)];
          putF(out, p.x), putF(out, p.y), putF(out, p.z);
        }
    };
    auto coords = [&](int from, int to) {
      for (int n = from; n < to; ++n)
        for (int i = 0; i < o.texCoordCount; ++i) {
          const render::Vec2f& t = o.texCoords[std::size_t(n * o.texCoordCount + i)];
          putF(out, t.u), putF(out, t.v);
        }
    };
    auto faces = [&](int from, int to) {
      for (int n = from; n < to; ++n)
        for (int i = 0; i < o.faceCount; ++i) {
          const render::ModelFace& f = o.faces[std::size_t(n * o.faceCount + i)];
          // A face is three 16-bit corner indices, a 16-bit zero, then its texture-coordinate
          // indices as 32-bit values.
          for (uint16_t v : f.vertex) put16(out, v);
          put16(out, 0);
          for (int32_t t : f.texCoord) putI32(out, t);
        }
    };
    // Frame 0 comes first as its positions, coordinates and faces. The later frames then follow as
    // all their positions, then all coordinates, then all faces.
    positions(0, 1), coords(0, 1), faces(0, 1);
    positions(1, frames), coords(1, frames), faces(1, frames);
  }
  return out;
}

FixtureObject square(float half, int frames, float lift, uint8_t textured, float z) {
  FixtureObject o;
  o.vertexCount = 4;
  o.faceCount = 2;
  o.texCoordCount = 4;
  o.textured = textured;
  o.animated = frames > 1;
  o.frameCount = int16_t(frames);
  for (int n = 0; n < frames; ++n) {
    // With z 0 and lift 0.5, frames 0, 1 and 2 sit at z 0, -0.5 and -1.
    const float dz = z - lift * n;
    o.positions.insert(o.positions.end(), {{-half, -half, dz}, {half, -half, dz},
                                           {half, half, dz}, {-half, half, dz}});
    o.texCoords.insert(o.texCoords.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Both windings, so the square shows whichever face the scene culls.
    o.faces.push_back({{0, 1, 2}, {0, 1, 2}});
    o.faces.push_back({{0, 2, 3}, {0, 2, 3}});
    o.faces.push_back({{0, 2, 1}, {0, 2, 1}});
    o.faces.push_back({{0, 3, 2}, {0, 3, 2}});
  }
  // Each frame has four faces, the two triangles in each winding, so this replaces the 2 set
  // above.
  o.faceCount = 4;
  return o;
}

std::vector<uint8_t> amplifyingModelFile(int16_t frames, int faces) {
  FixtureObject first;
  first.vertexCount = 1, first.textured = 0, first.frameCount = frames;
  first.positions = {{0, 0, 0}};
  FixtureObject second;
  second.vertexCount = 1, second.faceCount = faces, second.textured = 0;
  second.positions = {{1, 1, 1}};
  second.faces.assign(std::size_t(faces), render::ModelFace{});
  return modelFile({}, {first, second});
}

TempDir::TempDir() {
  std::random_device rd;
  // Two random numbers in the name make a clash between concurrent runs unlikely.
  path = std::filesystem::temp_directory_path() /
         ("scene_test_" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when the removal fails.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> solidBitmap(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // Bitmap rows are padded to a multiple of four bytes, so width 5 takes 15 bytes, padded to 16.
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t dataSize = uint32_t(stride * height);
  std::vector<uint8_t> out;
  out.push_back('B'), out.push_back('M');
  // The file size is the 54-byte header (a 14-byte file header plus a 40-byte info header) plus
  // the pixels, which start at offset 54.
  put32(out, 54 + dataSize);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  putI32(out, width);
  putI32(out, height);
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);
  put32(out, dataSize);
  put32(out, 2835), put32(out, 2835), put32(out, 0), put32(out, 0);
  for (int y = 0; y < height; ++y) {
    // Pixels go blue, green, red. With one colour, the row order does not matter.
    for (int x = 0; x < width; ++x) out.push_back(b), out.push_back(g), out.push_back(r);
    for (int p = width * 3; p < stride; ++p) out.push_back(0);
  }
  return out;
}

bool projectForPick(const render::Camera& camera, float x, float y, float z, double& winX, double& winY) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble projection[16], modelview[16];
  glMatrixMode(GL_PROJECTION);
  {
    render::MatrixGuard saved;
    glLoadIdentity();
    // A 45-degree perspective from 0.1 to 300 at the viewport's aspect. The guard restores the
    // matrix afterwards.
    gluPerspective(45.0, double(viewport[2]) / viewport[3], 0.1, 300.0);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
  }
  glMatrixMode(GL_MODELVIEW);
  {
    render::MatrixGuard saved;
    render::applyCamera(camera);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  }
  double winZ;
  // A depth outside 0 to 1 lies before the near plane or beyond the far plane, so the point counts
  // as out of view.
  return gluProject(x, y, z, modelview, projection, viewport, &winX, &winY, &winZ) == GL_TRUE && winZ > 0 &&
         winZ < 1;
}

bool openGameWindow(shell::Game& game, const char* title, int width, int height) {
  // initGl needs the context that create makes. The resources and the fountain follow in the
  // game's start order.
  if (!game.window.create(title, width, height, false)) return false;
  shell::initGl(game, width, height);
  if (!shell::loadResources(game)) return false;
  shell::createHoverFountain(game);
  game.options.width = static_cast<uint16_t>(width);
  game.options.height = static_cast<uint16_t>(height);
  return true;
}

bool clickArrowOnScreen(shell::Game& game, int cellX, int cellY, int windowHeight) {
  double wx = 0, wy = 0;
  // The arrow of a cell is taken at 1.5 world units per cell and at height -1.2.
  if (!projectForPick(game.world.camera, 1.5f * cellX, -1.2f, 1.5f * cellY, wx, wy)) return false;
  platform::Message m;
  m.x = int(std::lround(wx));
  // Window y counts up from the bottom and messages count down from the top, so in a 240-high
  // window a wy of 40 becomes 200.
  m.y = windowHeight - int(std::lround(wy));
  for (auto kind : {platform::Message::Kind::MouseMove, platform::Message::Kind::LeftDown,
                    platform::Message::Kind::LeftUp}) {
    m.kind = kind;
    shell::windowProcedure(game, m);
  }
  return true;
}

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot start gives an empty string, the same as one that prints nothing.
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

bool loadFixtureMap(const std::string& name, levelfiles::MapData& map, std::string& error) {
  // A missing file reads as empty text, and parseTextMap then decides the error.
  std::ifstream in(std::string(KORVANA_SCENE_FIXTURES) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  editor::EditorGrid grid;
  editor::MapSettings settings;
  if (!editor::parseTextMap(text.str(), grid, settings, error)) return false;
  std::vector<uint8_t> packed;
  // The map is packed as a saved map file is, so loadLevelMapFromMemory runs the game's own load
  // path on it.
  if (levelfiles::deflateMemory(editor::mapContent(grid, settings), packed, 9) != 0) {
    error = "the map would not pack";
    return false;
  }
  if (!levelfiles::loadLevelMapFromMemory(packed, map)) {
    error = "the packed map would not load";
    return false;
  }
  return true;
}

}  // namespace scene_test
