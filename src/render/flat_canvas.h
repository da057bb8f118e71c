#pragma once
// Flat lines and quads in widget coordinates: the virtual screen with y running down
// from its top edge, untextured, unlit and without depth test while the canvas lives.
// The menu widgets draw their frames and highlights on one; text comes after it ends.
// While a draw record is being made (render/draw_record.h) the canvas only adds to it.
#include <initializer_list>
#include <optional>

#include "render/gl_guards.h"

namespace render {

struct FlatPoint {
  float x, y;
};

struct DrawCommand;

class FlatCanvas {
 public:
  FlatCanvas();
  ~FlatCanvas();
  FlatCanvas(const FlatCanvas&) = delete;
  FlatCanvas& operator=(const FlatCanvas&) = delete;

  void grey(float level) const;
  void lineLoop(std::initializer_list<FlatPoint> points) const;
  void lineStrip(std::initializer_list<FlatPoint> points) const;
  // Pairs of points, one line each.
  void lines(std::initializer_list<FlatPoint> points) const;
  void quad(float x0, float y0, float x1, float y1) const;
  // Draws one recorded grey level or shape.
  void replay(const DrawCommand& command) const;

 private:
  bool recording_;
  std::optional<FlatProjection> projection_;
  std::optional<MatrixGuard> modelview_;
};

}  // namespace render
