#pragma once
// Runs a program of the test (no shell) and waits for it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// Exit status of args[0] run with args; -1 when it could not start or did not exit.
// A non-empty stdoutPath receives its output; quietStderr sends its errors to /dev/null;
// searchPath looks the program up in PATH.
inline int SpawnAndWait(std::vector<std::string> args, const std::string& stdoutPath = {},
                        bool quietStderr = false, bool searchPath = false) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!stdoutPath.empty())
    posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (quietStderr) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = searchPath ? posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
