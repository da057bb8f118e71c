// Runs korvana-content once into a fresh folder and reads every file back with the
// game's own readers (bitmaps, models, the archive and maps), freealut (WAV) and
// vorbisfile (Ogg).
#include <AL/alut.h>
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_meta.h"
#include "render/bitmap.h"
#include "render/model.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty vector, so a later comparison fails instead of
// throwing.
std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder that the content_generate test filled (a ctest fixture), so the
// generator runs once for all of these tests.
class ContentFiles : public ::testing::Test {
 protected:
  static fs::path out() { return KORVANA_CONTENT_OUT; }
  static fs::path game() { return out() / "game"; }
  // Each test stops at once with a message if the generated logo is missing, since every test here
  // reads the generated folder.
  void SetUp() override { ASSERT_TRUE(fs::exists(game() / "grafika/logo.bmp")) << "content_generate did not run"; }
};

TEST_F(ContentFiles, SecondRunIsByteIdenticalToTheBuildsGameFolder) {
  // The build ran the generator once already; this run must give the same bytes.
  int compared = 0;
  // Each regular file under the new output is compared with the file at the same relative path in
  // KORVANA_GAME_DIR_PATH.
  for (const auto& e : fs::recursive_directory_iterator(game())) {
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), game());
    EXPECT_EQ(readAll(e.path()), readAll(fs::path(KORVANA_GAME_DIR_PATH) / rel)) << rel;
    ++compared;
  }
  // Requiring at least 40 files keeps an empty or half-filled folder from passing.
  EXPECT_GE(compared, 40);
  EXPECT_EQ(readAll(out() / "logo_digest.h"), readAll(KORVANA_LOGO_HEADER));
  const std::vector<uint8_t> logo = readAll(game() / "grafika/logo.bmp");
  const std::vector<uint8_t> header = readAll(out() / "logo_digest.h");
  const std::string text(header.begin(), header.end());
  // The generated header must define KORVANA_LOGO_SHA1 as the hex SHA-1 of the logo bitmap in the
  // same folder.
  EXPECT_NE(text.find("#define KORVANA_LOGO_SHA1 \"" + common::sha1Hex(logo.data(), logo.size()) + "\""), std::string::npos);
}

struct BitmapCase {
  const char* file;
  // bits is the bits-per-pixel value the file must declare.
  int width, height, bits;
};

TEST_F(ContentFiles, EveryBitmapLoadsAtItsSizeAndDepth) {
  const BitmapCase cases[] = {
      {"logo.bmp", 512, 512, 24},     {"menu.bmp", 1024, 1024, 24},    {"box.bmp", 256, 256, 24},
      {"map.bmp", 512, 512, 24},      {"cursor.bmp", 32, 32, 4},      {"cursorm.bmp", 32, 32, 1},
      {"particle.bmp", 64, 64, 8},    {"jail.bmp", 512, 512, 24},     {"arrow.bmp", 128, 128, 24},
      {"font.bmp", 256, 256, 24},     {"font2.bmp", 256, 256, 24},    {"font3.bmp", 256, 256, 24},
      {"font4.bmp", 1024, 1024, 24},  {"vezen1.bmp", 256, 256, 24},   {"vezen2.bmp", 256, 256, 24},
      {"vezen3.bmp", 256, 256, 24},   {"vezen4.bmp", 256, 256, 24},   {"vezen5.bmp", 256, 256, 24},
      {"Auto_001.bmp", 256, 256, 24}, {"Auto_002.bmp", 256, 256, 24}, {"Auto_003.bmp", 256, 256, 24},
      {"Auto_004.bmp", 256, 256, 24}, {"Auto_005.bmp", 256, 256, 24},
  };
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = readAll(game() / "grafika" / c.file);
    // A BMP file starts with a 14-byte file header and a 40-byte info header, 54 bytes together.
    ASSERT_GT(bytes.size(), 54u);
    // Offset 28, which is 14 + 14, is the low byte of the info header's bits-per-pixel field; the
    // low byte is enough for depths up to 24.
    EXPECT_EQ(bytes[28], c.bits);
    render::RgbImage img;
    ASSERT_EQ(render::decodeBitmap(bytes, img), render::BitmapError::None);
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    // The decoder always gives 3 bytes per pixel, whatever the source depth: 1-, 4- and 8-bit
    // files are expanded too.
    EXPECT_EQ(img.pixels.size(), static_cast<size_t>(c.width) * c.height * 3);
  }
}

