#include "shell/tutorial.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <optional>

#include "platform/platform.h"
#include "render/camera.h"
#include "render/flat_canvas.h"
#include "render/font.h"
#include "shell/game.h"
#include "shell/play_overlays.h"

namespace shell {
namespace {

// Where a point of the world shows on the virtual screen, as the level's camera sees it.
std::optional<std::pair<int, int>> onScreen(const gameplay::OrbitCamera& camera, float wx, float wy, float wz) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble model[16], projection[16];
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  render::loadView(camera);
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const int h = viewport[3] > 0 ? viewport[3] : 1;
  gluPerspective(45.0, double(viewport[2]) / h, 0.5, 300.0);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  GLdouble sx = 0, sy = 0, sz = 0;
  if (gluProject(wx, wy, wz, model, projection, viewport, &sx, &sy, &sz) != GL_TRUE || sz < 0 || sz > 1)
    return std::nullopt;
  const int vx = int((sx - viewport[0]) / (viewport[2] > 0 ? viewport[2] : 1) * 1024.0);
  const int vy = int(768.0 - (sy - viewport[1]) / h * 768.0);
  if (vx < 0 || vx > 1024 || vy < 0 || vy > 768) return std::nullopt;
  return std::make_pair(vx, vy);
}

// A note: a line from the text's box to the point, and the text in a small panel.
void note(Game& game, std::optional<std::pair<int, int>> at, int textX, int textY, std::string_view text) {
  const int width = int(text.size()) * 10 + 20;
  if (at) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glLineWidth(3.0f);
    {
      render::FlatCanvas canvas;
      glColor4f(1.0f, 0.85f, 0.2f, 1.0f);
      const float px = float(at->first), py = float(at->second);
      canvas.lines({{float(textX + width / 2), float(textY + 13)}, {px, py}});
      // A ring round the point.
      canvas.lineLoop({{px - 16, py}, {px, py - 16}, {px + 16, py}, {px, py + 16}});
    }
    glPopAttrib();
  }
  drawPanel(textX, textY, textX + width, textY + 26);
  render::printText(game.fonts.font2, textX + 10, textY + 5, text, 0, 1.0f, true);
}

// The first arrow cell and the first car cell of the map, x outer.
std::optional<std::pair<int, int>> firstCell(const levelfiles::MapData& map, bool car) {
  for (int x = 0; x < levelfiles::kGridSize; ++x)
    for (int y = 0; y < levelfiles::kGridSize; ++y)
      if (car ? map.at(x, y).car != 0 : map.at(x, y).arrow != 0) return std::make_pair(x, y);
  return std::nullopt;
}

}  // namespace

void startTutorialIfDue(Game& game) {
  const LevelRun& run = game.overlays.run;
  PlayerRecords& records = game.records;
  if (!run.campaign || run.level < 1 || run.level > kTutorialLevels || records.tutorialOff) return;
  if (records.tutorialDone.count(run.level)) return;
  game.overlays.tutorialShowing = true;
  records.tutorialDone.insert(run.level);
  if (!savePlayerRecords(kRecordsFile, records)) game.log.logWarning("Player records not saved in %s", kRecordsFile);
}

void drawTutorial(Game& game) {
  if (!game.overlays.tutorialShowing || game.records.tutorialOff) return;
  const gameplay::World& w = game.world;
  const gameplay::OrbitCamera& c = w.camera;
  if (const auto arrow = firstCell(w.map, false)) {
    const auto at = onScreen(c, 1.5f * float(arrow->first), -1.2f, 1.5f * float(arrow->second));
    note(game, at, at ? std::max(20, std::min(at->first - 120, 740)) : 20, at ? std::max(60, at->second - 110) : 60,
         "Click the arrow to turn it");
  }
  if (const auto car = firstCell(w.map, true)) {
    const auto at = onScreen(c, 1.5f * float(car->first), -1.2f, 1.5f * float(car->second));
    note(game, at, at ? std::max(20, std::min(at->first - 150, 640)) : 20, at ? std::min(640, at->second + 60) : 600,
         "A car takes convicts of its colour");
  }
  note(game, std::make_pair(540, 728), 420, 670, "escaped so far / needed to win");
  render::printText(game.fonts.font2, 20, 60, "T: hide these pointers", 0, 1.0f, true);
}

bool tutorialKey(Game& game, int key) {
  if (!game.overlays.tutorialShowing || key != platform::vk::LetterA + ('T' - 'A')) return false;
  game.overlays.tutorialShowing = false;
  game.records.tutorialOff = true;
  if (!savePlayerRecords(kRecordsFile, game.records)) game.log.logWarning("Player records not saved in %s", kRecordsFile);
  return true;
}

}  // namespace shell
