#pragma once
// The first levels' pointers: on campaign levels 1 to 3, the first time each is played,
// short notes in the scene once the card is gone: the arrow to click (drawn where the
// arrow is, following the camera), what a car of a colour means, what the counter
// counts. Remembered in the player's records; T or the pause menu turns them off.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

struct Game;

inline constexpr int kTutorialLevels = 3;
inline constexpr std::string_view kArrowNote = "Click the arrow to turn it";


// A note's panel in the virtual screen.
struct NoteBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Where notes may go: below the line on T and the camera buttons, above the HUD's bar.
inline constexpr NoteBox kNoteArea{10, 84, 1014, 730};
inline constexpr NoteBox kHideLineBox{20, 60, 248, 76};
// What the arrow's pointer tells, from the route of the convict that reaches it next.
enum class TutorialAdvice : int {
  None = 0,  // no pointer drawn
  Turn,      // nobody on the way to it yet: what a click does
  Click,     // the next convict's way ends badly: click now
  Leave,     // the next convict's way ends at its own car
};
// The words for the status lines: "none", "turn", "click", "leave".
const char* adviceWord(TutorialAdvice advice);
// The notes that teach the route preview and the way convicts walk, lines of one panel.
// At 0.8 of the HUD font's size: 8 pixels a letter, 16 a line.
inline constexpr std::string_view kRuleLines[] = {
    "Point at an arrow: the dots show where the next convict goes.",
    "With no arrow a convict goes straight on, or the only way the walls leave;",
    "at an arrow it goes the arrow's way. A car of another colour shoots it.",
    "P pauses the game: arrows still turn while it stands still.",
};
inline constexpr NoteBox kRulesBox{20, 84, 20 + 75 * 8 + 20, 84 + 4 * 16 + 10};

int noteWidth(std::string_view text);
// The box the level's banner and the paused notice take in the middle of the screen.
NoteBox centreNoticeBox(size_t bannerLength);
// Where a note width wide goes for the point (px, py): above it, below, left or right,
// the first that stays in kNoteArea with neither its panel nor its line over a box of
// avoid; when none is clear, the first that fits.
NoteBox placeNote(int px, int py, int width, const std::vector<NoteBox>& avoid);
// Where a note's line leaves its panel: the edge nearest the point.
std::pair<int, int> noteLineStart(const NoteBox& box, int px, int py);

// After the card: the pointers come up when this level is due for them (and are marked
// shown in the records).
void startTutorialIfDue(Game& game);
void drawTutorial(Game& game);
// T while the pointers show: off for good.
bool tutorialKey(Game& game, int key);

}  // namespace shell
