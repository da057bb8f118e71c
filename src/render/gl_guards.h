#pragma once
// Guards that keep every GL matrix push beside its pop: the push happens in the
// constructor, the pop when the block ends.

namespace render {

// Pushes the current matrix (of whatever matrix mode is selected) and pops it again.
class MatrixGuard {
 public:
  MatrixGuard();
  ~MatrixGuard();
  MatrixGuard(const MatrixGuard&) = delete;
  MatrixGuard& operator=(const MatrixGuard&) = delete;
};

// The 1024 x 768 virtual screen as the projection: pushes the projection matrix and
// loads glOrtho over the virtual screen, y up from the bottom edge (or down from the
// top edge), then selects the modelview matrix. The destructor pops the projection
// and leaves the modelview matrix selected.
class FlatProjection {
 public:
  enum class YAxis { Up, Down };
  explicit FlatProjection(YAxis y = YAxis::Up, double zNear = -1.0, double zFar = 1.0);
  ~FlatProjection();
  FlatProjection(const FlatProjection&) = delete;
  FlatProjection& operator=(const FlatProjection&) = delete;
};

}  // namespace render
