/*
 * Lays out a fixed-size widget of brush buttons, one titled block per brush group with rows of
 * kPerRow buttons under it. neededSize and the constructor walk the same groups with the same row
 * arithmetic, so the fixed size matches where the buttons land. Pressing a button checks it
 * through setCurrent and then calls the picked callback; setCurrent alone only moves the check
 * mark.
 */
#include "editor/app/palette_view.h"

#include <QLabel>
#include <QToolButton>

#include "editor/brush_palette.h"

namespace editor {

QSize PaletteView::neededSize() {
  int height = 0;
  for (const BrushGroupInfo& g : brushGroups())
    height += kTitlePixels + int((g.codes.size() + kPerRow - 1) / kPerRow) * kButtonPixels;
  return {kPerRow * kButtonPixels, height};
}

PaletteView::PaletteView(QWidget* parent, const CellPictures& pictures, std::function<void(int)> picked)
    : QWidget(parent), picked_(std::move(picked)) {
  setObjectName("palette");
  int top = 0;
  for (const BrushGroupInfo& g : brushGroups()) {
    auto* title = new QLabel(g.title, this);
    title->setGeometry(0, top, kPerRow * kButtonPixels, kTitlePixels);
    top += kTitlePixels;
    for (size_t i = 0; i < g.codes.size(); ++i) {
      const int code = g.codes[i];
      auto* b = new QToolButton(this);
      b->setObjectName(QString("brush%1").arg(code));
      b->setCheckable(true);
      b->setAutoRaise(true);
      b->setIcon(QIcon(QPixmap::fromImage(pictures[code])));
      b->setIconSize(QSize(kCellPixels - 4, kCellPixels - 4));
      b->setToolTip(QString::fromStdString(brushTooltip(uint8_t(code))));
      b->setAccessibleName(QString::fromStdString(brushName(uint8_t(code))));
      b->setFocusPolicy(Qt::NoFocus);
      // The ninth turning arrow (i = 8) goes to column 3 of the group's second row.
      b->setGeometry(int(i % kPerRow) * kButtonPixels, top + int(i / kPerRow) * kButtonPixels, kButtonPixels,
                     kButtonPixels);
      connect(b, &QToolButton::clicked, this, [this, code] {
        setCurrent(code);
        if (picked_) picked_(code);
      });
      buttons_[code] = b;
    }
    top += int((g.codes.size() + kPerRow - 1) / kPerRow) * kButtonPixels;
  }
  setFixedSize(neededSize());
}

void PaletteView::setCurrent(int code) {
  // The buttons are checked by hand, so every other button is unchecked here; a code with no
  // button leaves none checked.
  for (int c = 0; c < kBrushCount; ++c)
    if (buttons_[c]) buttons_[c]->setChecked(c == code);
}

}  // namespace editor
