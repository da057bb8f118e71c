#pragma once
// What the generator produces: files for the game folder and pictures to look at.
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace content {

struct GeneratedFile {
  std::string path;  // relative to the game folder, forward slashes
  std::vector<uint8_t> bytes;
};

struct SheetPicture {
  std::string label;
  Image image;
};

struct Bundle {
  std::vector<GeneratedFile> files;
  std::vector<SheetPicture> sheet;

  void add(std::string path, std::vector<uint8_t> bytes) {
    files.push_back({std::move(path), std::move(bytes)});
  }
  void show(std::string label, Image image) { sheet.push_back({std::move(label), std::move(image)}); }
  const GeneratedFile* find(const std::string& path) const {
    for (const auto& f : files)
      if (f.path == path) return &f;
    return nullptr;
  }
};

// Each maker appends its files. They throw std::runtime_error when a source is unusable.
void makePictures(Bundle& out);
void makeFonts(Bundle& out);
void makeModels(Bundle& out);
void makeHeightField(Bundle& out);
void makeSounds(Bundle& out);
void makeMusic(Bundle& out);
// Compiles content/levels: the campaign archive and the sample maps.
void makeLevels(Bundle& out, const std::string& levelsDir);

// The arrow's outline in plan view, x and y in -1..1, pointing towards -y; the arrow
// texture and the arrow model share it.
std::vector<std::pair<float, float>> arrowPlan();

// The 256 x 256 program icon for desktop menus (not part of the game folder).
Image appIcon();

// One PNG page showing every picture of the bundle with its label.
Image contactSheet(const Bundle& bundle);

}  // namespace content
