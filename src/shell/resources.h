#pragma once
// Start-up loading of every picture, model, font and the terrain.

namespace shell {

struct Game;

// In the fixed order: interface pictures, the loading picture, particles, terrain,
// models with their textures, convict and car textures, the four fonts.
// False as soon as a texture bitmap is missing (its message box has been shown).
bool loadResources(Game& game);

}  // namespace shell
