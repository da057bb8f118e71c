/*
 * Draws the menu's flat shapes with immediate-mode GL, or, while a draw record is active, turns
 * each call into a DrawCommand that captures the GL colour and blending in force, so
 * DrawRecord::replay can later hand it back to FlatCanvas::replay. A canvas decides once, at
 * construction, whether it records; a recording canvas brackets its shapes with CanvasBegin and
 * CanvasEnd and pushes no matrices and changes no enable flags.
 */
#include "render/flat_canvas.h"

#include <GL/gl.h>

#include "render/draw_record.h"

namespace render {
namespace {

void shape(GLenum mode, const FlatPoint* points, size_t count) {
  glBegin(mode);
  for (size_t i = 0; i < count; ++i) glVertex2f(points[i].x, points[i].y);
  glEnd();
}

GLenum modeOf(DrawCommand::Kind kind) {
  switch (kind) {
    case DrawCommand::Kind::LineLoop: return GL_LINE_LOOP;
    case DrawCommand::Kind::LineStrip: return GL_LINE_STRIP;
    case DrawCommand::Kind::Lines: return GL_LINES;
    // Quad and any other kind draw as quads; quad() supplies its four corners in drawing order.
    default: return GL_QUADS;
  }
}

// Draws the shape, or adds it to the record being made.
void shapeOrRecord(DrawCommand::Kind kind, std::initializer_list<FlatPoint> points) {
  if (DrawRecord* record = activeDrawRecord()) {
    DrawCommand c;
    c.kind = kind;
    c.points.assign(points.begin(), points.end());
    // Colour and blending are read back from GL because callers set them directly; blend factors
    // are read only when blending is on and otherwise stay 0.
    glGetFloatv(GL_CURRENT_COLOR, c.colour);
    c.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    if (c.blend) {
      glGetIntegerv(GL_BLEND_SRC, &c.blendSrc);
      glGetIntegerv(GL_BLEND_DST, &c.blendDst);
    }
    record->add(std::move(c));
    return;
  }
  shape(modeOf(kind), points.begin(), points.size());
}

void addToRecord(DrawCommand::Kind kind) {
  DrawCommand c;
  c.kind = kind;
  // Only called when a record is active; both callers check first.
  activeDrawRecord()->add(std::move(c));
}

}  // namespace

FlatCanvas::FlatCanvas() : recording_(activeDrawRecord() != nullptr) {
  if (recording_) {
    addToRecord(DrawCommand::Kind::CanvasBegin);
    return;
  }
  projection_.emplace(FlatProjection::YAxis::Down);
  modelview_.emplace();
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
}

FlatCanvas::~FlatCanvas() {
  if (recording_) {
    // The record can be gone when the recording ended before this canvas did; then no end marker
    // is added.
    if (activeDrawRecord()) addToRecord(DrawCommand::Kind::CanvasEnd);
    return;
  }
  // Leaves texturing, depth test and lighting on and blending off, whatever they were before the
  // canvas.
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
  // The guards pop the modelview, then the projection, as members did before.
  modelview_.reset();
  projection_.reset();
}

void FlatCanvas::grey(float level) const {
  if (DrawRecord* record = activeDrawRecord()) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Grey;
    c.scale = level;
    record->add(std::move(c));
  }
  // Set while recording too: the shapes that follow record the current colour.
  glColor3f(level, level, level);
}
void FlatCanvas::lineLoop(std::initializer_list<FlatPoint> points) const { shapeOrRecord(DrawCommand::Kind::LineLoop, points); }
void FlatCanvas::lineStrip(std::initializer_list<FlatPoint> points) const { shapeOrRecord(DrawCommand::Kind::LineStrip, points); }
void FlatCanvas::lines(std::initializer_list<FlatPoint> points) const { shapeOrRecord(DrawCommand::Kind::Lines, points); }

void FlatCanvas::quad(float x0, float y0, float x1, float y1) const {
  shapeOrRecord(DrawCommand::Kind::Quad, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

void FlatCanvas::replay(const DrawCommand& c) const {
  if (c.kind == DrawCommand::Kind::Grey) {
    glColor3f(c.scale, c.scale, c.scale);
    return;
  }
  // The shape's captured colour replaces whatever the last Grey set.
  glColor4fv(c.colour);
  if (c.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GLenum(c.blendSrc), GLenum(c.blendDst));
  } else {
    glDisable(GL_BLEND);
  }
  shape(modeOf(c.kind), c.points.data(), c.points.size());
}

}  // namespace render
