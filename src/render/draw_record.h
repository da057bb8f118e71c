#pragma once
// What a menu screen's widgets draw, kept as a list instead of drawn: while a record is
// being made, printText and FlatCanvas add to it and leave GL alone. Two frames whose
// records are equal draw the same picture; replaying a record draws it.
#include <cstdint>
#include <string>
#include <vector>

#include "render/flat_canvas.h"
#include "render/font.h"

namespace render {

struct DrawCommand {
  enum class Kind { Text, CanvasBegin, CanvasEnd, Grey, LineLoop, LineStrip, Lines, Quad, Picture };
  Kind kind = Kind::Text;
  const BitmapFont* font = nullptr;  // Text
  int x = 0, y = 0, rotate = 0;      // Text
  float scale = 1.0f;                // Text; Grey: the level
  bool white = false;                // Text
  std::string text;                  // Text
  std::vector<FlatPoint> points;     // shapes; Quad, Picture: its two corners
  unsigned texture = 0;              // Picture: the texture and the version its owner gave it
  uint64_t version = 0;
  // Shapes: the colour and blending they were drawn with (callers set them straight on GL).
  float colour[4] = {1, 1, 1, 1};
  bool blend = false;
  int blendSrc = 0, blendDst = 0;
  bool operator==(const DrawCommand& other) const;
};

class DrawRecord {
 public:
  void add(DrawCommand command) { commands_.push_back(std::move(command)); }
  void clear() { commands_.clear(); }
  bool operator==(const DrawRecord& other) const { return commands_ == other.commands_; }
  const std::vector<DrawCommand>& commands() const { return commands_; }
  // Draws every command in order, as the calls that made them would have.
  void replay() const;

 private:
  std::vector<DrawCommand> commands_;
};

// The record being made, or null while drawing goes to GL.
DrawRecord* activeDrawRecord();

// Sends printText and FlatCanvas to record while it lives; what is drawn within an
// OnTop that is on goes to onTop instead.
class RecordingTo {
 public:
  RecordingTo(DrawRecord& record, DrawRecord& onTop);
  ~RecordingTo();
  RecordingTo(const RecordingTo&) = delete;
  RecordingTo& operator=(const RecordingTo&) = delete;

 private:
  DrawRecord* previous_;
  DrawRecord* previousOnTop_;
};

// Marks drawing that changes from frame to frame (on = true): a recording keeps it apart,
// to be drawn over the still picture. Without a recording it changes nothing.
class OnTop {
 public:
  explicit OnTop(bool on);
  ~OnTop();
  OnTop(const OnTop&) = delete;
  OnTop& operator=(const OnTop&) = delete;

 private:
  bool previous_;
};

}  // namespace render
