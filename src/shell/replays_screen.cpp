/*
 * Lists the replay files in the game's replays folder, newest first, and lets the player watch or
 * delete one. openReplaysScreen builds the widgets once, clears any notice or open question and
 * reads the rows; keys and clicks then move the selection, and the list's item index is the index
 * into rows, since fillRows adds one item per row in order. Watching loads the chosen file with
 * loadReplayToWatch and opens the viewer so that Escape returns here. Deleting goes through the
 * confirming flag: while it is set only Yes and No (or Y/N, Return/Escape) answer, and the list
 * and other buttons are left alone.
 */
#include "shell/replays_screen.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "gameplay/replay.h"
#include "gameplay/run_summary.h"
#include "levelfiles/map_meta.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/flat_canvas.h"
#include "shell/game.h"
#include "shell/screen.h"
#include "shell/replay_viewer.h"
#include "shell/replays.h"
#include "shell/menu_screen.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
namespace vk = platform::vk;

constexpr int letterKey(char c) { return vk::LetterA + (c - 'A'); }

// Gives 0 when the file's time cannot be read; otherwise the file time is moved onto the system
// clock by the gap between the two clocks' present moments, so the result is as exact as those two
// readings are close.
std::time_t fileTime(const fs::path& path) {
  // The file clock's epoch is not time_t's before C++20's clock_cast; go through now.
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return 0;
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  return std::chrono::system_clock::to_time_t(sys);
}

// Long text is shortened with an ellipsis and short text padded with spaces, so each column is
// exactly width characters wide and the list's columns line up; "won" at width 4 becomes "won ".
std::string padded(std::string text, size_t width) {
  if (text.size() > width) text = menu::ellipsize(text, width);
  text.resize(width, ' ');
  return text;
}

// Any end other than Won or Lost is shown as "left".
std::string resultName(gameplay::ReplayEnd end) {
  switch (end) {
    case gameplay::ReplayEnd::Won: return "won";
    case gameplay::ReplayEnd::Lost: return "lost";
    default: return "left";
  }
}

// nullptr when nothing is selected (negative index) or the selection lies past the rows, as after
// the folder shrank.
const ReplayListing* selectedListing(const ReplaysScreen& s) {
  if (s.list.selected < 0 || static_cast<size_t>(s.list.selected) >= s.rows.size()) return nullptr;
  return &s.rows[static_cast<size_t>(s.list.selected)];
}

// Reads the folder afresh, so rows and list items always come from the same listing; the scroll
// goes back to the top.
void fillRows(Game& game, int keepRow) {
  ReplaysScreen& s = game.replaysScreen;
  s.rows = listReplayFolder(game.replays.folder);
  s.list.clearItems();
  for (const ReplayListing& row : s.rows) s.list.addItem(listingText(row));
  s.list.firstVisible = 0;
  s.list.select(keepRow);
}

void watchSelected(Game& game) {
  ReplaysScreen& s = game.replaysScreen;
  const ReplayListing* row = selectedListing(s);
  if (row == nullptr) return;
  // A damaged row gets its reason as a notice and nothing is loaded.
  if (row->damaged) {
    s.notice = "This replay is damaged: " + row->reason;
    return;
  }
  std::string error;
  if (!loadReplayToWatch(game, row->path.string(), error)) {
    // It changed since the list was read.
    s.notice = "This replay cannot be played: " + error;
    fillRows(game, s.list.selected);
    return;
  }
  s.notice.clear();
  // The viewer's title line is the level name, three spaces, then the file name.
  openReplayViewer(game, WatchReturn::ReplaysScreen, row->level + "   " + row->file);
}

void askDelete(Game& game) {
  ReplaysScreen& s = game.replaysScreen;
  if (selectedListing(s) != nullptr) s.confirming = true;
}

void answerDelete(Game& game, bool yes) {
  ReplaysScreen& s = game.replaysScreen;
  // Cleared first so that any answer, even one with no row selected, closes the question.
  s.confirming = false;
  const ReplayListing* row = selectedListing(s);
  if (!yes || row == nullptr) return;
  std::error_code ec;
  if (!fs::remove(row->path, ec) || ec) {
    s.notice = "Could not delete " + row->file + (ec ? ": " + ec.message() : std::string());
    game.log.logWarning("Could not delete the replay %s", row->path.string().c_str());
  } else {
    s.notice.clear();
  }
  // Refilled after failure too, so the list matches the folder; the same index stays selected.
  fillRows(game, s.list.selected);
}

