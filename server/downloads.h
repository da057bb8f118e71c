#pragma once
// Files of the web host's files folder, sent as the reply goes out.
#include <httplib.h>

#include <filesystem>

namespace server {

// Answers with a regular file's bytes, read from disk piece by piece while the reply is
// written, so no file is ever held whole in memory. A Range header of the request is
// judged here against the file's size (resolveRange): 206 with its part, 416 with
// "Content-Range: bytes */SIZE" when it starts past the end. The reply promises exactly
// the bytes it sends; a file that shrinks meanwhile ends the connection instead.
// False, with the reply untouched, when the file cannot be opened or is not a regular file.
bool serveFile(const std::filesystem::path& path, const httplib::Request& req, httplib::Response& res);

}  // namespace server
