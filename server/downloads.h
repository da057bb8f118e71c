#pragma once
// Files of the web host's files folder, sent as the reply goes out.
#include <httplib.h>

#include <filesystem>

namespace server {

// Answers with a regular file's bytes, read from disk piece by piece while the reply is
// written (a range reads only its part), so no file is ever held whole in memory.
// False, with the reply untouched, when the file cannot be opened or is not a regular file.
bool serveFile(const std::filesystem::path& path, httplib::Response& res);

}  // namespace server
