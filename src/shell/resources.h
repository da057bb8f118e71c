#pragma once
// Start-up loading of every picture, model, font and the terrain.

namespace shell {

struct Game;

// In the fixed order: interface pictures, the loading picture, particles, terrain,
// models with their textures, convict and car textures, the fonts (the menus' own
// pictures wait for the first menu frame).
// False as soon as a texture bitmap is missing (its message box has been shown).
bool loadResources(Game& game);

// The pictures only the menus show (backdrop and button font) are freed while playing
// and read again, quietly, before the next menu frame; the logo goes once it has been shown.
// False when the backdrop could not be read the first time (its message box was shown).
void releaseMenuPictures(Game& game);
bool ensureMenuPictures(Game& game);
void releaseLogoPicture(Game& game);
// A first start's options file, left by loadOptions to be written once the logo shows
// (game.optionsFileLater); nothing when there is none to write.
void writeLaterOptionsFile(Game& game);

}  // namespace shell
