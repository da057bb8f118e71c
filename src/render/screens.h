#pragma once
// Flat screens in the 1024 x 768 virtual screen: loading picture, logo screen,
// menu frame and the mouse cursor.
#include <array>
#include <functional>

#include "platform/platform.h"
#include "render/font.h"
#include "render/textures.h"

namespace render {

// The four credit lines along the top edge of every menu screen.
struct CreditLine {
  int x, y;
  float scale;
  const char* text;
};
const std::array<CreditLine, 4>& creditLines();

class LogoImage;
// The logo picture in a 512 x 512 square in the middle, then the buffer swap: copied from
// image where it can be (see render::LogoImage), else drawn with the logo texture.
// Used for the loading picture and for every pass of the logo screen.
void drawLogoPicture(const TextureTables& textures, platform::Window& window, LogoImage* image = nullptr);

// The cleared screen with the backdrop and the credit lines (font2).
void drawMenuBackdrop(const TextureTables& textures, const BitmapFont& font2);

class MenuLayer;
// A menu frame: the backdrop, credit lines and the screen's widgets through the layer,
// then pointer (drawn every frame, never kept), then the swap.
void drawMenuFrame(const TextureTables& textures, const BitmapFont& font2, platform::Window& window,
                   MenuLayer& layer, const std::function<void()>& widgets,
                   const std::function<void()>& pointer);

// Where the cursor's centre lands in the virtual screen for a mouse position in window
// pixels (y from the top) on a screen of width x height.
void cursorCentre(int mouseX, int mouseY, int width, int height, double& vx, double& vy);

// The pointer: mask darkens, the picture is added tinted (r, g, b).
void drawCursor(const TextureTables& textures, int mouseX, int mouseY, int width, int height,
                float r, float g, float b);

}  // namespace render
