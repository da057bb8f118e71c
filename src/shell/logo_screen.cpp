#include "shell/logo_screen.h"

#include "platform/platform.h"
#include "render/screens.h"
#include "shell/game.h"
#include "shell/menu_screen.h"
#include "shell/resources.h"
#include "shell/startup_timing.h"

namespace shell {
namespace {

void frame(Game& game) {
  render::drawLogoPicture(game.textures, game.window, &game.logoImage);
  firstLogoFrameShown();
  // Unsigned difference, so the clock's wrap after 49 days does not matter.
  if (int32_t(platform::ticksMs() - game.timing.logoEndMs) > 0) goToScreen(game, kMainMenu);
}

// The picture is shown once; whatever comes next lets it go.
void leave(Game& game) { releaseLogoPicture(game); }

}  // namespace

const Screen kLogoRow = {
    "logo",
    noScreenWork,
    leave,
    frame,
    noScreenWork,
    noScreenKey,
    [](Game& g) { menuScreenPointer(g, noScreenWork); },
    noScreenWork,
    backToMainMenu,
    nullptr,
    false,
};

}  // namespace shell
