#pragma once
// The 28 x 28 pictures of the 22 brush codes, drawn at start-up.
#include <QImage>
#include <array>

#include "editor/brushes.h"
#include "editor/editor_grid.h"

namespace editor {

using CellPictures = std::array<QImage, kPictureCount>;

CellPictures drawCellPictures();

}  // namespace editor
