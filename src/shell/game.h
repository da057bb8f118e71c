#pragma once
// The one context object: every single instance of the game lives here, created
// by main and handed down by reference. Members are grouped by subsystem; a
// subsystem adds its own members to its group.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "audio/music.h"
#include "common/log.h"
#include "gameplay/step.h"
#include "gameplay/world.h"
#include "levelfiles/catalogue.h"
#include "menu/screens.h"
#include "online/client.h"
#include "online/highscore.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/logo_image.h"
#include "render/menu_layer.h"
#include "render/picking.h"
#include "render/scene.h"
#include "render/textures.h"
#include "shell/custom_pictures_state.h"
#include "shell/folders.h"
#include "shell/options.h"
#include "shell/play_clock.h"
#include "shell/online_maps_state.h"
#include "shell/overlay_state.h"
#include "shell/player_records.h"
#include "shell/replay_state.h"
#include "shell/replays_screen_state.h"

namespace shell {

// What one idle pass of the main loop does.
enum ScreenState : int32_t {
  kMainMenu = 0,
  kPlaying = 1,
  kNewGameScreen = 2,
  kCustomGameScreen = 3,
  kOptionsScreen = 4,
  kUnusedScreen = 5,
  kHighscoreScreen = 6,
  kLogoScreen = 7,
  kNameEntryScreen = 8,
  kReplaysScreen = 9,
};

// Frame timing: every game-time step is an amount per 1/70 s times timeScale.
struct FrameTiming {
  double counterReciprocal = 0.0;  // 1 / performance frequency
  uint64_t frameStartCounter = 0;  // sampled at the start of each playing frame
  uint64_t passEndCounter = 0;     // sampled at the end of every loop pass
  double framesPerSecond = 70.0;
  uint32_t frameTimeMs = 0;
  float timeScale = 1.0f;
  uint32_t logoEndMs = 0;
};

// Input state kept by the window procedure. The orbit camera it steers is world.camera.
struct InputState {
  int32_t mouseX = 0, mouseY = 0;              // last client pixel, y from the top
  uint8_t arrowKeysHeld = 0;                   // bit per Left, Right, Up, Down: the camera moves every frame
  bool rightHeld = false, rightDragging = false;  // a right press that moved far enough pans
  int32_t rightDownX = 0, rightDownY = 0;
  int16_t widgetMouseX = 0, widgetMouseY = 0;  // the same position, for the widgets
  uint8_t leftButtonHeld = 0;
  uint8_t shiftHeld = 0;
  bool pointerOutside = false;  // a window's pointer has left it: the edges do not scroll
};

// The arrow under the pointer as last picked, and what it was picked for.
struct HoverPick {
  bool valid = false;
  int32_t mouseX = 0, mouseY = 0;
  int width = 0, height = 0;
  gameplay::OrbitCamera camera;
  std::optional<render::PickedCell> cell;
};

// The four fonts, named after their files.
struct FontSet {
  render::BitmapFont font;   // grafika/font.bmp: the in-game message
  render::BitmapFont font2;  // grafika/font2.bmp: HUD, credit lines, score screens
  render::BitmapFont font3;  // grafika/font3.bmp
  render::BitmapFont font4;  // grafika/font4.bmp, size 5
};

struct Game {
  // ---- how the run was started: folders, window or full screen, a map to play
  Folders folders;
  bool startWindowed = false;
  bool optionsFileLater = false;  // kv.cfg was missing: written once the logo shows
  std::filesystem::path mapFile;  // --map: a custom run of this map that ends the program

  // ---- shell: log, options, window, screen state, timing, input
  common::Log log;
  Options options;
  platform::Window window;
  bool fullscreen = true;
  int32_t screenState = kLogoScreen;  // what the rules have moved the game to
  int32_t enteredScreen = -1;         // the table row last entered (screen_table.h)
  int clientWidth = 0, clientHeight = 0;  // the GL viewport, the window's drawable size
  FrameTiming timing;
  InputState input;
  bool quitting = false;  // the loop has seen its quit message

  // ---- levels and play
  gameplay::World world;
  levelfiles::LevelCatalogue catalogue;
  std::vector<gameplay::FrameClick> pendingClicks;  // picked since the last step
  PlayClock playClock;                              // pause and fast-forward
  gameplay::FrameInput frameInput;                  // the last step's
  gameplay::FrameResult stepResult;                 // the last step's
  std::vector<gameplay::FrameInput> frameSteps;     // the last playing frame's steps
  gameplay::FrameResult frameResult;                // the last playing frame's, all steps
  HoverPick hover;
  PlayOverlays overlays;  // card, results panel, pause menu, pointers
  PlayerRecords records;  // bests and pointer marks, records.txt in the player's folder

  // ---- replays: the run being recorded, the campaign game's runs, a replay being watched
  ReplayState replays;
  ReplaysScreen replaysScreen;

  // ---- render: textures and fonts
  render::TextureTables textures;
  FontSet fonts;
  render::MenuLayer menuLayer;  // the menu screens' still picture
  render::LogoImage logoImage;  // the logo screen's picture, copied where it fits 1:1
  bool menuPicturesShown = false;  // the menus' pictures were read once

  // ---- scene: meshes, terrain, effects list, hover fountain
  render::Scene scene;

  // ---- menus: the widgets of every screen
  menu::MenuScreens menu;
  CustomPictures customPictures;  // the custom list's map pictures while it shows

  // ---- audio: effects and music
  audio::AudioSystem audio;
  audio::GameSounds sounds;
  audio::Playlist playlist;

  // ---- online: the top-ten table, the client that talks to the host (made at first use)
  online::HighscoreTable highscores;
  online::OnlineStatus onlineStatus;
  std::unique_ptr<online::Client> onlineClient;
  OnlineMaps onlineMaps;  // the custom game screen's Online tab
};

}  // namespace shell
