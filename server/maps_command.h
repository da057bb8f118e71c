#pragma once
// korvana-server maps: the operator's view of published maps, and hiding one.

namespace server {

// maps hide ID | unhide ID | show ID | list [--hidden], each with --db FILE|URI. Exit status
// 0 when done, 1 when there is no such map or the store failed, 2 on a bad command line.
int runMapsCommand(int argc, char** argv);

}  // namespace server