// Cell i of a font sheet: the average brightness of its pixels and of its corner pixel.
struct CellLook {
  double mean;
  int corner;
};
// The sheet is 16 × 16 cells, so a cell is width / 16 pixels wide: 16 pixels on a 256-wide sheet,
// 64 on a 1024-wide one. Only the red byte of each pixel is read. For example, cell 33 on a 256
// sheet is column 1 and row 2, so cx = 16 and cyTop = 32.
CellLook cellLook(const render::RgbImage& img, int cell) {
  const int size = img.width / 16;
  const int cx = (cell % 16) * size, cyTop = (cell / 16) * size;
  double sum = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // RgbImage rows run bottom first.
      const int row = img.height - 1 - (cyTop + y);
      sum += img.pixels[(static_cast<size_t>(row) * img.width + cx + x) * 3];
    }
  const int row = img.height - 1 - cyTop;
  // corner is the red value of the cell's top-left pixel, found by flipping the row as above.
  return {sum / (size * size), img.pixels[(static_cast<size_t>(row) * img.width + cx) * 3]};
}

TEST_F(ContentFiles, FontSheetsHoldGlyphsAndMasksWhereTheGameLooks) {
  for (const char* f : {"font.bmp", "font2.bmp", "font3.bmp", "font4.bmp"}) {
    SCOPED_TRACE(f);
    auto img = render::loadBitmapRgb(game() / "grafika" / f, true);
    ASSERT_TRUE(img);
    // 'A' (65): colour in cell 33 on black, mask in cell 161 dark on white.
    EXPECT_GT(cellLook(*img, 33).mean, 10);
    // The glyph cells follow code minus 32: 'A' (65) is cell 33. The mask half is 128 cells
    // further on, so the mask for 'A' is cell 161.
    EXPECT_EQ(cellLook(*img, 33).corner, 0);
    EXPECT_LT(cellLook(*img, 161).mean, 230);
    EXPECT_EQ(cellLook(*img, 161).corner, 255);
    // The space draws nothing: black colour cell, white mask cell.
    EXPECT_EQ(cellLook(*img, 0).mean, 0);
    EXPECT_EQ(cellLook(*img, 128).mean, 255);
    // The mark character 149: colour cell 117, mask cell 245.
    EXPECT_GT(cellLook(*img, 117).mean, 5);
    EXPECT_LT(cellLook(*img, 245).mean, 245);
    // Unused codes above 127 stay empty.
    EXPECT_EQ(cellLook(*img, 100).mean, 0);
  }
}

struct ModelCase {
  const char* file;
  int frames;
  float scale;  // the game's world units per model unit
};

