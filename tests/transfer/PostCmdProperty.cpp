// A post-command never gets a file that its run did not write. Any command built from the
// mnemonics, separators and literal text, in Tolvamir's set or Drelk's file set, for a run
// whose unpack (and its almanac apart) and conversion did or did not write each file, run in
// no working directory, in an output directory or beside them, with an earlier file of every
// name in every output directory: either its translation warns (and the command is never
// started), or no word of what the child gets names, on the disk, an earlier file of a name
// this run did not write, from where it runs or from a directory the command names.
#include <unistd.h>

#include <cctype>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Property.h"
#include "transfer/Pstcdmgr.h"

namespace fs = std::filesystem;

namespace {

// Output directories holding an earlier file of every name of the file set.
struct EarlierRun {
  fs::path top, out, raw, rinex;
  std::vector<std::string> names = {"UPQRSA19.034", "BPQRSA19.034", "CPQRSA19.034", "DPQRSA19.034",
                                    "EPQRSA19.034", "MPQRSA19.034", "SPQRSA19.034", "ALM19.034",
                                    "PQRS034A.19O", "PQRS034A.19N", "PQRS034A.19M"};
  EarlierRun() {
    top = fs::temp_directory_path() / ("pstcdprop_" + std::to_string(::getpid()));
    out = top / "Data";
    raw = top / "Raw";
    rinex = top / "Rinex";
    for (const fs::path& d : {out, raw, rinex}) {
      fs::create_directories(d);
      for (const std::string& n : names) std::ofstream(d / n) << "an earlier run's " << n << "\n";
    }
  }
  ~EarlierRun() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

const EarlierRun& Earlier() {
  static const EarlierRun run;
  return run;
}

struct Made {
  bool raw, alm, rinex, obs, nav, met;
  bool All() const { return raw && alm && rinex && obs && nav && met; }
};

void Fill(C_PostCmdMgr& m, const EarlierRun& e, bool trailing, const Made& made) {
  const std::string sep = trailing ? "/" : "";
  m.SetOutPath(e.out.string() + sep);
  m.SetRawOutPath(e.raw.string() + sep);
  m.SetRinexOutPath(e.rinex.string() + sep);
  m.SetSiteName("PQRS");
  m.SetSessionChar('A');
  m.SetRinexSessionCode("A");
  m.SetRinexYear("19");
  m.SetRinexDayOfYear("034");
  m.SetStartTime(2045, 86400 + 36000);
  m.SetEndTime(2045, 86400 + 39600);
  m.SetUFileName(e.names[0]);
  m.SetBFileName(e.names[1]);
  m.SetCFileName(e.names[2]);
  m.SetDFileName(e.names[3]);
  m.SetEFileName(e.names[4]);
  m.SetMFileName(e.names[5]);
  m.SetSFileName(e.names[6]);
  m.SetAlmFileName(e.names[7]);
  m.SetRinexObsName(e.names[8]);
  m.SetRinexNavName(e.names[9]);
  m.SetRinexMetName(e.names[10]);
  m.SetRawFilesMade(made.raw ? 1 : 0);
  if (made.raw) m.SetAlmanacMade(made.alm);
  m.SetRinexFilesMade(made.rinex ? 1 : 0);
  if (made.rinex) m.SetRinexMade(made.obs, made.nav, made.met);
}

// The earlier files of the names this run did not write, where the set has them.
std::vector<fs::path> Unwritten(bool drelk, const EarlierRun& e, const Made& made) {
  std::vector<fs::path> files;
  const fs::path rawDir = drelk ? e.raw : e.out, rinexDir = drelk ? e.rinex : e.out;
  for (int i = 1; i <= 7; ++i)
    if (!made.raw || (i == 7 && !made.alm))
      files.push_back(rawDir / e.names[static_cast<std::size_t>(i)]);
  const bool wrote[] = {made.rinex && made.obs, made.rinex && made.nav, made.rinex && made.met};
  for (int i = 0; i < 3; ++i)
    if (!wrote[i]) files.push_back(rinexDir / e.names[static_cast<std::size_t>(8 + i)]);
  return files;
}

bool Splits(char c) {
  return c == '=' || c == ',' || c == ' ' || c == '\t' || c == '{' || c == '}';
}

// Every piece of a word that a program could read as a path: between the places where it
// could split the word, from a '/' on (an absolute path behind an option's letters), or
// behind a short option's letter.
std::vector<std::string> PathPieces(const std::string& word) {
  std::string w = word;
  for (char& c : w)
    if (c == '\\') c = '/';
  std::vector<std::size_t> starts{0}, ends{w.size()};
  if (w.size() > 2 && w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[1])))
    starts.push_back(2);
  for (std::size_t i = 0; i < w.size(); ++i)
    if (Splits(w[i])) {
      starts.push_back(i + 1);
      ends.push_back(i);
    } else if (w[i] == '/') {
      starts.push_back(i);
    }
  std::vector<std::string> pieces;
  for (std::size_t s : starts)
    for (std::size_t e : ends)
      if (e > s) pieces.push_back(w.substr(s, e - s));
  return pieces;
}

