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
  onFailure_ = handler ? std::move(handler) : FailureHandler(printLogFailure);
}

void Log::openLog(const std::filesystem::path& path, const char* fmt, ...) {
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
void Log::writeIndented(const char* prefix, const char* fmt, va_list args) {
  if (depth_ > 0) {
    for (int32_t i = 0; i < depth_; ++i) std::fputs(">>", file_);
    std::fputc(' ', file_);
  }
  std::fputs(prefix, file_);
  std::vfprintf(file_, fmt, args);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void Log::beginSection(const char* fmt, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, fmt);
  writeIndented("", fmt, args);
  va_end(args);
  ++depth_;
}

void Log::endSection() {
  if (!file_) return;
  std::fputc('\n', file_);
  std::fflush(file_);
  --depth_;
}

void Log::logLine(const char* fmt, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, fmt);
  writeIndented("", fmt, args);
  va_end(args);
}

void Log::logWarning(const char* fmt, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, fmt);
  writeIndented("WARNING : ", fmt, args);
  va_end(args);
}

void Log::logError(const char* fmt, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, fmt);
  writeIndented("ERROR : ", fmt, args);
  va_end(args);
}

void Log::closeLog() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace common
