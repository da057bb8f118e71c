#pragma once
// The custom list's map pictures on screen: a small one left of every visible row and
// the selected map's at full size right of the list. A row's texture is made the first
// time the row shows (from the cache in the player's folder, see map_picture.h), so a long
// list costs only what was looked at, and all are freed when the list closes; no pixels
// are kept once uploaded.
#include <cstddef>
#include <string>
#include <vector>

#include "levelfiles/map_meta.h"
#include "shell/custom_pictures_state.h"

namespace shell {

struct Game;

// The custom game screen's pictures, each made on the first frame that shows its row. They
// are drawn with the screen's widgets, so the menu layer keeps them while they stay.
void drawCustomPictures(Game& game);
// Frees the textures and forgets the rows; a frame outside the custom list calls it.
void releaseCustomPictures(CustomPictures& pictures);

// The caption under the preview: the map's title (else its file name), "by" its author,
// then its hint, each wrapped at spaces to lines of columns characters; the title and
// the author take two lines at most. Never more than rows lines: a part cut short ends
// in "...". Text outside plain ASCII shows as '?', one for each character.
std::vector<CaptionLine> previewCaption(const levelfiles::MapMeta& meta, const std::string& fileName,
                                        size_t columns, size_t rows);

}  // namespace shell
