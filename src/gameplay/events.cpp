/*
 * Formats an event as the simulator's text line: the frame, a word for the kind, then the colour
 * and/or the score. Six kinds are printed, and every other kind gives an empty string.
 */
#include "gameplay/events.h"

#include <cstdio>

namespace gameplay {

std::string describeEvent(int frame, const Event& e) {
  // snprintf never writes past these 96 bytes.
  char line[96];
  switch (e.type) {
    case EventType::Release: std::snprintf(line, sizeof line, "%d release %d", frame, e.colour); break;
    case EventType::Shot: std::snprintf(line, sizeof line, "%d shot %d", frame, e.colour); break;
    case EventType::Escape: std::snprintf(line, sizeof line, "%d escape %d %d", frame, e.colour, e.score); break;
    case EventType::Death: std::snprintf(line, sizeof line, "%d death %d %d", frame, e.colour, e.score); break;
    case EventType::LevelWon: std::snprintf(line, sizeof line, "%d won %d", frame, e.score); break;
    case EventType::LevelLost: std::snprintf(line, sizeof line, "%d lost %d", frame, e.score); break;
    // LevelStarted, Siren, ArrowTurned and the screen outcomes fall here and print nothing.
    default: return {};
  }
  return line;
}

}  // namespace gameplay
