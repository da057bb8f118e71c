// korvana-content: writes every data file of the game folder from code and the text
// maps of content/levels, the same bytes on every run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bundle.h"
#include "common/safe_file.h"
#include "common/sha1.h"
#include "gameplay/clicks_file.h"

namespace fs = std::filesystem;

namespace content {
// Fills clicksOut and returns false when the built-in player does not win the map.
bool solveMap(const std::string& mapPath, int dyingFrames, std::string& clicksOut);
int levelTools(const fs::path& levelsDir, bool report, bool writeClicks, const fs::path& sheetPath);
}

namespace {

// Errors print to stderr; --help passes stdout.
void usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: korvana-content [--out GAME_DIR] [--levels CONTENT_LEVELS_DIR]\n"
               "                       [--digest-header FILE] [--contact-sheet FILE.png] [--icon FILE.png]\n"
               "                       [--stamp FILE]\n"
               "       korvana-content --levels CONTENT_LEVELS_DIR [--report] [--write-clicks] [--level-sheet FILE.png]\n"
               "                       (the level table, the built-in player's clicks as the stored ones, plans of the maps)\n"
               "       korvana-content --solve MAP.lvx [--dying-frames N]   (prints a winning clicks file)\n"
               "       korvana-content --help\n");
}

// Writes only when the bytes differ, so unchanged files keep their times.
bool writeIfChanged(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // The error_code overloads keep a missing file from throwing; comparing sizes first skips
  // reading a file whose length already differs.
  std::error_code ec;
  if (fs::exists(path, ec) && fs::file_size(path, ec) == bytes.size()) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == bytes) return true;
  }
  // A failure to create the folder is left to writeFileAtomically, whose result decides.
  fs::create_directories(path.parent_path(), ec);
  return common::writeFileAtomically(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  // --help counts only as the sole argument; among other options it reaches the loop below, which
  // rejects it with exit code 2.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--solve") == 0) {
    // --dying-frames is read only with exactly five arguments; atoi gives 0 for text that is not a
    // number, and 346 turns any value below 1 into 20.
    const int dying = (argc == 5 && std::strcmp(argv[3], "--dying-frames") == 0) ? std::atoi(argv[4]) : 20;
    std::string clicks;
    if (!content::solveMap(argv[2], dying > 0 ? dying : 20, clicks)) {
      std::fprintf(stderr, "korvana-content: the built-in player does not win %s\n", argv[2]);
      return 1;
    }
    // Prints the clicks header with the winning-clicks comment and no clicks of its own, then the
    // solver's clicks.
    std::printf("%s%s", gameplay::formatClicks({}, gameplay::kWinningClicksComment).c_str(), clicks.c_str());
    return 0;
  }
  fs::path outDir, levelsDir, digestHeader, sheetPath, iconPath, stampPath, levelSheetPath;
  bool report = false, writeClicks = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value; false when the option comes last.
    auto value = [&](fs::path& target) {
      if (i + 1 >= argc) return false;
      target = argv[++i];
      return true;
    };
    bool ok = false;
    if (arg == "--report") ok = report = true;
    else if (arg == "--write-clicks") ok = writeClicks = true;
    else if (arg == "--level-sheet") ok = value(levelSheetPath);
    else if (arg == "--out") ok = value(outDir);
    else if (arg == "--levels") ok = value(levelsDir);
    else if (arg == "--digest-header") ok = value(digestHeader);
    else if (arg == "--contact-sheet") ok = value(sheetPath);
    else if (arg == "--icon") ok = value(iconPath);
    else if (arg == "--stamp") ok = value(stampPath);
    // An unknown option or an option missing its value ends the run with exit code 2.
    if (!ok) {
      usage();
      return 2;
    }
  }
  // Any of the three level options selects the level tools; --out, --icon and the other outputs
  // are then ignored.
  if (report || writeClicks || !levelSheetPath.empty()) {
    if (levelsDir.empty()) {
      usage();
      return 2;
    }
    return content::levelTools(levelsDir, report, writeClicks, levelSheetPath);
  }
  // --stamp alone is not enough to run.
  if (outDir.empty() && sheetPath.empty() && digestHeader.empty() && iconPath.empty()) {
    usage();
    return 2;
  }

  const auto started = std::chrono::steady_clock::now();
  content::Bundle bundle;
  try {
    // Pictures and fonts are always built; models, the height field, sounds and music only when
    // files or the digest are wanted, and levels only when --levels is also given.
    content::makePictures(bundle);
    content::makeFonts(bundle);
    if (!outDir.empty() || !digestHeader.empty()) {
      content::makeModels(bundle);
      content::makeHeightField(bundle);
      content::makeSounds(bundle);
      content::makeMusic(bundle);
      if (!levelsDir.empty()) content::makeLevels(bundle, levelsDir.string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvana-content: %s\n", e.what());
    return 1;
  }

  if (!outDir.empty()) {
    // The first file that cannot be written stops the run; files written before it stay.
    for (const auto& f : bundle.files) {
      if (!writeIfChanged(outDir / f.path, f.bytes)) {
        std::fprintf(stderr, "korvana-content: cannot write %s\n", (outDir / f.path).c_str());
        return 1;
      }
    }
  }
  if (!digestHeader.empty()) {
    const content::GeneratedFile* logo = bundle.find("grafika/logo.bmp");
    // The digest is taken over the generated bytes, so the header changes exactly when the logo's
    // bytes do.
    const std::string digest = common::sha1Hex(logo->bytes.data(), logo->bytes.size());
    const std::string text = "#pragma once\n// SHA-1 of the generated grafika/logo.bmp; the game refuses a different logo.\n"
                             "#define KORVANA_LOGO_SHA1 \"" + digest + "\"\n";
    if (!writeIfChanged(digestHeader, std::vector<uint8_t>(text.begin(), text.end()))) {
      std::fprintf(stderr, "korvana-content: cannot write %s\n", digestHeader.c_str());
      return 1;
    }
  }
  if (!sheetPath.empty()) {
    const std::vector<uint8_t> png = content::encodePng(content::contactSheet(bundle));
    // The contact sheet is written on every run, not only when its bytes change.
    if (!common::writeFileAtomically(sheetPath, png)) {
      std::fprintf(stderr, "korvana-content: cannot write %s\n", sheetPath.c_str());
      return 1;
    }
  }
  if (!iconPath.empty() && !writeIfChanged(iconPath, content::encodePng(content::appIcon(), true))) {
    std::fprintf(stderr, "korvana-content: cannot write %s\n", iconPath.c_str());
    return 1;
  }
  if (!stampPath.empty()) {
    // The stamp holds just the file count, e.g. "42 files"; a failed write returns 1 without a
    // message.
    const std::string stamp = std::to_string(bundle.files.size()) + " files\n";
    if (!common::writeFileAtomically(stampPath, std::vector<uint8_t>(stamp.begin(), stamp.end()))) return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("korvana-content: %zu files in %.1f s\n", bundle.files.size(), seconds);
  return 0;
}
