#include "shell/custom_pictures.h"

#include <algorithm>
#include <set>

#include "render/flat_canvas.h"
#include "render/flat_picture.h"
#include "render/font.h"
#include "render/overlay_draw.h"
#include "shell/game.h"
#include "shell/level_lists.h"
#include "shell/map_picture.h"
#include "shell/overlay_parts.h"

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

// What the bitmap font can show: one '?' for each character beyond ASCII, a blank for
// each control character (a line break in a hint too).
std::string plainText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) out += ' ';
    else if (byte < 0x80) out += c;
    else if (byte >= 0xC0) out += '?';  // a character's first byte; the bytes after it add nothing
  }
  return out;
}

// Adds text's lines, at most limit of them; a cut ends in "...".
void addLines(std::vector<CaptionLine>& out, CaptionLine::Kind kind, const std::string& text, size_t columns,
              size_t limit) {
  const std::vector<std::string> lines = wrapText(plainText(text), columns);
  for (size_t i = 0; i < lines.size() && i < limit; ++i) out.push_back({kind, lines[i]});
  if (lines.size() <= limit || limit == 0) return;
  // The dots after the last whole word that leaves room for them, else after the letters that do.
  std::string& last = out.back().text;
  if (last.size() + 3 > columns) {
    const size_t room = columns > 3 ? columns - 3 : 0;
    const size_t space = last.rfind(' ', room);
    last.resize(space != std::string::npos && space > 0 ? space : room);
  }
  last += "...";
}

// The caption of the selected row, read from its file the first time it is selected.
const std::vector<CaptionLine>& captionOfRow(Game& game, CustomPictures& pictures, size_t row) {
  if (pictures.captionRow != static_cast<int>(row)) {
    pictures.captionRow = static_cast<int>(row);
    const std::string& item = pictures.items[row];
    const auto meta = levelfiles::readMapMetaFile(customMapPath(game.catalogue, item));
    pictures.caption = previewCaption(meta.value_or(levelfiles::MapMeta{}), item, kCaptionColumns, kCaptionRows);
  }
  return pictures.caption;
}

void drawCaption(const render::BitmapFont& font, const std::vector<CaptionLine>& caption) {
  if (caption.empty()) return;
  // The hint a little apart from the title and the author above it.
  const auto lineY = [&caption](size_t i) {
    const bool hint = caption[i].kind == CaptionLine::Kind::Hint;
    return kCaptionTop + kCaptionLineStep * static_cast<int>(i) + (hint ? 6 : 0);
  };
  // On a panel of its own: the wall and the watchtower behind would blur the letters.
  render::drawPanel(kPreviewX - 8, kCaptionTop - 8, kPreviewX + kMapPictureSide + 8, lineY(caption.size() - 1) + 22);
  for (size_t i = 0; i < caption.size(); ++i) {
    const CaptionLine& line = caption[i];
    // The title brighter (printed twice, as the menus' labels are), the author as plain text.
    const int times = line.kind == CaptionLine::Kind::Title ? 2 : 1;
    for (int t = 0; t < times; ++t) render::printText(font, kPreviewX, lineY(i), line.text, 0, 1.0f, true);
  }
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
  pictures.captionRow = -1;
  pictures.caption.clear();
}

std::vector<CaptionLine> previewCaption(const levelfiles::MapMeta& meta, const std::string& fileName,
                                        size_t columns, size_t rows) {
  std::vector<CaptionLine> out;
  if (columns == 0 || rows == 0) return out;
  const bool titled = plainText(meta.title).find_first_not_of(' ') != std::string::npos;
  addLines(out, CaptionLine::Kind::Title, titled ? meta.title : fileName, columns, std::min<size_t>(2, rows));
  if (!meta.author.empty())
    addLines(out, CaptionLine::Kind::Author, "by " + meta.author, columns, std::min<size_t>(2, rows - out.size()));
  if (out.size() < rows) addLines(out, CaptionLine::Kind::Hint, meta.hint, columns, rows - out.size());
  return out;
}

void drawCustomPictures(Game& game) {
  CustomPictures& pictures = game.customPictures;
  const menu::ListBox& list = game.menu.customList;
  if (!pictures.made || !sameRows(pictures, list)) openPictures(game, pictures);

  const float s = list.scale;
  const float visible = list.visibleRows();
  const size_t n = pictures.items.size();
  const int selected = list.selected;
  const uint32_t previewTexture = selected >= 0 && size_t(selected) < n ? pictureOfRow(game, pictures, size_t(selected)) : 0;
  {
    // The pictures' own column, framed as the list beside it is.
    const render::FlatCanvas canvas;
    canvas.grey(0.5f);
    const float x0 = kRowColumnLeft, x1 = kRowColumnRight;
    const float y0 = list.y, y1 = float(list.y + list.height);
    canvas.lineLoop({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
  }
  for (size_t i = list.firstVisible; i < n && float(i - list.firstVisible) < visible; ++i) {
    const uint32_t texture = pictureOfRow(game, pictures, i);
    if (texture == 0) continue;
    const float top = list.y + 16.0f * float(i - list.firstVisible) * s;
    render::drawFlatPicture(texture, pictures.versions[i], kRowPictureX, top, kRowPictureX + kRowPictureSide,
                            top + kRowPictureSide);
  }
  if (selected < 0 || size_t(selected) >= n) return;
  if (previewTexture != 0) {
    render::drawFlatPicture(previewTexture, pictures.versions[size_t(selected)], kPreviewX, kPreviewY,
                            kPreviewX + kMapPictureSide, kPreviewY + kMapPictureSide);
    const render::FlatCanvas canvas;
    canvas.grey(0.5f);
    const float x0 = kPreviewX - 1.0f, y0 = kPreviewY - 1.0f;
    const float x1 = kPreviewX + kMapPictureSide + 1.0f, y1 = kPreviewY + kMapPictureSide + 1.0f;
    canvas.lineLoop({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
  }
  if (game.menu.listFont.font != nullptr)
    drawCaption(*game.menu.listFont.font, captionOfRow(game, pictures, size_t(selected)));
}

}  // namespace shell
