#include "editor/app/grid_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "editor/app/editor_window.h"

namespace editor {

namespace {

using levelfiles::kGridSize;

QRect cellPixels(int index) {
  const int x = index / kGridSize, y = index % kGridSize;
  return {kGridOrigin + kCellPixels * x, kGridOrigin + kCellPixels * y, kCellPixels, kCellPixels};
}

}  // namespace

GridArea::GridArea(EditorWindow* window) : QWidget(window), window_(window) {
  // Moves without a button only feed the status line; they paint nothing.
  setMouseTracking(true);
  // A click on the grid takes the keyboard from a text field: the brush keys act again.
  setFocusPolicy(Qt::ClickFocus);
}

void GridArea::updateCell(int index) { update(cellPixels(index)); }

void GridArea::setHighlight(int index) {
  if (highlight_ == index) return;
  if (highlight_ >= 0) update(cellPixels(highlight_).adjusted(-3, -3, 3, 3));
  highlight_ = index;
  if (highlight_ >= 0) update(cellPixels(highlight_).adjusted(-3, -3, 3, 3));
}

QRect GridArea::rectanglePixels() const {
  if (anchor_ < 0 || corner_ < 0) return {};
  return cellPixels(anchor_).united(cellPixels(corner_));
}

void GridArea::updateRectangle() { update(rectanglePixels().adjusted(-2, -2, 2, 2)); }

void GridArea::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect dirty = event->rect();
  for (int index = 0; index < levelfiles::kCellCount; ++index) {
    const QRect cell = cellPixels(index);
    if (!dirty.intersects(cell)) continue;
    const uint8_t code = window_->grid_.codes[index];
    if (code < kPictureCount) p.drawImage(cell.topLeft(), window_->pictures_[code]);
  }
  if (rectangleDrag_ && anchor_ >= 0) {
    p.setPen(QPen(rectangleErases_ ? QColor(230, 60, 60) : QColor(255, 220, 0), 2, Qt::DashLine));
    p.drawRect(rectanglePixels().adjusted(1, 1, -1, -1));
  }
  const QRect& selected = window_->selection_;
  if (!selected.isEmpty()) {
    p.setPen(QPen(QColor(40, 220, 255), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cellPixels(levelfiles::cellIndex(selected.left(), selected.top()))
                   .united(cellPixels(levelfiles::cellIndex(selected.right(), selected.bottom())))
                   .adjusted(1, 1, -1, -1));
  }
  if (highlight_ >= 0) {
    p.setPen(QPen(QColor(255, 40, 200), 3));
    p.drawRect(cellPixels(highlight_).adjusted(-1, -1, 1, 1));
  }
}

void GridArea::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButton button = event->button();
  const QPoint pos = event->position().toPoint();
  setFocus(Qt::MouseFocusReason);
  if (button != Qt::LeftButton && button != Qt::RightButton) return;
  if (rectangleDrag_) return;
  // Ctrl: a still click fills the connected area of the cell's brush, a drag selects a
  // rectangle of cells.
  if ((event->modifiers() & Qt::ControlModifier) && button == Qt::LeftButton) {
    fillPress_ = true;  // the drag paints nothing
    selectAnchor_ = hitTestCell(pos.x(), pos.y());
    selectDragged_ = false;
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier) {
    window_->endStroke();
    rectangleDrag_ = true;
    rectangleErases_ = button == Qt::RightButton;
    anchor_ = corner_ = hitTestCell(pos.x(), pos.y());
    updateRectangle();
    return;
  }
  // A press paints at once, so a still click places a brush. A second button pressed
  // during a stroke belongs to the same stroke.
  if (!(event->buttons() & ~button & (Qt::LeftButton | Qt::RightButton))) window_->endStroke();
  strokeTo(pos, event->buttons());
}

void GridArea::strokeTo(QPoint pos, Qt::MouseButtons buttons) {
  const QPoint from = lastStrokePos_.value_or(pos);
  for (int index : cellsAlong(from.x(), from.y(), pos.x(), pos.y())) window_->strokeMove(index, buttons);
  lastStrokePos_ = pos;
}

void GridArea::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int index = hitTestCell(pos.x(), pos.y());
  window_->showCellStatus(index);
  const Qt::MouseButtons buttons = event->buttons();
  if (fillPress_) {
    if (selectAnchor_ >= 0 && index >= 0 && (index != selectAnchor_ || selectDragged_)) {
      selectDragged_ = true;
      window_->selectCells(selectAnchor_, index);
    }
    return;
  }
  if (rectangleDrag_) {
    if (index < 0) return;  // off the grid the rectangle keeps its last corner
    updateRectangle();
    if (anchor_ < 0) anchor_ = index;
    corner_ = index;
    updateRectangle();
    return;
  }
  if (!(buttons & (Qt::LeftButton | Qt::RightButton))) {
    window_->endStroke();
    lastStrokePos_.reset();
    return;
  }
  // The cells between this report and the last are painted too, however fast the move.
  strokeTo(pos, buttons);
}

void GridArea::mouseReleaseEvent(QMouseEvent* event) {
  if (fillPress_) {
    if (event->button() != Qt::LeftButton) return;
    fillPress_ = false;
    if (!selectDragged_) {
      window_->selectCells(-1, -1);
      window_->fillFrom(selectAnchor_);
    }
    return;
  }
  if (rectangleDrag_) {
    if (event->button() != (rectangleErases_ ? Qt::RightButton : Qt::LeftButton)) return;
    updateRectangle();
    rectangleDrag_ = false;
    if (anchor_ >= 0 && corner_ >= 0) window_->paintRectangle(anchor_, corner_, rectangleErases_);
    anchor_ = corner_ = -1;
    return;
  }
  if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
    window_->endStroke();
    lastStrokePos_.reset();
  }
}

void GridArea::leaveEvent(QEvent*) { window_->showCellStatus(-1); }

}  // namespace editor
