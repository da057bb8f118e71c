#pragma once
// The brush palette: the cell pictures of every brush as buttons, grouped as floor and
// wall, cars, turning arrows and fixed arrows, each with a tooltip in words.
#include <QWidget>
#include <array>
#include <functional>

#include "editor/app/cell_pictures.h"

class QToolButton;

namespace editor {

class PaletteView : public QWidget {
 public:
  // `picked` is called when the user presses a brush's button.
  PaletteView(QWidget* parent, const CellPictures& pictures, std::function<void(int code)> picked);

  // Marks the brush in use (no call of `picked`).
  void setCurrent(int code);
  QToolButton* button(int code) const { return buttons_[code]; }

  static constexpr int kButtonPixels = 30;
  static constexpr int kPerRow = 5;
  static constexpr int kTitlePixels = 15;
  // The size the groups need.
  static QSize neededSize();

 private:
  std::array<QToolButton*, kBrushCount> buttons_{};
  std::function<void(int)> picked_;
};

}  // namespace editor
