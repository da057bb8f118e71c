#pragma once
// Model files and GL helpers shared by the scene tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/camera.h"
#include "render/model.h"

namespace levelfiles {
struct MapData;
}
namespace shell {
struct Game;
}

namespace scene_test {

struct FixtureObject {
  std::vector<render::Vec3f> positions;  // all frames stored in the file, frame after frame
  std::vector<render::Vec2f> texCoords;
  std::vector<render::ModelFace> faces;
  int32_t vertexCount = 0, faceCount = 0, texCoordCount = 0, materialIndex = 0;
  uint8_t textured = 1, animated = 0;
  int16_t frameCount = 1;
};

struct FixtureMaterial {
  float r = 1, g = 1, b = 1;
};

// The bytes of a model file holding the materials and objects as given.
std::vector<uint8_t> modelFile(const std::vector<FixtureMaterial>& materials,
                               const std::vector<FixtureObject>& objects);

// A flat textured square in the model's x/y plane (drawn lying down after the scene's
// 90 degree turn), from -half to +half, with frames copies moved up by 'lift' per frame.
FixtureObject square(float half, int frames = 1, float lift = 0.0f, uint8_t textured = 1,
                     float z = 0.0f);

// A small file whose mesh is huge: a static first object of one corner and `frames`
// frames, then an object of one corner and `faces` faces. The mesh repeats every corner
// in every frame of the first object (frames x 3 x faces x 20 bytes).
std::vector<uint8_t> amplifyingModelFile(int16_t frames, int faces);

// A fresh temporary folder, removed by the destructor.
struct TempDir {
  TempDir();
  ~TempDir();
  std::filesystem::path path;
};

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Window position (y up from the bottom) of a world point under the camera and the
// picking projection of the current viewport; false when it is not in view.
bool projectForPick(const render::Camera& camera, float x, float y, float z, double& winX, double& winY);

// A text map of tests/scene/fixtures (name as "great_escape.txt") loaded as the game
// loads a map file, which turns every arrow once; false with the reason in error.
bool loadFixtureMap(const std::string& name, levelfiles::MapData& map, std::string& error);

// The game's window of that size with its GL set up and the resources of the game folder
// (the working folder) loaded, as the game starts; false when something is missing.
bool openGameWindow(shell::Game& game, const char* title, int width, int height);

// A press and release of the left button, through the window procedure, where the
// arrow of cell (x, y) shows in the game's window; false when it is not in view.
bool clickArrowOnScreen(shell::Game& game, int cellX, int cellY, int windowHeight);

// What a shell command writes on its standard output.
std::string runCommand(const std::string& command);

// A 24-bit bitmap file of one colour.
std::vector<uint8_t> solidBitmap(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace scene_test