TEST_F(ContentFiles, ModelsLoadWithTheirFrameCountsAndStandUpright) {
  const ModelCase cases[] = {{"veznice.dat", 1, 0.07f},
                             {"arrow.dat", 1, 0.025f},
                             {"postava.dat", 12, 0.021f},
                             {"postava_smrt.dat", 20, 0.021f},
                             {"auto.dat", 1, 0.01875f}};
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.file);
    render::ModelData m;
    ASSERT_TRUE(render::loadModelFile(game() / "grafika" / c.file, m));
    ASSERT_GT(m.objectCount, 0);
    EXPECT_EQ(m.frameCount(), c.frames);
    EXPECT_GE(m.materialCount, 1);
    // Summing a · (b × d) / 6 over the faces gives the signed volume enclosed by the mesh, and its
    // sign shows the winding.
    double volume = 0;  // signed volume of frame 0: negative when wound clockwise from outside
    float zMin = 1e9f, zMax = -1e9f;
    for (const auto& o : m.objects) {
      EXPECT_EQ(o.frameCount, c.frames);
      EXPECT_EQ(o.animated != 0, c.frames > 1);
      EXPECT_TRUE(o.textured);
      EXPECT_EQ(o.materialIndex, 0);
      for (int f = 0; f < c.frames; ++f)
        for (int i = 0; i < o.faceCount; ++i) {
          // Faces are stored frame after frame, so frame f's faces start at f × faceCount. Texture
          // coordinates are laid out per frame in the same way.
          const auto& face = o.faces[static_cast<size_t>(f) * o.faceCount + i];
          for (int k = 0; k < 3; ++k) {
            // The indices are checked with ASSERT before they are used to index positions and
            // texCoords, so a bad index ends the test instead of reading past the arrays.
            ASSERT_LT(face.vertex[k], o.vertexCount);
            ASSERT_GE(face.texCoord[k], 0);
            ASSERT_LT(face.texCoord[k], o.texCoordCount);
            const auto& t = o.texCoords[static_cast<size_t>(f) * o.texCoordCount + face.texCoord[k]];
            EXPECT_TRUE(t.u >= 0 && t.u <= 1 && t.v >= 0 && t.v <= 1);
          }
          if (f == 0) {
            const auto& a = o.positions[face.vertex[0]];
            const auto& b = o.positions[face.vertex[1]];
            const auto& d = o.positions[face.vertex[2]];
            volume += (a.x * (b.y * d.z - b.z * d.y) - a.y * (b.x * d.z - b.z * d.x) + a.z * (b.x * d.y - b.y * d.x)) / 6.0;
          }
        }
      for (int v = 0; v < o.vertexCount; ++v) {
        zMin = std::min(zMin, o.positions[v].z);
        zMax = std::max(zMax, o.positions[v].z);
      }
    }
    // veznice.dat is left out of the closed-shape check.
    if (std::string(c.file) != "veznice.dat") {
      EXPECT_LT(volume, 0);  // closed shapes, inward winding
    }
    // The game turns model z into height (up is -z): nothing stands below the ground.
    if (std::string(c.file) != "arrow.dat") {
      // The limits are in world units. For postava.dat, at scale 0.021, zMax may be at most about
      // 0.48 model units, and -zMin must be more than about 19 model units, that is a height above
      // 0.4.
      EXPECT_LE(zMax * c.scale, 0.01f);
      EXPECT_GT(-zMin * c.scale, 0.4f);
    }
  }
}

