// The baseline of the start-up, menu and memory benchmarks (scripts/bench.d): an SDL
// window of the game's size with the game's GL context, 300 frames cleared and swapped.
// On standard error "first frame" as soon as the first is swapped; on standard output
// the median frame time and the process's peak resident size from /proc/self/status.
//
//   empty_gl_window [WIDTH HEIGHT [SMAPS]]   prints "frame median X ms" and "peak resident N kB";
//                                            with SMAPS, copies /proc/self/smaps there at the end
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "shell/app.h"
#include "shell/game.h"

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 1024, height = argc > 2 ? std::atoi(argv[2]) : 768;
  platform::setMessageBoxesShown(false);
  static shell::Game game;  // large; kept off the stack
  if (!game.window.create("empty window", width, height, false)) return 1;
  shell::initGl(game, width, height);
  std::vector<double> frameMs;
  for (int i = 0; i < 300; ++i) {
    platform::Message message;
    while (platform::peekMessage(message)) {
    }
    const auto start = std::chrono::steady_clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    game.window.swapBuffers();
    frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (i == 0) {
      std::fprintf(stderr, "first frame\n");
      std::fflush(stderr);
    }
  }
  std::nth_element(frameMs.begin(), frameMs.begin() + 150, frameMs.end());
  std::printf("frame median %.3f ms\n", frameMs[150]);
  long peakKb = -1;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmHWM:", 6) == 0) peakKb = std::atol(line + 6);
    std::fclose(f);
  }
  if (argc > 3) {
    // What is resident where, for the memory benchmark's account of the difference.
    std::FILE* in = std::fopen("/proc/self/smaps", "r");
    std::FILE* out = std::fopen(argv[3], "w");
    char buffer[4096];
    std::size_t n = 0;
    while (in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
  }
  game.window.destroy();
  std::printf("peak resident %ld kB\n", peakKb);
  return peakKb > 0 ? 0 : 1;
}
