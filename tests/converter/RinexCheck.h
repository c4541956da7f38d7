#pragma once
// A strict reader's view of a RINEX 2 file: every header line (and every header-form line
// of an event record) is 80 characters with a known label left-justified in columns 61-80,
// and no line is longer than 80 characters.
#include <set>
#include <string>
#include <vector>

namespace rnxcheck {

inline const std::set<std::string>& KnownLabels() {
  static const std::set<std::string> labels = {
      "RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "COMMENT", "MARKER NAME", "MARKER NUMBER",
      "OBSERVER / AGENCY", "REC # / TYPE / VERS", "ANT # / TYPE", "APPROX POSITION XYZ",
      "ANTENNA: DELTA H/E/N", "WAVELENGTH FACT L1/2", "# / TYPES OF OBSERV", "INTERVAL",
      "LEAP SECONDS", "TIME OF FIRST OBS", "TIME OF LAST OBS", "# OF SATELLITES",
      "PRN / # OF OBS", "END OF HEADER", "ION ALPHA", "ION BETA", "DELTA-UTC: A0,A1,T,W",
      "CORR TO SYSTEM TIME", "SENSOR MOD/TYPE/ACC", "SENSOR POS XYZ/H"};
  return labels;
}

inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  return out;
}

// Columns 61-80 without their trailing blanks.
inline std::string LabelOf(const std::string& l) {
  if (l.size() <= 60) return {};
  const std::string field = l.substr(60);
  const size_t last = field.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : field.substr(0, last + 1);
}

// The problems found, one line each; empty for a sound file.
inline std::vector<std::string> StrictProblems(const std::string& text) {
  std::vector<std::string> problems;
  const auto lines = CrLfLines(text);
  bool inHeader = true;
  bool ended = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (l.size() > 80) problems.push_back(where + "longer than 80 characters");
    for (char c : l)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
        problems.push_back(where + "a character that is not printable ASCII");
        break;
      }
    // Event records carry header-form lines (COMMENT, MARKER NAME) in the data part.
    const bool headerForm = inHeader || (l.size() == 80 && KnownLabels().count(LabelOf(l)));
    if (!headerForm) continue;
    if (l.size() != 80) {
      problems.push_back(where + "header line not 80 characters");
      continue;
    }
    const std::string field = l.substr(60);
    const std::string label = LabelOf(l);
    if (field[0] == ' ' || !KnownLabels().count(label))
      problems.push_back(where + "label \"" + field + "\" is not a known label at column 61");
    if (label == "END OF HEADER") {
      inHeader = false;
      ended = true;
    }
  }
  if (!ended) problems.push_back("no END OF HEADER");
  return problems;
}

}  // namespace rnxcheck
