#include "editor/app/status_file.h"

#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace editor {
namespace {

struct StatusFile {
  std::unique_ptr<QFile> file;  // open while lines are wanted
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

StatusFile& statusFile() {
  static StatusFile s = [] {
    StatusFile opened;
    const char* name = std::getenv("GRIDWRIGHT_STATUS_FILE");
    if (!name || !*name) return opened;
    opened.file = std::make_unique<QFile>(QString::fromLocal8Bit(name));
    // Appended and unbuffered: each line reaches the file in one write as it is said, so a
    // reader never sees a line of a crashed or killed editor cut short by a lost buffer.
    if (!opened.file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      std::fprintf(stderr, "gridwright: no status lines: cannot open %s: %s\n", name,
                   qPrintable(opened.file->errorString()));
      opened.file.reset();
    }
    return opened;
  }();
  return s;
}

}  // namespace

bool statusLinesOn() { return statusFile().file != nullptr; }

void statusLine(const std::string& words) {
  StatusFile& s = statusFile();
  if (!s.file) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s.start);
  std::string line = std::to_string(ms.count()) + " " + words + "\n";
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
  for (qint64 done = 0; done < qint64(line.size());) {
    const qint64 n = s.file->write(line.data() + done, qint64(line.size()) - done);
    if (n <= 0) {
      // A full disk or a gone reader: the editor goes on without its lines.
      s.file.reset();
      return;
    }
    done += n;
  }
}

std::string joinedReasons(const std::vector<std::string>& reasons) {
  std::string text;
  for (const std::string& r : reasons) text += (text.empty() ? "" : "; ") + r;
  return text;
}

}  // namespace editor
