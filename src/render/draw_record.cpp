/*
 * Keeps one process-wide recording state: the record and on-top record that RecordingTo installs,
 * and the flag OnTop sets, from which activeDrawRecord picks where drawing goes. Replay walks a
 * record's commands, drawing text and pictures directly and passing shapes to a FlatCanvas that
 * lives from each CanvasBegin to its CanvasEnd.
 */
#include "render/draw_record.h"

#include <optional>

#include "render/flat_picture.h"

namespace render {
namespace {

struct Recording {
  DrawRecord* record = nullptr;
  DrawRecord* onTop = nullptr;
  bool drawingOnTop = false;
};
Recording& recording() {
  static Recording r;
  return r;
}

// FlatPoint has no equality of its own, so points compare by exact coordinates.
bool samePoints(const std::vector<FlatPoint>& a, const std::vector<FlatPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

}  // namespace

bool DrawCommand::operator==(const DrawCommand& o) const {
  return kind == o.kind && font == o.font && x == o.x && y == o.y && rotate == o.rotate &&
         scale == o.scale && white == o.white && text == o.text && samePoints(points, o.points) &&
         colour[0] == o.colour[0] && colour[1] == o.colour[1] && colour[2] == o.colour[2] &&
         colour[3] == o.colour[3] && blend == o.blend && blendSrc == o.blendSrc && blendDst == o.blendDst &&
         texture == o.texture && version == o.version;
}

DrawRecord* activeDrawRecord() {
  const Recording& r = recording();
  // The on-top flag only counts while a record exists; with no record the result is null whatever
  // the flag.
  return r.drawingOnTop && r.record ? r.onTop : r.record;
}

RecordingTo::RecordingTo(DrawRecord& record, DrawRecord& onTop)
    : previous_(recording().record), previousOnTop_(recording().onTop) {
  recording().record = &record;
  recording().onTop = &onTop;
}
RecordingTo::~RecordingTo() {
  recording().record = previous_;
  recording().onTop = previousOnTop_;
}

// Ored with the enclosing state, so an OnTop(false) nested in an OnTop(true) keeps drawing on top
// until the outer one ends.
OnTop::OnTop(bool on) : previous_(recording().drawingOnTop) { recording().drawingOnTop = on || previous_; }
OnTop::~OnTop() { recording().drawingOnTop = previous_; }

void DrawRecord::replay() const {
  std::optional<FlatCanvas> canvas;
  using Kind = DrawCommand::Kind;
  for (const DrawCommand& c : commands_) {
    switch (c.kind) {
      case Kind::Text:
        printText(*c.font, c.x, c.y, c.text, c.rotate, c.scale, c.white);
        break;
      case Kind::CanvasBegin:
        canvas.emplace();
        break;
      case Kind::CanvasEnd:
        canvas.reset();
        break;
      case Kind::Picture:
        if (c.points.size() == 2)
          drawFlatPicture(c.texture, c.version, c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y);
        break;
      // Grey and the shape kinds; outside a CanvasBegin..CanvasEnd pair they are skipped.
      default:
        if (canvas) canvas->replay(c);
        break;
    }
  }
}

}  // namespace render
