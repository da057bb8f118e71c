#pragma once
// Starting a helper program from a test: the argument strings as posix_spawn wants them.
#include <spawn.h>
#include <unistd.h>  // environ

#include <string>
#include <vector>

// Starts args[0] (a path) with args and the file actions given; its process id, or -1.
inline pid_t spawnProgram(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}