// The first piece of a word that is one of the files, read from where the command runs or
// from a directory another piece of the command names (as "cd D && cp NAME" reads it), or
// empty.
std::string NamedFile(const std::string& word, const std::vector<fs::path>& places,
                      const std::vector<fs::path>& files) {
  for (const std::string& piece : PathPieces(word))
    for (const fs::path& place : places) {
      const fs::path p = fs::path(piece).is_relative() ? place / piece : fs::path(piece);
      std::error_code ec;
      if (!fs::is_regular_file(p, ec)) continue;
      for (const fs::path& f : files)
        if (fs::equivalent(p, f, ec)) return piece;
    }
  return {};
}

// The pieces a command is built of: the set's mnemonics, the path and file ones drawn more
// often, separators, and literal text that names no file by itself.
rc::Gen<std::string> Piece(const C_PostCmdMgr& m) {
  std::vector<std::string> pieces;  // a piece as often as it is drawn
  for (int i = 0; i < m.GetMnemonicCount(); ++i) {
    std::string mn, d;
    m.GetMnemonic(i, mn, d);
    const bool pathOrFile = mn.find("OP$") != std::string::npos || mn.find("F$") != std::string::npos;
    pieces.insert(pieces.end(), pathOrFile ? 6 : 1, mn);
  }
  for (const char* s : {"/", "\\", " ", "\"", "`", "=", ",", "{", "}", "..", ".", "Data", "Raw", "Rinex",
                        "x", "O", "N", "M", "-i", "$"})
    pieces.insert(pieces.end(), 3, s);
  return rc::gen::elementOf(pieces);
}

}  // namespace

SUITE_PROPERTY(PostCmdMnemonics, ACommandNeverGetsAFileItsRunDidNotWrite, 2000, ()) {
  const EarlierRun& e = Earlier();
  const bool drelk = *rc::gen::arbitrary<bool>();
  const Made made{*rc::gen::arbitrary<bool>(), *rc::gen::arbitrary<bool>(),
                  *rc::gen::arbitrary<bool>(), *rc::gen::arbitrary<bool>(),
                  *rc::gen::arbitrary<bool>(), *rc::gen::arbitrary<bool>()};
  const bool trailing = *rc::gen::arbitrary<bool>();
  C_PostCmdMgr m(drelk ? PostCmdConfig::DrelkFile() : PostCmdConfig::Tolvamir());
  m.Hooks().directoryExists = [](const std::string& d) { return fs::is_directory(d); };
  Fill(m, e, trailing, made);
  const std::vector<std::string> pieces =
      *rc::gen::resize(14, rc::gen::container<std::vector<std::string>>(Piece(m)));
  std::string cmd;
  for (const std::string& p : pieces) cmd += p;
  const std::vector<std::string> dirs = {"", e.out.string(), e.top.string(), (drelk ? e.rinex : e.out).string()};
  const std::string wd = *rc::gen::elementOf(dirs);
  RC_TAG(drelk ? "Drelk" : "Tolvamir", made.All() ? "all written" : "some not written");

  const TranslationResult t = m.TranslateCommand(cmd, wd);
  const std::vector<fs::path> unwritten = Unwritten(drelk, e, made);
  const fs::path base = wd.empty() ? fs::current_path() : fs::path(wd);
  if (t.warnings == 0) {
    const std::vector<std::string> words = m.TranslateWords(cmd);
    std::vector<fs::path> places{base};
    for (const std::string& w : words)
      for (const std::string& piece : PathPieces(w)) {
        std::error_code ec;
        const fs::path p = fs::path(piece).is_relative() ? base / piece : fs::path(piece);
        if (fs::is_directory(p, ec)) places.push_back(p);
      }
    for (const std::string& w : words) {
      const std::string named = NamedFile(w, places, unwritten);
      if (!named.empty()) RC_FAIL("the command \"" + cmd + "\" (in \"" + wd + "\") names " + named + " in " + w);
    }
  }
  // Nothing is refused for a file it does not name: with every file written, or where no
  // word holds the name of a file this run did not write, the command warns only as it
  // would for a file set without names.
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  bool namesOne = false;
  for (const std::string& w : m.TranslateWords(cmd))
    for (const fs::path& f : unwritten)
      namesOne |= lower(w).find(lower(f.filename().string())) != std::string::npos;
  RC_TAG(namesOne ? "holds an unwritten name" : "holds none");
  if (made.All() || !namesOne) {
    C_PostCmdMgr nameless(drelk ? PostCmdConfig::DrelkFile() : PostCmdConfig::Tolvamir());
    nameless.Hooks().directoryExists = m.Hooks().directoryExists;
    Fill(nameless, e, trailing, made);
    for (auto set : {&C_PostCmdMgr::SetUFileName, &C_PostCmdMgr::SetBFileName, &C_PostCmdMgr::SetCFileName,
                     &C_PostCmdMgr::SetDFileName, &C_PostCmdMgr::SetEFileName, &C_PostCmdMgr::SetMFileName,
                     &C_PostCmdMgr::SetSFileName, &C_PostCmdMgr::SetAlmFileName, &C_PostCmdMgr::SetRinexObsName,
                     &C_PostCmdMgr::SetRinexNavName, &C_PostCmdMgr::SetRinexMetName})
      (nameless.*set)("");
    // (Without the length limit: the names make the line longer.)
    const TranslationResult w = m.TranslateCommand(cmd, wd, 1 << 20), n = nameless.TranslateCommand(cmd, wd, 1 << 20);
    RC_ASSERT(w.warnings == n.warnings);
    RC_ASSERT(w.firstCode == n.firstCode);
  }
}
