#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace plat {

namespace {

std::atomic<int> g_releasedPending{0};
std::atomic<bool> g_ownGroups{false};

void RealSleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool IsExecutableFile(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// fork and exec for a child that must end with us: posix_spawn cannot ask for a
// parent-death signal. Between fork and exec the child only makes system calls.
int SpawnBoundToParent(pid_t& pid, const char* program, char* const argv[], const char* workDir,
                       const char* stderrPath) {
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    return err;
  }
  if (child == 0) {
    auto die = [&](int err) {
      ssize_t ignored = ::write(pipeFd[1], &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    };
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) die(errno);
    if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) die(errno);
    if (stderrPath) {
      const int err = ::open(stderrPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
      if (err < 0 || ::dup2(err, 2) < 0) die(errno);
    }
    if (workDir && ::chdir(workDir) != 0) die(errno);
    // Nothing of the parent but stdout and stderr reaches the program.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program, argv, environ);
    die(errno);
  }
  ::close(pipeFd[1]);
  int childErr = 0;
  ssize_t n;
  while ((n = ::read(pipeFd[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
  }
  ::close(pipeFd[0]);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return childErr ? childErr : ENOEXEC;
  }
  pid = child;
  return 0;
}

}  // namespace

std::vector<CommandWord> SplitCommandWords(std::string_view line) {
  std::vector<CommandWord> words;
  std::size_t i = 0;
  const std::size_t n = line.size();
  bool first = true;
  while (true) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    CommandWord w;
    w.start = i;
    bool quoted = false;
    if (first) {
      // The program word: quotes group, nothing is escaped.
      while (i < n && (quoted || !IsBlank(line[i]))) {
        if (line[i] == '"')
          quoted = !quoted;
        else
          w.text += line[i];
        ++i;
      }
      first = false;
    } else {
      while (i < n && (quoted || !IsBlank(line[i]))) {
        char c = line[i];
        if (c == '\\') {
          std::size_t k = i;
          while (k < n && line[k] == '\\') ++k;
          const std::size_t count = k - i;
          if (k < n && line[k] == '"') {
            w.text.append(count / 2, '\\');
            if (count % 2 == 1) {
              w.text += '"';
              i = k + 1;
            } else {
              i = k;  // the quote acts below
            }
          } else {
            w.text.append(count, '\\');
            i = k;
          }
          continue;
        }
        if (c == '"') {
          if (quoted && i + 1 < n && line[i + 1] == '"') {
            w.text += '"';
            i += 2;
            continue;
          }
          quoted = !quoted;
          ++i;
          continue;
        }
        w.text += c;
        ++i;
      }
    }
    w.length = i - w.start;
    words.push_back(std::move(w));
  }
  return words;
}

std::string QuoteCommandWord(std::string_view word) {
  bool needs = word.empty();
  for (char c : word)
    if (c == ' ' || c == '\t' || c == '"') needs = true;
  if (!needs) return std::string(word);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
      out += '"';
    } else {
      out.append(backslashes, '\\');
      out += c;
    }
    backslashes = 0;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string JoinCommandWords(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) {
      out += ' ';
      out += QuoteCommandWord(words[i]);
    } else if (words[i].empty() || words[i].find_first_of(" \t") != std::string::npos) {
      // The program word takes its backslashes as they stand, even before the closing quote.
      out += '"' + words[i] + '"';
    } else {
      out += words[i];
    }
  }
  return out;
}

std::filesystem::path FindProgram(const std::string& word, const std::filesystem::path& programDir) {
  if (word.empty()) return {};
  if (word.find('/') != std::string::npos) return word;
  if (!programDir.empty() && IsExecutableFile(programDir / word)) return programDir / word;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / word;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

ChildProcess::~ChildProcess() { Release(); }

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(o.pid_), state_(o.state_), exitCode_(o.exitCode_), signal_(o.signal_) {
  o.Reset();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    Release();
    pid_ = o.pid_;
    state_ = o.state_;
    exitCode_ = o.exitCode_;
    signal_ = o.signal_;
    o.Reset();
  }
  return *this;
}

void ChildProcess::Reset() {
  pid_ = -1;
  state_ = State::NotStarted;
  exitCode_ = -1;
  signal_ = -1;
}

bool ChildProcess::Start(const SpawnRequest& req, std::string* error) {
  Release();
  Reset();
  auto fail = [&](int code, const std::string& what) {
    if (error) *error = what.empty() ? std::string(std::strerror(code)) : what;
    return false;
  };
  if (req.argv.empty() || req.argv[0].empty()) return fail(ENOENT, "No program named.");
  std::filesystem::path program = FindProgram(req.argv[0], req.programDir);
  if (program.empty()) return fail(ENOENT, std::string(std::strerror(ENOENT)));
  // A relative program path with '/' is the parent's, as the system's own search was.
  if (program.is_relative()) {
    std::error_code ec;
    program = std::filesystem::absolute(program, ec);
  }
  if (!req.workingDir.empty()) {
    struct stat st {};
    if (::stat(req.workingDir.c_str(), &st) != 0) return fail(errno, {});
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR, {});
  }

  std::vector<char*> argv;
  std::vector<std::string> words = req.argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  if (req.endWithParent) {
    pid_t pid = -1;
    const int rc = SpawnBoundToParent(pid, program.c_str(), argv.data(),
                                      req.workingDir.empty() ? nullptr : req.workingDir.c_str(),
                                      req.stderrPath.empty() ? nullptr : req.stderrPath.c_str());
    if (rc != 0) return fail(rc, {});
    pid_ = pid;
    state_ = State::Running;
    return true;
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!req.stderrPath.empty())
    posix_spawn_file_actions_addopen(&fa, 2, req.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                     0600);
  // Nothing of the parent but stdout and stderr reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  if (!req.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, req.workingDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (req.ownProcessGroup || g_ownGroups.load()) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return fail(rc, {});
  pid_ = pid;
  state_ = State::Running;
  return true;
}

void ChildProcess::Note(int status) {
  if (WIFEXITED(status)) {
    state_ = State::Exited;
    exitCode_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    state_ = State::Signalled;
    signal_ = WTERMSIG(status);
  }
}

bool ChildProcess::Poll() {
  if (state_ != State::Running) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    Note(status);
    if (state_ == State::Running) return true;  // stopped or continued: still ours
    return false;
  }
  if (r < 0 && errno == ECHILD) {
    // Someone else collected it: it has ended, with an unknown status.
    state_ = State::Signalled;
    signal_ = 0;
    return false;
  }
  return true;
}

bool ChildProcess::WaitMs(int ms) {
  if (!Poll()) return true;
  int waited = 0;
  while (waited < ms) {
    const int step = ms - waited < 5 ? ms - waited : 5;
    RealSleepMs(step);
    waited += step;
    if (!Poll()) return true;
  }
  return false;
}

void ChildProcess::Kill(int graceMs) {
  if (!Poll()) return;
  ::kill(pid_, SIGTERM);
  if (WaitMs(graceMs)) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Note(status);
  if (state_ == State::Running) state_ = State::Signalled;
}

void ChildProcess::Release() {
  if (!Poll()) return;
  const pid_t pid = pid_;
  ++g_releasedPending;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    --g_releasedPending;
  }).detach();
  state_ = State::Released;
}

int ReleasedChildrenPending() { return g_releasedPending.load(); }

void SetOwnProcessGroupForEveryChild(bool on) { g_ownGroups = on; }

}  // namespace plat