void build(Game& game) {
  ReplaysScreen& s = game.replaysScreen;
  const menu::FontRef bf = game.menu.buttonFont;
  const menu::FontRef lf = game.menu.listFont;
  // The buttons' actions hold this pointer, so they reach the game only while it lives.
  Game* g = &game;
  // 72 columns: level, date, result, score and length side by side.
  s.list = menu::ListBox(112, 250, 1.0f, 20, 72, lf, 1, 0, false);
  s.label = menu::Button(420, 210, 0.5f, bf, nullptr, 1, "Replays");
  s.watch = menu::Button(190, 585, 0.6f, bf, [g] { watchSelected(*g); }, 1, "Watch");
  s.remove = menu::Button(415, 585, 0.6f, bf, [g] { askDelete(*g); }, 1, "Delete");
  s.back = menu::Button(665, 585, 0.6f, bf, [g] { goToScreen(*g, kMainMenu); }, 1, "Back");
  s.yes = menu::Button(380, 420, 0.6f, bf, [g] { answerDelete(*g, true); }, 1, "Yes");
  s.no = menu::Button(540, 420, 0.6f, bf, [g] { answerDelete(*g, false); }, 1, "No");
  for (menu::Button* b : {&s.watch, &s.remove, &s.back, &s.yes, &s.no}) b->setShake(8, 8);
  s.built = true;
}

}  // namespace

std::vector<ReplayListing> listReplayFolder(const fs::path& folder) {
  std::vector<ReplayListing> out;
  std::error_code ec;
  // An error opening or walking the folder ends the loop, giving the rows read so far (none for a
  // missing folder).
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->path().extension() != gameplay::kReplayExtension || !it->is_regular_file(typeEc)) continue;
    ReplayListing row;
    row.path = it->path();
    row.file = it->path().filename().string();
    // Two times per row: when, a time_t for the shown date, and stamp, the file clock's own value,
    // used for sorting.
    row.when = fileTime(it->path());
    std::error_code timeEc;
    row.stamp = it->last_write_time(timeEc);
    gameplay::Replay replay;
    std::string error;
    // Each file is read whole to learn its level, result, score and run length.
    if (!gameplay::readReplayFile(row.path.string(), replay, error)) {
      row.damaged = true;
      // With no message the reason is "not a replay"; a leading "damaged replay: " (16 characters)
      // is dropped.
      row.reason = error.empty() ? "not a replay" : error;
      // The row says "damaged" already.
      if (row.reason.rfind("damaged replay: ", 0) == 0) row.reason.erase(0, 16);
    } else {
      row.level = replay.start.levelName;
      // A custom map is named by its title, as on every other screen; else by its file.
      if (replay.start.customMode) {
        const auto meta = levelfiles::readMapMeta(replay.start.mapFile);
        if (meta && !meta->title.empty()) row.level = meta->title;
      }
      row.end = replay.result.end;
      row.score = replay.result.score;
      row.lengthMs = gameplay::runTimeMs(replay);
    }
    out.push_back(std::move(row));
  }
  // Newest first; files with equal times fall back to file name, descending, so the order is
  // stable between reads.
  std::sort(out.begin(), out.end(), [](const ReplayListing& a, const ReplayListing& b) {
    return a.stamp != b.stamp ? a.stamp > b.stamp : a.file > b.file;
  });
  return out;
}

