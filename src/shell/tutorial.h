#pragma once
// The first levels' pointers: on campaign levels 1 to 3, the first time each is played,
// short notes in the scene once the card is gone: the arrow to click (drawn where the
// arrow is, following the camera), what a car of a colour means, what the counter
// counts. Remembered in the player's records; T or the pause menu turns them off.
namespace shell {

struct Game;

inline constexpr int kTutorialLevels = 3;

// After the card: the pointers come up when this level is due for them (and are marked
// shown in the records).
void startTutorialIfDue(Game& game);
void drawTutorial(Game& game);
// T while the pointers show: off for good.
bool tutorialKey(Game& game, int key);

}  // namespace shell
