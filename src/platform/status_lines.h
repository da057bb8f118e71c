#pragma once
// Status lines: one line for each change of what the game shows (screen, level start
// and end, pause), appended to the file or named pipe that KORVANA_STATUS_FILE names, so
// that a test or a tool waits on the game's state rather than on the clock.
// docs/ARCHITECTURE.md ("Status lines") gives the lines.
// Off unless the variable is set; then a call is one test of a flag.

namespace platform {

// Whether the variable named a file that could be opened (read once, on the first call).
bool statusLinesOn();

// Writes the millisecond clock (platform::ticksMs), a space, text and a newline as one
// write, so a reader never sees half a line. Nothing when status lines are off; a failed
// write turns them off.
void statusLine(const char* text);

}  // namespace platform
