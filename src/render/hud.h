#pragma once
// The 2D overlay of a playing frame: the HUD picture, its counters and the level banner.
#include <cstdint>
#include <string>
#include <string_view>

#include "render/font.h"
#include "render/textures.h"

namespace render {

struct ParticleSystem;
struct ParticleShared;

// The HUD picture over the whole virtual screen (its bottom quarter cut off), then the
// hover fountain drawn on top of it in screen units. Where its texels are transparent
// the picture leaves the frame as it is, so only the layout's bands are drawn, each from
// the rows packed for it and at the same texels as the whole picture would give; without
// a layout the texture is the whole picture and all of it is drawn.
void drawHudOverlay(unsigned hudTexture, const std::optional<HudLayout>& layout, ParticleSystem& fountain,
                    const ParticleShared& shared, bool particlesOn, double framesPerSecond);
// The rectangles of the virtual screen where the HUD picture can show anything: every
// place whose filtered texels (the texture repeats) include one with alpha above 0.
std::vector<ScreenRect> hudPartsOf(const RgbaPicture& picture);

// Texel rows kept above and below each band: more than any filtered sample can reach.
inline constexpr int kHudBandMargin = 2;
// The picture's parts (hudPartsOf) packed: for each, the picture's rows its screen rectangle
// can sample plus kHudBandMargin either side (rows wrap, as the picture repeats), one band
// under the other, full width; the packed height is a power of two.
struct PackedHud {
  HudLayout layout;
  RgbaPicture texture;
};
PackedHud packHud(const RgbaPicture& picture);
// Reads the raw HUD picture (readRawRgba), uploads only its packed bands into *slot and
// drops the picture: the layout to draw it with.
HudLayout loadHudTexture(GLuint* table, const char* path, int slot);

// Where the counter "escaped 2/3" starts.
inline constexpr int kEscapesX = 470;
// The HUD's Map button (the overview on and off), in the virtual screen.
inline constexpr ScreenRect kOverviewButton{942, 8, 1000, 34};

// "escaped %d/%d" (escapes, target) and "LEVEL     Score - %d" (LEVEL "Level - 3" or a
// custom map's name), both with the HUD font.
std::string escapesText(int escaped, int target);
std::string levelScoreText(std::string_view level, int score);
void drawHudText(const BitmapFont& font2, int escaped, int target, std::string_view level, int score);

// Left edge of the centred banner of n characters at scale 2.
inline int bannerX(std::size_t length) { return 512 - (20 * int(length) + 8) / 2; }
void drawBanner(const BitmapFont& font, std::string_view text);

// The Map button, lit while the overview shows.
void drawOverviewButton(const BitmapFont& font2, bool on);
// ">>" beside the counters while the level runs fast.
void drawFastForwardMark(const BitmapFont& font2);
// "Paused" in the middle of the screen, below the banner when it shows.
void drawPausedNotice(const BitmapFont& font, bool bannerShown);

}  // namespace render
