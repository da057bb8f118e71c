#pragma once
// Maps drawn from above: one plan per map, and a page of labelled plans.
#include <string>
#include <vector>

#include "image.h"
#include "levelfiles/map_format.h"

namespace content {

// 300 x 300 pixels, 12 per cell; row 0 at the top.
Image levelPlan(const levelfiles::MapData& map);

struct LabelledPlan {
  std::string label;
  levelfiles::MapData map;
};
Image levelSheet(const std::vector<LabelledPlan>& plans, int columns);

}  // namespace content