TEST_F(ContentFiles, HudPictureIsOpaqueOnlyOnItsBars) {
  const std::vector<uint8_t> raw = readAll(game() / "grafika/interface.dat");
  // The file is an 8-byte header followed by 1024 × 1024 pixels of 4 bytes each. The header's
  // 16-bit little-endian width and height sit at bytes 0 and 4.
  ASSERT_EQ(raw.size(), 8u + 1024u * 1024u * 4u);
  EXPECT_EQ(raw[0] | raw[1] << 8, 1024);
  EXPECT_EQ(raw[4] | raw[5] << 8, 1024);
  // Screen pixel (x, y from the top) is picture row 1023 - y (rows stored bottom first).
  auto alpha = [&](int x, int y) { return raw[8 + (static_cast<size_t>(1023 - y) * 1024 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(512, 384), 0);
  EXPECT_EQ(alpha(100, 100), 0);
  for (int x : {699, 765, 828, 893}) EXPECT_GT(alpha(x, 21), 200) << x;
  EXPECT_GT(alpha(30, 750), 100);
  EXPECT_GT(alpha(520, 750), 100);
}

TEST_F(ContentFiles, GroundUnderTheMazeAndJailIsFlat) {
  // The height map is 256 × 256 samples of one byte each. The loops look at every 8th sample each
  // way, 1024 samples in all.
  const std::vector<uint8_t> h = readAll(game() / "grafika/height.dat");
  ASSERT_EQ(h.size(), 65536u);
  int hills = 0;
  for (int z = 0; z < 256; z += 8)
    for (int x = 0; x < 256; x += 8) {
      // World ((X - 85) 0.4, (Z - 65) 0.4): the walls span -0.75..36.75, the jail to z 45.
      const float wx = (x - 85) * 0.4f, wz = (z - 65) * 0.4f;
      if (wx > -4 && wx < 40 && wz > -4 && wz < 48) {
        EXPECT_EQ(h[z * 256 + x], 0) << x << "," << z;
      }
      if (h[z * 256 + x] > 40) ++hills;
    }
  // Requiring more than 100 sampled heights above 40 keeps an all-flat map from passing.
  EXPECT_GT(hills, 100);
}

TEST_F(ContentFiles, SoundsLoadThroughFreealut) {
  ASSERT_TRUE(alutInit(nullptr, nullptr));
  for (const char* f : {"gunfire.wav", "checkbox.wav", "siren.wav"}) {
    SCOPED_TRACE(f);
    ALenum format = 0;
    ALsizei size = 0;
    ALfloat freq = 0;
    // freealut returns a malloc'd buffer, which the caller releases with free.
    void* data = alutLoadMemoryFromFile((game() / "sound" / f).c_str(), &format, &size, &freq);
    ASSERT_NE(data, nullptr) << alutGetErrorString(alutGetError());
    // Each sound must be mono 16-bit at 22050 Hz and hold more than 1000 bytes of samples.
    EXPECT_EQ(format, AL_FORMAT_MONO16);
    EXPECT_EQ(freq, 22050.0f);
    EXPECT_GT(size, 1000);
    std::free(data);
  }
  alutExit();
}

TEST_F(ContentFiles, SongsDecodeAndLastAtLeastAMinute) {
  int songs = 0;
  for (const auto& e : fs::directory_iterator(game() / "music")) {
    SCOPED_TRACE(e.path().string());
    OggVorbis_File vf;
    // ov_fopen returns 0 on success. Every entry in the music folder is opened as Ogg Vorbis, so
    // any other file there fails the test.
    ASSERT_EQ(ov_fopen(e.path().c_str(), &vf), 0);
    EXPECT_GE(ov_time_total(&vf, -1), 60.0);
    const vorbis_info* vi = ov_info(&vf, -1);
    EXPECT_EQ(vi->channels, 2);
    char buf[4096];
    int section = 0;
    long total = 0;
    for (int i = 0; i < 50; ++i) {
      // The arguments ask for little-endian, 16-bit, signed samples. A negative result is a decode
      // error and 0 is the end of the stream; up to 50 buffers of 4096 bytes are read.
      const long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
      ASSERT_GE(n, 0);
      total += n;
    }
    EXPECT_GT(total, 0);
    ov_clear(&vf);
    ++songs;
  }
  EXPECT_GE(songs, 3);
}

TEST_F(ContentFiles, CampaignArchiveAndSampleMapsLoad) {
  const fs::path archive = game() / "levels/levels.lev";
  const uint16_t count = levelfiles::countPackEntries(archive);
  int sources = 0;
  for (const auto& e : fs::directory_iterator(fs::path(KORVANA_CONTENT_LEVELS) / "campaign"))
    if (e.path().extension() == ".txt") ++sources;
  // The archive holds one entry per campaign source file, named level1 to levelN.
  EXPECT_EQ(count, sources);
  EXPECT_GE(count, 15);
  for (int n = 1; n <= count; ++n) {
    SCOPED_TRACE(n);
    auto bytes = levelfiles::readPackEntryToMemory(archive, "level" + std::to_string(n));
    ASSERT_TRUE(bytes);
    // The editor saves at level 9.
    ASSERT_GE(bytes->size(), 2u);
    EXPECT_EQ((*bytes)[0], 0x78);
    EXPECT_EQ((*bytes)[1], 0xDA);
    levelfiles::MapData map;
    // Each entry must load as a map with at least one convict per car, an escape speed of at least
    // 1000 and some walls.
    ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(*bytes, map));
    EXPECT_GE(map.convictsPerCar, 1);
    EXPECT_GE(map.escapeSpeedMs, 1000);
    EXPECT_FALSE(map.walls.empty());
  }
  int samples = 0;
  for (const auto& e : fs::directory_iterator(game() / "levels")) {
    if (e.path().extension() != ".lvx") continue;
    levelfiles::MapData map;
    // Every .lvx file in the levels folder is loaded from disk, and there must be at least four.
    EXPECT_TRUE(levelfiles::loadLevelMap(e.path(), map)) << e.path();
    ++samples;
  }
  EXPECT_GE(samples, 4);
}

// The value of a source map's "; <key>:" comment line.
std::string sourceLine(const fs::path& text, const std::string& key) {
  std::ifstream in(text);
  std::string line;
  const std::string prefix = "; " + key + ": ";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return "";
}

// Each map carries the title and hint its source labels, after the map's own stream:
// campaign entries (the entry count stays the level count) and sample maps alike.
TEST_F(ContentFiles, MapsCarryTitleAndHintFromTheirSources) {
  std::vector<fs::path> campaign;
  for (const auto& e : fs::directory_iterator(fs::path(KORVANA_CONTENT_LEVELS) / "campaign"))
    if (e.path().extension() == ".txt") campaign.push_back(e.path());
  // The sorted source names are matched to entries in order: the i-th source goes with level(i +
  // 1). This relies on the file names sorting in level order.
  std::sort(campaign.begin(), campaign.end());
  const fs::path archive = game() / "levels/levels.lev";
  for (size_t i = 0; i < campaign.size(); ++i) {
    SCOPED_TRACE(campaign[i].filename().string());
    const auto bytes = levelfiles::readPackEntryToMemory(archive, "level" + std::to_string(i + 1));
    ASSERT_TRUE(bytes);
    const auto meta = levelfiles::readMapMeta(*bytes);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->title, sourceLine(campaign[i], "name"));
    EXPECT_EQ(meta->hint, sourceLine(campaign[i], "hint"));
    EXPECT_FALSE(meta->hint.empty());
  }
  const fs::path sample = fs::path(KORVANA_CONTENT_LEVELS) / "custom/sample_maze.txt";
  const auto meta = levelfiles::readMapMetaFile(game() / "levels/sample_maze.lvx");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->hint, sourceLine(sample, "hint"));
}

