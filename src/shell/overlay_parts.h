#pragma once
// What every overlay over a level uses: the pointer in the virtual screen, showing an
// overlay (which holds the game clock), its buttons and text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/overlay_state.h"

namespace render {
struct BitmapFont;
}

namespace shell {

struct Game;

// The virtual-screen position of the pointer.
void virtualPointer(const Game& game, int& vx, int& vy);

// The level number the HUD shows: the world's, but while the results panel shows, the
// level that ended (the world has already moved on to the next one).
int hudLevelNumber(const Game& game);
// How every screen names a level: "Level 3", or a custom map's title, else its file name.
std::string levelName(const LevelRun& run);
// The HUD's words before the score: "Level - 3", or a custom map's name (cut to fit
// before the counter).
std::string hudLevelLabel(const Game& game);
// The banner as it is drawn: a custom map's start banner (its file name) says its name.
std::string bannerShown(const Game& game);

// Shows an overlay and holds the game clock; None releases it.
void showOverlay(Game& game, PlayOverlay overlay);

// Drawing helpers of the overlays (their panels are render::drawPanel): a button (lit
// under the pointer or when chosen), and text centred on x.
void drawButton(const render::BitmapFont& font, const OverlayButton& button, bool lit);
void drawCentred(const render::BitmapFont& font, int centreX, int y, std::string_view text, float scale);
// Text cut into lines of at most width characters, at spaces.
std::vector<std::string> wrapText(std::string_view text, size_t width);

}  // namespace shell
