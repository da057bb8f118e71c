/*
 * Sends log text either to a file, flushed after each write, or to an in-memory string after
 * openMemory; put() is the single sink that chooses between them. writeIndented formats one
 * printf-style line behind ">>" per nesting level, and beginSection and endSection raise and lower
 * that level. Every public writer returns early unless isOpen(), so calls before openLog or
 * openMemory are dropped. A memory log's text moves into a file log through takeText and
 * writeText, which re-indents it to the receiving log's depth.
 */
#include "common/log.h"

#include <cstdarg>
#include <utility>

#include "common/cp1250.h"

namespace common {

void printLogFailure(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", cp1250ToUtf8(caption).c_str(), cp1250ToUtf8(text).c_str());
}

Log::Log() : onFailure_(printLogFailure) {}

Log::~Log() { closeLog(); }

void Log::setFailureHandler(FailureHandler handler) {
  // Calling an empty std::function throws, so an empty handler is replaced by the default and
  // openLog's failure path can always report.
  onFailure_ = handler ? std::move(handler) : FailureHandler(printLogFailure);
}

void Log::openLog(const std::filesystem::path& path, const char* fmt, ...) {
  // A second open while a file is open is ignored; the first file and its header stay.
  if (file_) return;
  file_ = std::fopen(path.c_str(), "wt");
  if (!file_) {
    onFailure_(kLogFailText, kLogFailCaption);
    return;
  }
  std::fputs(">>>>> ", file_);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(file_, fmt, args);
  va_end(args);
  std::fputs(" <<<<<\n\n", file_);
  std::fflush(file_);
}

// Lines are flushed one by one so the log is complete up to a crash.
void Log::put(std::string_view text) {
  // put runs only after isOpen() was true, so file_ is non-null whenever memory_ is false.
  if (memory_) {
    text_.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

void Log::writeIndented(const char* prefix, const char* fmt, va_list args) {
  std::string line;
  if (depth_ > 0) {
    for (int32_t i = 0; i < depth_; ++i) line += ">>";
    line += ' ';
  }
  line += prefix;
  va_list copy;
  va_copy(copy, args);
  // vsnprintf consumes a va_list, so this sizing pass uses a copy and args stays usable for the
  // real write.
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // An empty message (0) or a format error (negative) leaves only the indent, the prefix and the
  // newline.
  if (n > 0) {
    const size_t at = line.size();
    // One extra byte for vsnprintf's terminating NUL, trimmed again below: a 5-character message
    // grows line by 6, then shrinks it by 1.
    line.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data() + at, static_cast<size_t>(n) + 1, fmt, args);
    line.resize(at + static_cast<size_t>(n));
  }
  line += '\n';
  put(line);
}

void Log::beginSection(const char* fmt, ...) {
  if (!isOpen()) return;
  va_list args;
  va_start(args, fmt);
  writeIndented("", fmt, args);
  va_end(args);
  ++depth_;
}

void Log::endSection() {
  if (!isOpen()) return;
  put("\n");
  --depth_;
}

void Log::logLine(const char* fmt, ...) {
  if (!isOpen()) return;
  va_list args;
  va_start(args, fmt);
  writeIndented("", fmt, args);
  va_end(args);
}

void Log::logWarning(const char* fmt, ...) {
  if (!isOpen()) return;
  va_list args;
  va_start(args, fmt);
  writeIndented("WARNING : ", fmt, args);
  va_end(args);
}

void Log::logError(const char* fmt, ...) {
  if (!isOpen()) return;
  va_list args;
  va_start(args, fmt);
  writeIndented("ERROR : ", fmt, args);
  va_end(args);
}

void Log::closeLog() {
  // Closing also ends a memory log and drops any text not yet taken; depth_ is left as it is.
  memory_ = false;
  text_.clear();
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

void Log::openMemory() {
  if (isOpen()) return;
  memory_ = true;
}

std::string Log::takeText() {
  std::string out;
  out.swap(text_);
  return out;
}

void Log::writeText(std::string_view text) {
  if (!isOpen() || text.empty()) return;
  // At depth 0 the text goes out unchanged.
  if (depth_ <= 0) return put(text);
  std::string marks;
  for (int32_t i = 0; i < depth_; ++i) marks += ">>";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // A last line without a newline is copied through to the end of the text.
    const size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    // A section's closing blank line stays blank; a line indented already gets the
    // deeper marks before its own, as if written at its whole depth here.
    if (text[at] != '\n') out += text[at] == '>' ? marks : marks + ' ';
    // At depth 2, "a\n" becomes ">>>> a\n", ">> b\n" becomes ">>>>>> b\n", and "\n" stays "\n".
    out.append(text.substr(at, stop - at));
    at = stop;
  }
  put(out);
}

}  // namespace common
