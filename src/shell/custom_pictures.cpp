#include "shell/custom_pictures.h"

#include <set>

#include "render/flat_canvas.h"
#include "render/flat_picture.h"
#include "render/font.h"
#include "shell/game.h"
#include "shell/level_lists.h"
#include "shell/map_picture.h"

namespace shell {
namespace {

uint32_t upload(const MapPicture& picture) {
  return render::uploadPictureTexture(picture.width, picture.height, picture.rgba.data());
}

// A new list: no textures yet, and the cache keeps the pictures of the listed maps only
// (a changed or removed map's picture goes).
void openPictures(Game& game, CustomPictures& pictures) {
  releaseCustomPictures(pictures);
  pictures.made = true;
  std::set<std::string> listed;
  for (const menu::ListItem& item : game.menu.customList.items) {
    pictures.items.push_back(item.text);
    if (auto name = mapPictureNameOf(customMapPath(game.catalogue, item.text))) listed.insert(std::move(*name));
  }
  pictures.textures.assign(pictures.items.size(), 0);
  pictures.versions.assign(pictures.items.size(), 0);
  pictures.looked.assign(pictures.items.size(), 0);
  const size_t removed = pruneMapPictures(kMapPictureFolder, listed);
  game.log.logLine("map pictures: %zu maps listed, %zu old pictures removed", pictures.items.size(), removed);
}

uint32_t pictureOfRow(Game& game, CustomPictures& pictures, size_t row) {
  if (row >= pictures.items.size()) return 0;
  if (!pictures.looked[row]) {
    pictures.looked[row] = 1;
    const MapPictureLookup found =
        lookUpMapPicture(customMapPath(game.catalogue, pictures.items[row]), kMapPictureFolder);
    // The pixels go out of scope with `found`: only the texture stays.
    if (found.picture) {
      static uint64_t uploads = 0;
      pictures.textures[row] = upload(*found.picture);
      pictures.versions[row] = ++uploads;
    }
  }
  return pictures.textures[row];
}

bool sameRows(const CustomPictures& pictures, const menu::ListBox& list) {
  if (pictures.items.size() != list.items.size()) return false;
  for (size_t i = 0; i < list.items.size(); ++i)
    if (pictures.items[i] != list.items[i].text) return false;
  return true;
}

}  // namespace

void releaseCustomPictures(CustomPictures& pictures) {
  for (uint32_t& texture : pictures.textures) {
    render::deletePictureTexture(texture);
  }
  pictures.textures.clear();
  pictures.versions.clear();
  pictures.looked.clear();
  pictures.items.clear();
  pictures.made = false;
}

void drawCustomPictures(Game& game) {
  CustomPictures& pictures = game.customPictures;
  const menu::ListBox& list = game.menu.customList;
  if (!pictures.made || !sameRows(pictures, list)) openPictures(game, pictures);

  const float s = list.scale;
  const float visible = list.visibleRows();
  const size_t n = pictures.items.size();
  const int selected = list.selected;
  const uint32_t previewTexture = selected >= 0 ? pictureOfRow(game, pictures, size_t(selected)) : 0;
  for (size_t i = list.firstVisible; i < n && float(i - list.firstVisible) < visible; ++i) {
    const uint32_t texture = pictureOfRow(game, pictures, i);
    if (texture == 0) continue;
    const float top = list.y + 16.0f * float(i - list.firstVisible) * s;
    render::drawFlatPicture(texture, pictures.versions[i], kRowPictureX, top, kRowPictureX + kRowPictureSide,
                            top + kRowPictureSide);
  }
  if (previewTexture == 0) return;
  render::drawFlatPicture(previewTexture, pictures.versions[size_t(selected)], kPreviewX, kPreviewY,
                          kPreviewX + kMapPictureSide, kPreviewY + kMapPictureSide);
  {
    const render::FlatCanvas canvas;
    canvas.grey(0.5f);
    const float x0 = kPreviewX - 1.0f, y0 = kPreviewY - 1.0f;
    const float x1 = kPreviewX + kMapPictureSide + 1.0f, y1 = kPreviewY + kMapPictureSide + 1.0f;
    canvas.lineLoop({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
  }
  // The file behind the title, under the picture (characters 8 pixels wide at this scale).
  if (game.menu.listFont.font != nullptr) {
    const std::string name = menu::ellipsize(list.items[size_t(selected)].text, kMapPictureSide / 8 + 1);
    render::printText(*game.menu.listFont.font, kPreviewX, kPreviewY + kMapPictureSide + 8, name, 0, 0.8f, true);
  }
}

}  // namespace shell