TEST_F(ContentFiles, ContactSheetIsAPng) {
  const fs::path sheet = out() / "sheet.png";
  // Paths are quoted and standard output is discarded. std::system returns 0 when the command
  // exits with status 0.
  const std::string cmd = std::string("\"") + KORVANA_CONTENT_EXE + "\" --contact-sheet \"" + sheet.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<uint8_t> png = readAll(sheet);
  ASSERT_GT(png.size(), 1000u);
  // A PNG file starts with one byte and then the letters "PNG".
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

// One plan of 300 x 300 pixels per campaign level and sample map, six to a row.
TEST_F(ContentFiles, LevelSheetHasAPlanForEveryMap) {
  int maps = 0;
  for (const char* folder : {"campaign", "custom"})
    for (const auto& e : fs::directory_iterator(fs::path(KORVANA_CONTENT_LEVELS) / folder))
      maps += e.path().extension() == ".txt";
  const fs::path sheet = out() / "levels.png";
  const std::string cmd = std::string("\"") + KORVANA_CONTENT_EXE + "\" --levels \"" + KORVANA_CONTENT_LEVELS +
                          "\" --level-sheet \"" + sheet.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<uint8_t> png = readAll(sheet);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  // be32 reads a big-endian 32-bit value, the byte order PNG uses. The IHDR width and height
  // follow the 8-byte signature and the chunk's 4-byte length and 4-byte type, so they are at
  // offsets 16 and 20.
  auto be32 = [&](size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
  // Rows round up: 20 maps give (20 + 5) / 6 = 4 rows, so the height is 4 × 338 + 14 = 1366 and
  // the width is 6 × 314 + 14 = 1898.
  const int rows = (maps + 5) / 6;
  EXPECT_EQ(be32(16), 6 * (300 + 14) + 14);          // IHDR width
  EXPECT_EQ(be32(20), rows * (300 + 14 + 24) + 14);  // IHDR height
}

}  // namespace
