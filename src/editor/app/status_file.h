#pragma once
// gridwright's status lines, for tests that drive the real program: with
// GRIDWRIGHT_STATUS_FILE set, the editor appends a line for each thing a test waits for,
// "<ms> <words>" as the game's status lines are: "trial done" when the trial runs end,
// "publish refused R" (the editor's own check or the host's), "publish queued N",
// "publish published ID", "publish dropped R" and "publish failed R" (no answer, no
// decision in time). Without the variable nothing is written.
#include <string>
#include <vector>

namespace editor {

bool statusLinesOn();
// Appends one line; a line feed inside `words` becomes a blank.
void statusLine(const std::string& words);
// Reasons as one line's words: "no title; no author".
std::string joinedReasons(const std::vector<std::string>& reasons);

}  // namespace editor