std::string listingText(const ReplayListing& row) {
  // A damaged row shows its file in 30 columns and the reason, with no date, result or score.
  if (row.damaged) return padded(row.file, 30) + " damaged: " + row.reason;
  char date[32] = "";
  std::tm local{};
  // The date stays empty when the local time cannot be worked out.
  if (localtime_r(&row.when, &local)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
  char score[16];
  // Score right-aligned in 7 columns: 420 becomes "    420".
  std::snprintf(score, sizeof score, "%7d", row.score);
  return padded(row.level, 24) + " " + date + "  " + padded(resultName(row.end), 4) + " " + score + "  " +
         gameplay::runTimeText(static_cast<uint32_t>(row.lengthMs));
}

void openReplaysScreen(Game& game) {
  if (!game.replaysScreen.built) build(game);
  game.replaysScreen.confirming = false;
  game.replaysScreen.notice.clear();
  fillRows(game, 0);
  goToScreen(game, kReplaysScreen);
}

void drawReplaysScreen(Game& game) {
  ReplaysScreen& s = game.replaysScreen;
  if (!s.built) return;
  const menu::WidgetContext ctx = widgetContext(game);
  s.list.draw();
  // The list takes input only while no question is open, so a click on Yes or No cannot also pick
  // a row beneath it.
  if (!s.confirming) s.list.update(ctx);
  for (menu::Button* b : {&s.watch, &s.remove, &s.back}) {
    b->updateHover(ctx);
    b->draw();
  }
  s.label.draw();
  s.label.draw();
  const render::BitmapFont* font = game.menu.listFont.font;
  if (font == nullptr) return;
  if (s.rows.empty()) render::printText(*font, 130, 270, "No replays yet: every level you play is kept here.", 0, 1.0f, true);
  if (!s.notice.empty()) render::printText(*font, 112, 232, menu::ellipsize(s.notice, 80), 0, 0.9f, true);
  render::printText(*font, 252, 650, "Up/Down choose   Enter watch   Delete delete   Esc back", 0, 0.8f, true);
  if (s.confirming) {
    // The question and its buttons show only while a row is still selected.
    if (const ReplayListing* row = selectedListing(s)) {
      {
        const render::FlatCanvas canvas;
        canvas.grey(0.1f);
        canvas.quad(262, 340, 762, 490);
        canvas.grey(0.7f);
        canvas.lineLoop({{262, 340}, {262, 490}, {762, 490}, {762, 340}});
      }
      render::printText(*font, 282, 360, "Delete this replay?", 0, 1.0f, true);
      render::printText(*font, 282, 384, menu::ellipsize(row->file, 48), 0, 1.0f, true);
      for (menu::Button* b : {&s.yes, &s.no}) {
        b->updateHover(ctx);
        b->draw();
      }
    }
  }
}

void clickReplaysScreen(Game& game) {
  ReplaysScreen& s = game.replaysScreen;
  if (!s.built) return;
  const menu::WidgetContext ctx = widgetContext(game);
  if (s.confirming) {
    // While the question is open a click goes only to Yes or No; a click anywhere else does
    // nothing.
    s.yes.click(ctx) || s.no.click(ctx);
    return;
  }
  if (s.watch.click(ctx) || s.remove.click(ctx) || s.back.click(ctx)) return;
  // A click on a row selects it; when the list reports the release as a choice, that row is
  // watched.
  if (const int row = s.list.rowAt(ctx); row >= 0) s.list.select(row);
  if (s.list.noteRelease(ctx)) watchSelected(game);
}

bool replaysScreenKey(Game& game, int key, bool repeat) {
  ReplaysScreen& s = game.replaysScreen;
  if (!s.built) return false;
  if (s.confirming) {
    // Every key is taken while the question is open; held-down repeats answer nothing.
    if (repeat) return true;
    if (key == letterKey('Y') || key == vk::Return) answerDelete(game, true);
    else if (key == letterKey('N') || key == vk::Escape) answerDelete(game, false);
    return true;
  }
  // Escape is not handled here, so the caller's back action takes it.
  if (key == vk::Escape) return false;
  switch (key) {
    case vk::Up: s.list.navigate(menu::ListKey::Up); return true;
    case vk::Down: s.list.navigate(menu::ListKey::Down); return true;
    case vk::PageUp: s.list.navigate(menu::ListKey::PageUp); return true;
    case vk::PageDown: s.list.navigate(menu::ListKey::PageDown); return true;
    case vk::Home: s.list.navigate(menu::ListKey::Home); return true;
    case vk::End: s.list.navigate(menu::ListKey::End); return true;
    default: break;
  }
  // Moving through the list follows key repeat; watching and deleting need a fresh press.
  if (repeat) return true;
  if (key == vk::Return || key == letterKey('W')) watchSelected(game);
  else if (key == vk::Delete || key == letterKey('D')) askDelete(game);
  else return false;
  return true;
}

const Screen kReplaysRow = {
    "replays",
    noScreenWork,
    noScreenWork,
    [](Game& g) { menuScreenFrame(g, drawReplaysScreen); },
    drawReplaysScreen,
    replaysScreenKey,
    [](Game& g) { menuScreenPointer(g, clickReplaysScreen); },
    clickReplaysScreen,
    backToMainMenu,
    openReplaysScreen,
    false,
};

}  // namespace shell
