#pragma once
// korvana-server migrate: an SQLite store copied into another store (PostgreSQL).

namespace server {

// Exit status 0 when every row is in the target, 1 on failure, 2 on a bad command line.
int runMigrateCommand(int argc, char** argv);

}  // namespace server
