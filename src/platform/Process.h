#pragma once
// Child programs: started with posix_spawn from a word list (no shell ever sees them),
// every descriptor above stderr closed in the child, stdin from /dev/null, and every child
// reaped: by its owner (Poll, WaitMs, Kill) or, once let go, by a reaper thread.
//
// Command templates written the Windows way ("prog" arg "a b" c) are split into words by
// the Windows command-line rules (SplitCommandWords), so that a value that came from
// outside stays one argument whatever characters it holds.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct CommandWord {
  std::string text;          // the word after quote removal
  std::size_t start = 0;     // offset of its first character in the line
  std::size_t length = 0;    // characters of the line it took, quotes included
};

// The Windows (MSVC run-time) rules: blanks and tabs separate words outside double quotes;
// a '"' switches quoting on or off; inside quotes "" stands for one '"'; 2n backslashes
// before a '"' give n backslashes and the quote acts, 2n+1 give n backslashes and a
// literal '"'; backslashes elsewhere are literal. The first word (the program) takes no
// backslash escapes: quotes only group, as the system's own parser does.
std::vector<CommandWord> SplitCommandWords(std::string_view line);

// The inverse for display and logs: a word is quoted when it is empty or holds a blank,
// tab or quote, with the backslash rules above; the program word, first, without them.
std::string QuoteCommandWord(std::string_view word);
std::string JoinCommandWords(const std::vector<std::string>& words);

struct SpawnRequest {
  std::vector<std::string> argv;     // argv[0] names the program
  std::filesystem::path workingDir;  // empty: the parent's current directory
  // A program word without '/' is looked for here first, then along PATH (the Windows
  // search looked in the program's own directory first).
  std::filesystem::path programDir;
  // The child runs in a process group of its own and is killed (SIGKILL) when the thread
  // that started it ends, so that it never outlives a parent that was killed. Start it
  // from a thread that lives as long as the program (the GUI thread).
  bool endWithParent = false;
  // Where the child's standard error goes (created or emptied, mode 0600); empty: ours.
  std::filesystem::path stderrPath;
  // The child runs in a process group of its own (a signal to ours does not reach it), and
  // runs on when we end.
  bool ownProcessGroup = false;
};

// Every child started from now on gets a process group of its own (as ownProcessGroup).
void SetOwnProcessGroupForEveryChild(bool on);

class ChildProcess {
 public:
  enum class State { NotStarted, Running, Exited, Signalled, Released };

  ChildProcess() = default;
  ~ChildProcess();  // a running child is released to the reaper, never left a zombie
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False with the system's reason in *error when the program cannot be started (not
  // found, not executable, working directory missing).
  bool Start(const SpawnRequest& request, std::string* error = nullptr);

  // Non-blocking: true while the child runs.
  bool Poll();
  // Waits up to ms of real time (0: just look); true when the child has ended.
  bool WaitMs(int ms);
  // Ends the child: SIGTERM, and SIGKILL when it has not ended after graceMs; reaped.
  void Kill(int graceMs = 2000);
  // Lets the child run on by itself; the reaper collects it when it ends.
  void Release();

  State state() const { return state_; }
  bool Running() const { return state_ == State::Running; }
  pid_t Pid() const { return pid_; }
  // Exit status (0..255) after Exited; the signal number after Signalled; -1 otherwise.
  int ExitCode() const { return exitCode_; }
  int TermSignal() const { return signal_; }
  // True only after the child exited with status 0.
  bool Succeeded() const { return state_ == State::Exited && exitCode_ == 0; }

 private:
  void Reset();
  void Note(int status);

  pid_t pid_ = -1;
  State state_ = State::NotStarted;
  int exitCode_ = -1;
  int signal_ = -1;
};

// The program a word names: a word with '/' as it stands; otherwise the first executable
// of programDir and the PATH directories. Empty when none.
std::filesystem::path FindProgram(const std::string& word, const std::filesystem::path& programDir);

// Children released and not yet collected (for tests).
int ReleasedChildrenPending();

}  // namespace plat
