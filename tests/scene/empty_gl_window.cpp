// The baseline of the start-up, menu and memory benchmarks (scripts/bench.d): an SDL
// window of the game's size with the game's GL context, 300 frames cleared and swapped.
// On standard error "first frame" as soon as the first is swapped; on standard output
// the median frame time and the process's peak resident size from /proc/self/status.
//
//   empty_gl_window [WIDTH HEIGHT]   prints "frame median X ms" and "peak resident N kB"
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
  game.window.destroy();
  std::printf("peak resident %ld kB\n", peakKb);
  return peakKb > 0 ? 0 : 1;
}
