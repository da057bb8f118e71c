#pragma once
// The game's plain-text log: a framed header line, nested sections shown by
// ">>" per level, and warning and error prefixes. Every operation does nothing
// while no file is open.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace common {

// The message shown when the log cannot be created, as code page 1250 bytes.
inline constexpr const char* kLogFailText = "Chyba";
inline constexpr const char* kLogFailCaption = "Nelze vytvo\xF8it logovac\xED soubor";

class Log {
 public:
  // Called with (text, caption) in code page 1250 when the file cannot be
  // created; the platform layer installs one that shows a message box.
  using FailureHandler = std::function<void(const char* text, const char* caption)>;

  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void setFailureHandler(FailureHandler handler);

  void openLog(const std::filesystem::path& path, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void beginSection(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void endSection();
  void logLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void logWarning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void logError(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void closeLog();

  // A log kept in memory instead of a file, for work on another thread whose lines the
  // owner's log takes over later (takeText, then writeText there). No header line.
  void openMemory();
  // What a memory log holds, emptied.
  std::string takeText();
  // Lines another log wrote, appended as they are (each indented by this log's depth).
  void writeText(std::string_view text);

  bool isOpen() const { return file_ != nullptr || memory_; }
  int32_t depth() const { return depth_; }

 private:
  void writeIndented(const char* prefix, const char* fmt, va_list args);
  void put(std::string_view text);

  std::FILE* file_ = nullptr;
  bool memory_ = false;
  std::string text_;  // a memory log's lines
  int32_t depth_ = 0;
  FailureHandler onFailure_;
};

// The default failure handler: both texts, converted to UTF-8, on standard error.
void printLogFailure(const char* text, const char* caption);

}  // namespace common
