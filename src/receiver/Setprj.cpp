#include "receiver/Setprj.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "link/Rxmsgmgr.h"
#include "manager/Mgrutil.h"

namespace {

std::string Cut(const char* text, std::size_t n) { return std::string(text, strnlen(text, n)); }

bool ScanReal(const std::string& t, double lo, double hi, bool hiOpen, double& out) {
  double v = 0;
  char extra = 0;
  if (std::sscanf(t.c_str(), "%lf %c", &v, &extra) != 1) return false;
  if (!(v >= lo) || (hiOpen ? !(v < hi) : !(v <= hi))) return false;
  out = v;
  return true;
}

}  // namespace

double AntennaHeight(double slant, double radius, double vertOffset) {
  const double d = slant * slant - radius * radius;
  return (d > 0 ? std::sqrt(d) : 0.0) + vertOffset;
}

std::string PadWithUnderscores(std::string text, std::size_t length) {
  while (text.size() < length) text += '_';
  return text;
}

bool CheckSite(std::string& text) {
  std::string s = text.substr(0, 4);
  if (s.size() < 4) return false;
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && !std::strchr("?_#&-()", c)) return false;
    c = static_cast<char>(std::toupper(u));
  }
  text = s;
  return true;
}

bool CheckSessionCode(std::string& text) {
  if (text.empty()) return false;
  const unsigned char c = static_cast<unsigned char>(text[0]);
  // '$' would start a new sentence inside ours.
  if (c < 33 || c >= 127 || c == ',' || c == '*' || c == '$') return false;
  text = std::string(1, static_cast<char>(std::toupper(c)));
  return true;
}

bool CheckPaddedField(std::string& text, std::size_t length) {
  std::string s = text;
  if (!CheckFieldChars(s) || s.size() > length) return false;
  text = PadWithUnderscores(s, length);
  return true;
}

bool CheckMonthDay(std::string& text, int hi) {
  if (text == "__") return true;
  int v = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%d %c", &v, &extra) != 1 || v < 1 || v > hi) return false;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  text = buf;
  return true;
}

void C_ProjectSession::CopyReply(RcvrMsgId msgId) {
  RcvrRequestTable* t = Table();
  if (!t) return;
  if (msgId == kMsgInf) CopyRcvrReply(*t, msgId, inf);
  if (msgId == kMsgAnt) CopyRcvrReply(*t, msgId, ant);
}

void C_ProjectSession::Unpack() {
  ProjectSettingsRec& c = current;
  c.site = Cut(inf.text9, 4);
  c.session = inf.char10 ? std::string(1, inf.char10) : std::string();
  c.rcvrSerial = Cut(inf.text11, 3);
  c.antSerial = Cut(inf.text12, 3);
  const std::string md = Cut(inf.text13, 4);
  c.month = md.substr(0, std::min<std::size_t>(2, md.size()));
  c.day = md.size() > 2 ? md.substr(2) : std::string();
  c.operatorId = Cut(inf.text14, 3);
  c.userCode = Cut(inf.text15, 13);
  c.slant = ant.offset1;
  c.radius = ant.offset2;
  c.vertOffset = ant.offset3;
  c.azimuth = ant.azimuth;
  c.distance = ant.offset4;
}

C_ProjectSession::AntennaCheck C_ProjectSession::CheckAntenna(const std::string texts[5]) {
  ProjectSettingsRec& c = current;
  const double oldSlant = c.slant, oldRadius = c.radius;
  double v = 0;
  if (!ScanReal(texts[0], 0, 64.0, false, v)) return {0, kSlantError};
  c.slant = v;
  if (!ScanReal(texts[1], 0, 9.9999, false, v)) return {1, kRadiusError};
  c.radius = v;
  if (c.radius > c.slant) {
    c.slant = oldSlant;
    c.radius = oldRadius;
    return {1, kRadiusSlantError};
  }
  if (!ScanReal(texts[2], 0, 99.9999, false, v)) return {2, kVertError};
  c.vertOffset = v;
  if (!ScanReal(texts[3], 0, 360.0, true, v)) return {3, kAzimuthError};
  c.azimuth = v;
  if (!ScanReal(texts[4], 0, 999.999, false, v)) return {4, kDistanceError};
  c.distance = v;
  return {};
}

bool C_ProjectSession::CompareProject(const ProjectSettingsRec& a, const ProjectSettingsRec& b) {
  if (a.site != b.site || a.session != b.session || a.rcvrSerial != b.rcvrSerial ||
      a.antSerial != b.antSerial || a.month != b.month || a.day != b.day ||
      a.operatorId != b.operatorId || a.userCode != b.userCode)
    return false;
  auto same = [](double x, double y) { return std::fabs(x - y) <= 0.00001; };
  return same(a.slant, b.slant) && same(a.radius, b.radius) && same(a.vertOffset, b.vertOffset) &&
         same(a.azimuth, b.azimuth) && same(a.distance, b.distance);
}

void C_ProjectSession::SendStep(int step, C_RcvrMsgSender& sender) {
  const ProjectSettingsRec& c = current;
  switch (step) {
    case 0: {
      const char code = c.session.empty() ? ' ' : c.session[0];
      sender.SendInf(code, c.rcvrSerial, c.antSerial, c.month + c.day, c.operatorId, c.userCode,
                     AntennaHeight(c.slant, c.radius, c.vertOffset), 0, 0, 0, 0);
      break;
    }
    case 1: sender.SendAnt(c.slant, c.radius, c.vertOffset, c.azimuth, c.distance); break;
    case 2: sender.SendSit(c.site); break;
    default: break;
  }
}
