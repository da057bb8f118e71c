#include "downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "http_checks.h"

namespace server {

namespace {

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr const char* kFileType = "application/octet-stream";

}  // namespace

bool serveFile(const std::filesystem::path& path, const httplib::Request& req, httplib::Response& res) {
  auto file = std::make_shared<OpenFile>();
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<std::size_t>(st.st_size);

  ByteRange range;
  if (req.has_header("Range")) range = resolveRange(req.get_header_value("Range"), size);
  if (range.kind == ByteRange::Unsatisfiable) {
    // No body: the library would cut a body by the request's ranges once more.
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return true;
  }
  std::size_t base = 0, length = size;
  if (range.kind == ByteRange::Part) {
    base = range.offset;
    length = range.length;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(base) + "-" + std::to_string(base + length - 1) + "/" +
                                        std::to_string(size));
  }
  if (length == 0) {
    res.set_content("", kFileType);
    return true;
  }
  // The library asks for [offset, length) of the reply until all of it is written and
  // trusts the provider to move on: it either writes every byte asked for or fails.
  res.set_content_provider(length, kFileType,
                           [file, base, length](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                             if (offset >= length || want == 0) return false;
                             const std::size_t end = offset + std::min(want, length - offset);
                             char buf[65536];
                             while (offset < end) {
                               const ssize_t n = ::pread(file->fd, buf, std::min(sizeof buf, end - offset),
                                                         off_t(base + offset));
                               // A file that shrank while it was sent ends the reply short.
                               if (n <= 0 || !sink.write(buf, std::size_t(n))) return false;
                               offset += std::size_t(n);
                             }
                             return true;
                           });
  return true;
}

}  // namespace server
