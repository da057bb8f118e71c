#include "downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace server {

namespace {

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool serveFile(const std::filesystem::path& path, httplib::Response& res) {
  auto file = std::make_shared<OpenFile>();
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {
    res.set_content("", "application/octet-stream");
    return true;
  }
  res.set_content_provider(size, "application/octet-stream",
                           [file, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             char buf[65536];
                             const std::size_t end = std::min(size, offset + length);
                             while (offset < end) {
                               const ssize_t n = ::pread(file->fd, buf, std::min(sizeof buf, end - offset),
                                                         off_t(offset));
                               // A file that shrank while it was sent ends the reply short.
                               if (n <= 0 || !sink.write(buf, std::size_t(n))) return false;
                               offset += std::size_t(n);
                             }
                             return true;
                           });
  return true;
}

}  // namespace server
