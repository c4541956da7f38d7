// stubchild: a child program for the launcher and runner tests. Copied or linked under the
// name of the program it stands for (Skeldorn, Brenquad, anything else); what it does is
// read from the environment, keyed by that name in upper case (NAME):
//   STUBCHILD_LOG        file to which one line per run is appended: the name, the working
//                        directory and every argument, separated by 0x1F
//   STUB_<NAME>_EXIT     exit status (default 0)
//   STUB_<NAME>_SLEEP_MS time to run before writing outputs and exiting
//   STUB_<NAME>_OUTPUTS  full (default), empty (outputs of 0 bytes) or none
//   STUB_<NAME>_MET      1: an unpacker's D-file holds bare XDR,P met lines
//   STUB_<NAME>_PIDFILE  file that receives the process id at start
//   STUB_<NAME>_REPORT   the Z-file an unpacker writes (default "U-File: No Translation Errors\n")
//   STUB_<NAME>_STDERR   text written to standard error before the exit
//   STUB_<NAME>_PART     1: an unpacker holds a hidden part file of its B-file open in the
//                        -P directory while it sleeps (as the real one writes), and
//                        removes it before it writes its outputs
// As Skeldorn it writes the Z, B, C, D, E, M, S and almanac files named after -N into the
// -P directory; as Brenquad the observation, navigation and met files that its -P or -XP
// job file names.
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Env(const std::string& key, const std::string& def = {}) {
  const char* v = std::getenv(key.c_str());
  return v ? v : def;
}

void Write(const std::string& path, const std::string& content, const std::string& mode) {
  if (mode == "none" || path.empty()) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (mode != "empty") out << content;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ArgAfter(const std::vector<std::string>& a, const std::string& opt) {
  for (std::size_t i = 1; i + 1 < a.size(); ++i)
    if (Upper(a[i]) == opt) return a[i + 1];
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::string name = args[0];
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  const std::string key = "STUB_" + Upper(name) + "_";
  if (std::string pidFile = Env(key + "PIDFILE"); !pidFile.empty()) {
    std::ofstream(pidFile) << getpid() << "\n";
  }
  if (std::string log = Env("STUBCHILD_LOG"); !log.empty()) {
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::string line = name + "\x1f" + cwd;
    for (std::size_t i = 1; i < args.size(); ++i) line += "\x1f" + args[i];
    std::ofstream(log, std::ios::app) << line << "\n";
  }
  std::string part;
  std::ofstream partFile;
  if (Env(key + "PART") == "1" && Upper(name).rfind("SKELDORN", 0) == 0) {
    part = Join(ArgAfter(args, "-P"), ".B" + ArgAfter(args, "-N") + ".stub01.part");
    partFile.open(part, std::ios::binary);
    partFile << "half a B-file" << std::flush;
  }
  const int sleepMs = std::atoi(Env(key + "SLEEP_MS", "0").c_str());
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  if (!part.empty()) {
    partFile.close();
    std::remove(part.c_str());
  }
  const std::string mode = Env(key + "OUTPUTS", "full");
  const std::string lower = Upper(name);
  if (lower.rfind("SKELDORN", 0) == 0) {
    const std::string n = ArgAfter(args, "-N");  // SSSSsYY.DDD
    const std::string dir = ArgAfter(args, "-P");
    if (n.size() >= 11) {
      Write(Join(dir, "Z" + n), Env(key + "REPORT", "U-File: No Translation Errors\n"), mode);
      for (char c : std::string("BCEMS")) Write(Join(dir, std::string(1, c) + n), "raw data\n", mode);
      Write(Join(dir, "D" + n),
            Env(key + "MET") == "1" ? "C 86400.0,1200\nXDR,P,1.0132,B,PTB,C,20.0,C,TT,H,50.0,P,HU\n" : "events\n", mode);
      Write(Join(dir, "ALM" + n.substr(5, 2) + "." + n.substr(8, 3)), "almanac\n", mode);
    }
  } else if (lower.rfind("BRENQUAD", 0) == 0) {
    std::string job = ArgAfter(args, "-P");
    if (job.empty()) job = ArgAfter(args, "-XP");
    std::ifstream in(job);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // Like the real converter: no B-file to read, no RINEX.
    for (const std::string& l : lines)
      if (l.rfind("BRENQUAD_BFNAME ", 0) == 0) {
        std::string v = l.substr(16);
        while (!v.empty() && (v.front() == ' ' || v.front() == '"')) v.erase(0, 1);
        while (!v.empty() && (v.back() == '"' || v.back() == ' ' || v.back() == '\r')) v.pop_back();
        if (!v.empty() && !std::ifstream(v)) return 1;
      }
    for (const std::string& ln : lines) {
      line = ln;
      for (const char* k : {"BRENQUAD_OBSFNAME", "BRENQUAD_NAVFNAME", "BRENQUAD_OMETFNAME"}) {
        const std::string ks = k;
        if (line.rfind(ks, 0) == 0 && line.size() > ks.size() && line[ks.size()] == ' ') {
          std::string v = line.substr(ks.size());
          while (!v.empty() && (v.front() == ' ' || v.front() == '=')) v.erase(0, 1);
          while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.pop_back();
          if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
          if (!v.empty()) Write(v, "RINEX\n", mode);
        }
      }
    }
  }
  if (const std::string said = Env(key + "STDERR"); !said.empty()) std::fputs(said.c_str(), stderr);
  return std::atoi(Env(key + "EXIT", "0").c_str());
}
