#pragma once
// Resident memory of a process as Linux reports it in /proc/PID/status.
#include <fstream>
#include <sstream>
#include <string>

// A field of /proc/PID/status such as "VmRSS" or "VmHWM" (the peak) in kB, or -1.
inline long procStatusKb(const std::string& pid, const std::string& field) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      std::istringstream value(line.substr(field.size() + 1));
      long kb = -1;
      value >> kb;
      return kb;
    }
  }
  return -1;
}

// Lowers this process's peak (VmHWM) to what it holds now, so that the next reading
// shows the peak of what follows. False when the kernel does not offer it.
inline bool resetPeakMemory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}
