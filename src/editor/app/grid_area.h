#pragma once
// The client area of the editor window: paints the 625 cells and turns presses and
// mouse movements into strokes, Shift+drag into rectangles, and the pointer position into the status
// line. The captions and lists are its children; everything else of the area belongs to
// it, so a drag that starts beside the grid paints once it reaches a cell.
#include <QRect>
#include <QWidget>
#include <optional>

namespace editor {

class EditorWindow;

class GridArea : public QWidget {
 public:
  explicit GridArea(EditorWindow* window);

  void updateCell(int index);
  // Frames one cell (a problem the user picked); -1 for none.
  void setHighlight(int index);
  int highlight() const { return highlight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // Pixel rectangle of the cells from the anchor to the corner of a rectangle drag.
  QRect rectanglePixels() const;
  void updateRectangle();
  // Paints every cell from the last stroke position to `pos`.
  void strokeTo(QPoint pos, Qt::MouseButtons buttons);

  EditorWindow* window_;
  bool rectangleDrag_ = false;
  bool rectangleErases_ = false;
  bool fillPress_ = false;  // the left button went down with Ctrl (fill or selection) and is still down
  int selectAnchor_ = -1;
  bool selectDragged_ = false;
  int anchor_ = -1, corner_ = -1;  // cell indices; -1 until the drag reaches a cell
  int highlight_ = -1;
  std::optional<QPoint> lastStrokePos_;  // where the open stroke last was
};

}  // namespace editor
