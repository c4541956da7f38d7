#include "link/Msg_send.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "link/Serport.h"
#include "manager/Mgrutil.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace {

// "%0<width>.<decimals>f" without the locale.
std::string Fixed(double v, int decimals, int width = 0) {
  std::string s = plat::FormatFixed(v, decimals);
  bool neg = !s.empty() && s[0] == '-';
  std::string digits = neg ? s.substr(1) : s;
  int pad = width - static_cast<int>(s.size());
  if (pad > 0) digits.insert(0, static_cast<std::size_t>(pad), '0');
  return neg ? "-" + digits : digits;
}

std::string Num(long v, int width = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}

std::string Chr(char c) { return std::string(1, c); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

unsigned char DecodeControlEscape(const char*& p, const char* end, bool* isEscape) {
  if (isEscape) *isEscape = false;
  unsigned char c = static_cast<unsigned char>(*p++);
  if (c != '^' || p >= end) return c;
  unsigned char n = static_cast<unsigned char>(*p++);
  if (isEscape) *isEscape = true;
  if (n == '^') return '^';
  return static_cast<unsigned char>(std::toupper(n) - 64);
}

int ExpandControlEscapes(const char* source, char* destination, int size) {
  if (!destination || size <= 0) return 0;
  int n = 0;
  if (source) {
    const char* end = source;
    while (*end) ++end;
    const char* p = source;
    while (p < end && n < size - 1)
      destination[n++] = static_cast<char>(DecodeControlEscape(p, end));
  }
  destination[n] = '\0';
  return n;
}

std::string ChecksumEnding(std::string_view sentence) {
  unsigned char x = sentence.size() > 1
                        ? C_RcvrMsgSender::XorChecksum(sentence.data() + 1,
                                                       static_cast<int>(sentence.size() - 1))
                        : 0;
  char buf[8];
  std::snprintf(buf, sizeof buf, "*%02X\r\n", x);
  return buf;
}

void SplitDegreesMinutes(double value, int decimals, long& degrees, double& minutes) {
  double scale = std::pow(10.0, decimals);
  long long units = std::llround(value * 60.0 * scale);  // minutes x 10^decimals
  long long perDegree = std::llround(60.0 * scale);
  degrees = static_cast<long>(units / perDegree);
  minutes = static_cast<double>(units % perDegree) / scale;
}

unsigned char C_RcvrMsgSender::XorChecksum(const void* bytes, int n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  unsigned char x = 0;
  for (int i = 0; i < n; ++i) x ^= p[i];
  return x;
}

void C_RcvrMsgSender::AppendChecksum(std::string& text) { text += ChecksumEnding(text); }

void C_RcvrMsgSender::SendByte(unsigned char b) {
  if (port_) port_->Write(&b, 1);
}

void C_RcvrMsgSender::SendAndWait(const void* bytes, int n) {
  lastSentence_.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(n));
  if (!port_) return;
  port_->Write(bytes, n);
  int ct = port_->GetCharTime();
  std::int64_t until = plat::MonoMs() + 4LL * ct * n;
  while (port_->IsTransmitPending() && plat::MonoMs() < until) port_->Pause(8LL * ct);
}

bool C_RcvrMsgSender::TextOk(std::string_view what, std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '$' || c == '*' || c == ',') {
      lastErrorText_ = std::string(what) +
                       " holds a character that cannot be sent to the receiver "
                       "(control character, '$', '*' or ',').";
      return false;
    }
  }
  return true;
}

void C_RcvrMsgSender::SendSum(std::string s) {
  lastErrorText_.clear();
  AppendChecksum(s);
  SendAndWait(s);
}

void C_RcvrMsgSender::SendBare(std::string s) {
  lastErrorText_.clear();
  s += "\r\n";
  SendAndWait(s);
}

std::string C_RcvrMsgSender::QuerySentence(RcvrMsgId id, const RcvrQueryParam& param) {
  static const struct {
    int id;
    const char* text;
  } kQueries[] = {
      {8, "$PKLBQ,RID"},      {10, "$PKLBQ,PRT"},     {13, "$PKLBQ,ANT"},
      {14, "$PKLBQ,CSN"},     {15, "$PKLBQ,CHS"},     {16, "$PKLBQ,EXT"},
      {18, "$PKLBQ,GIS"},     {19, "$PKLBQ,INF"},     {20, "$PKLBQ,LPC"},
      {21, "$PKLBQ,MDM"},     {22, "$PKLBQ,POS"},     {23, "$PKLBQ,PPR"},
      {26, "$PKLBQ,RNG"},     {27, "$PKLBQ,RTL"},     {28, "$PKLBQ,RWO"},
      {29, "$PKLBQ,DFO"},     {30, "$PKLBQ,RTC,BPR"}, {31, "$PKLBQ,RTC,BMO"},
      {32, "$PKLBQ,RTC,MSI"}, {33, "$PKLBQ,RTC,RPS"}, {34, "$PKLBQ,SVI"},
      {37, "$PKLBQ,FIF"},     {39, "$PKLBQ,SAV"},     {40, "$PKLBQ,SSN"},
      {41, "$PKLBQ,SVM"},     {42, "$PKLBQ,UTS"},     {43, "$PKLBQ,FRM"},
      {46, "$PKLBQ,DAL"},     {65, "$PKLBQ,ZDA"},     {66, "$PKLBQ,EPC,NET,CURRENT"},
  };
  std::string s;
  for (const auto& q : kQueries)
    if (q.id == id) s = q.text;
  if (s.empty()) return s;
  switch (id) {
    case kMsgRwo:  // the port letter, when one is given
      if ((param.kind == RcvrQueryParam::kChar || param.kind == RcvrQueryParam::kNumber) &&
          param.number > ' ' && param.number < 0x7F && param.number != ',' &&
          param.number != '*' && param.number != '$')
        s += "," + Chr(static_cast<char>(param.number));
      break;
    case kMsgFif:  // the page number is required
      s += "," + Num(param.kind == RcvrQueryParam::kNumber ? param.number : 0);
      break;
    case kMsgSsn: {
      std::string t = param.kind == RcvrQueryParam::kText ? param.text
                      : param.kind == RcvrQueryParam::kChar
                          ? Chr(static_cast<char>(param.number))
                          : Num(param.number);
      for (unsigned char c : t)
        if (!std::isalnum(c)) return {};
      s += "," + t;
      break;
    }
    case kMsgDal:
      if (param.kind == RcvrQueryParam::kNumber && param.number >= 1) s += "," + Num(param.number);
      break;
    default:
      break;
  }
  return s + "\r\n";
}

void C_RcvrMsgSender::SendQuery(RcvrMsgId id, const RcvrQueryParam& param, int wait) {
  std::string s = QuerySentence(id, param);
  if (s.empty()) return;
  if (wait) {
    SendAndWait(s);
  } else {
    lastSentence_ = s;
    if (port_) port_->Write(s.data(), static_cast<int>(s.size()));
  }
}

void C_RcvrMsgSender::QueryRid() { SendAndWait(std::string("$PKLBQ,RID\r\n")); }
void C_RcvrMsgSender::QueryPrt() { SendAndWait(std::string("$PKLBQ,PRT\r\n")); }
void C_RcvrMsgSender::QueryFls(int first) { SendAndWait("$PKLBQ,FLS," + Num(first) + "\r\n"); }
void C_RcvrMsgSender::QueryDrp() { SendAndWait(std::string("$PKLBQ,DRP\r\n")); }
void C_RcvrMsgSender::QueryDal(int sat) {
  SendSum(sat >= 1 ? "$PKLBQ,DAL," + Num(sat) : std::string("$PKLBQ,DAL"));
}

void C_RcvrMsgSender::ForceSpd(char letter, long baud) {
  std::string s = "$PKLBS,SPD," + Chr(letter) + "," + Num(GetBaudRateIndex(baud));
  SendBare(s);
  SendBare(s);
}
void C_RcvrMsgSender::SendSpd(char letter, int code) {
  SendSum("$PKLBS,SPD," + Chr(letter) + "," + Num(code));
}
void C_RcvrMsgSender::SendFilClose() { SendSum("$PKLBS,FIL,C"); }
void C_RcvrMsgSender::SendFilDelete(int n) { SendSum("$PKLBS,FIL,D," + Num(n)); }
void C_RcvrMsgSender::SendFilDeleteAll() { SendSum("$PKLBS,FIL,D,888"); }
void C_RcvrMsgSender::SendNmeMsgOn() {
  SendBare("$PKLBS,NME,MSG," + Chr(portLetter_) + ",ON");
  nmeaOutputOn_ = 1;
}
void C_RcvrMsgSender::SendNmeMsgOff() {
  SendBare("$PKLBS,NME,MSG," + Chr(portLetter_) + ",OFF");
  nmeaOutputOn_ = 0;
}

void C_RcvrMsgSender::SendAnt(double o1, double o2, double o3, double azimuth, double o4) {
  long deg = 0;
  double min = 0;
  SplitDegreesMinutes(azimuth, 2, deg, min);
  SendSum("$PKLBS,ANT," + Fixed(o1, 4) + "," + Fixed(o2, 4) + "," + Fixed(o3, 4) + "," +
          Num(deg, 3) + Fixed(min, 2, 5) + "," + Fixed(o4, 3));
}

void C_RcvrMsgSender::SendElm(double mask) {
  SendSum("$PKLBS,ELM," + Num(static_cast<long>(mask + 0.5)));
}
void C_RcvrMsgSender::SendLpc(int on) { SendSum(std::string("$PKLBS,LPC,") + (on ? "ON" : "OFF")); }

int C_RcvrMsgSender::SendEpcNetDns(std::string_view dns1, int hasDns2, std::string_view dns2) {
  std::string_view second = hasDns2 ? dns2 : dns1;
  if (!TextOk("The DNS server address", dns1) || !TextOk("The DNS server address", second))
    return kSendBadText;
  SendBare("$PKLBS,EPC,NET,DNS," + std::string(dns1) + "," + std::string(second));
  return kSendOk;
}
int C_RcvrMsgSender::SendEpcNetHostname(std::string_view name) {
  if (!TextOk("The host name", name)) return kSendBadText;
  SendBare("$PKLBS,EPC,NET,HOSTNAME," + std::string(name));
  return kSendOk;
}
int C_RcvrMsgSender::SendEpcNetIp(std::string_view ip, std::string_view a, std::string_view b,
                                  std::string_view c) {
  if (!TextOk("The IP address", ip) || !TextOk("The IP address", a) ||
      !TextOk("The IP address", b) || !TextOk("The IP address", c))
    return kSendBadText;
  SendBare("$PKLBS,EPC,NET,IP," + std::string(ip) + "," + std::string(a) + "," +
           std::string(b) + "," + std::string(c));
  return kSendOk;
}
void C_RcvrMsgSender::SendEpcNetRestart() { SendBare("$PKLBS,EPC,NET,RESTART"); }
void C_RcvrMsgSender::SendEpcNetSave() { SendBare("$PKLBS,EPC,NET,SAVE"); }
int C_RcvrMsgSender::SendEpcNetSmtp(std::string_view server) {
  if (!TextOk("The SMTP server", server)) return kSendBadText;
  SendBare("$PKLBS,EPC,NET,SMTP," + std::string(server));
  return kSendOk;
}

void C_RcvrMsgSender::SendExt(long value, char letter) {
  SendSum("$PKLBS,EXT," + Num(value) + "," + Chr(letter));
}
void C_RcvrMsgSender::SendDoi(double value) { SendSum("$PKLBS,DOI," + Fixed(value, 1)); }
void C_RcvrMsgSender::SendFrm(char letter) { SendSum("$PKLBS,FRM," + Chr(letter)); }
void C_RcvrMsgSender::SendFsh(std::uint32_t crc) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%8.8lX", static_cast<unsigned long>(crc));
  SendSum(std::string("$PKLBS,FSH,6,0,") + buf);
}

int C_RcvrMsgSender::SendInf(char letter, std::string_view g1, std::string_view g2,
                             std::string_view g3, std::string_view g4, std::string_view text,
                             double v1, double v2, double v3, double v4, double v5) {
  auto group = [](std::string_view g, std::size_t n) {
    std::string s(g.substr(0, n));
    s.resize(n, ' ');
    return s;
  };
  std::string a = group(g1, 3), b = group(g2, 3), c = group(g3, 4), d = group(g4, 3);
  if (!TextOk("The information field", Chr(letter) + a + b + c + d) ||
      !TextOk("The information text", text))
    return kSendBadText;
  SendSum("$PKLBS,INF," + Chr(letter) + "," + a + "," + b + "," + c + "," + d + "," +
          std::string(text) + "," + Fixed(v1, 4) + "," + Fixed(v2, 0) + "," + Fixed(v3, 0) +
          "," + Fixed(v4, 0) + "," + Fixed(v5, 0));
  return kSendOk;
}

void C_RcvrMsgSender::SendIni(int s1, int s2, int s3, int s4, int memory, char letter) {
  SendSum("$PKLBS,INI," + Num(s1) + "," + Num(s2) + "," + Num(s3) + "," + Num(s4) + "," +
          Num(memory) + "," + Chr(letter));
}

int C_RcvrMsgSender::SendMdm(int on, char letter, int code, int extended, int value,
                             std::string_view cfg, std::string_view mod, std::string_view nam,
                             std::string_view d2c, std::string_view c2d, std::string_view hup,
                             std::string_view eol) {
  std::string s = std::string("$PKLBS,MDM,") + (on ? "ON" : "OFF") + "," + Chr(letter) + "," +
                  Num(code);
  if (on && extended) {
    if (!TextOk("The modem configuration string", cfg) ||
        !TextOk("The modem model string", mod) || !TextOk("The modem name", nam) ||
        !TextOk("The modem data-to-command string", d2c) ||
        !TextOk("The modem command-to-data string", c2d) ||
        !TextOk("The modem hang-up string", hup) || !TextOk("The modem end-of-line string", eol))
      return kSendBadText;
    s += "," + Num(value) + ",CFG," + std::string(cfg) + ",MOD," + std::string(mod) + ",NAM," +
         std::string(nam) + ",D2C," + std::string(d2c);
    if (!c2d.empty())
      s += ",C2D," + std::string(c2d) + ",EOL," + std::string(eol) + ",HUP," + std::string(hup);
  }
  SendSum(s);
  return kSendOk;
}
void C_RcvrMsgSender::SendMdmIni() { SendBare("$PKLBS,MDM,INI"); }
void C_RcvrMsgSender::SendMsv(int n) { SendSum("$PKLBS,MSV," + Num(n)); }

void C_RcvrMsgSender::SendPos(double lat, double lon, double height) {
  char ns = 'N';
  if (lat < 0) {
    ns = 'S';
    lat = -lat;
  }
  char ew = 'E';
  if (lon > 180.0) {
    lon = 360.0 - lon;
    ew = 'W';
  }
  long latDeg = 0, lonDeg = 0;
  double latMin = 0, lonMin = 0;
  SplitDegreesMinutes(lat, 5, latDeg, latMin);
  SplitDegreesMinutes(lon, 5, lonDeg, lonMin);
  char hs = height < 0 ? '-' : '+';
  SendSum("$PKLBS,POS," + Num(latDeg, 2) + Fixed(latMin, 5, 8) + "," + Chr(ns) + "," +
          Num(lonDeg, 3) + Fixed(lonMin, 5, 8) + "," + Chr(ew) + "," + Chr(hs) +
          Fixed(std::fabs(height), 3, 9));
}

void C_RcvrMsgSender::SendRec(char letter) { SendSum("$PKLBS,REC," + Chr(letter)); }
void C_RcvrMsgSender::SendRci(double value) { SendSum("$PKLBS,RCI," + Fixed(value, 1)); }
void C_RcvrMsgSender::SendRng(int mode, char flag) {
  if (mode == 7) {
    if (flag != 'Y' && flag != 'N') flag = 'N';
    SendSum("$PKLBS,RNG," + Num(mode) + "," + Chr(flag));
  } else {
    SendSum("$PKLBS,RNG," + Num(mode));
  }
}
void C_RcvrMsgSender::SendRst() { SendBare("$PKLBS,RST"); }
void C_RcvrMsgSender::SendRtcAut(char c) {
  SendSum(std::string("$PKLBS,RTC,AUT,") + ((c == 'N' || c == 'n') ? "N" : "Y"));
}
void C_RcvrMsgSender::SendRtcBas(char c) { SendSum("$PKLBS,RTC,BAS," + Chr(c)); }
void C_RcvrMsgSender::SendRtcEot(int code) {
  SendSum(std::string("$PKLBS,RTC,EOT,") + (code == 0 ? "CRLF" : code == 2 ? "CR" : "NONE"));
}
void C_RcvrMsgSender::SendRtcIni() { SendSum("$PKLBS,RTC,INI"); }
void C_RcvrMsgSender::SendRtcMax(int n) { SendSum("$PKLBS,RTC,MAX," + Num(Clamp(n, 1, 1199))); }
int C_RcvrMsgSender::SendRtcMsg(std::string_view text) {
  if (!TextOk("The RTCM message text", text)) return kSendBadText;
  SendSum("$PKLBS,RTC,MSG," + std::string(text));
  return kSendOk;
}
void C_RcvrMsgSender::SendRtcOff() { SendSum("$PKLBS,RTC,OFF"); }
void C_RcvrMsgSender::SendRtcQaf(int n) { SendSum("$PKLBS,RTC,QAF," + Num(Clamp(n, 0, 999))); }
void C_RcvrMsgSender::SendRtcRem(char c) { SendSum("$PKLBS,RTC,REM," + Chr(c)); }
void C_RcvrMsgSender::SendRtcSeq(char c) {
  SendSum(std::string("$PKLBS,RTC,SEQ,") + (c == 'Y' ? "Y" : "N"));
}
void C_RcvrMsgSender::SendRtcSpd(int n) { SendSum("$PKLBS,RTC,SPD," + Num(Clamp(n, 0, 9))); }
void C_RcvrMsgSender::SendRtcSth(int n) { SendSum("$PKLBS,RTC,STH," + Num(Clamp(n, 0, 7))); }
void C_RcvrMsgSender::SendRtcSti(int n) { SendSum("$PKLBS,RTC,STI," + Num(Clamp(n, 0, 1023))); }
void C_RcvrMsgSender::SendRtcTyp(int type, int rate) {
  rate = Clamp(rate, 0, 99);
  if (type == 6 && rate != 0) rate = 1;
  SendSum("$PKLBS,RTC,TYP," + Num(type) + "," + Num(rate));
}
void C_RcvrMsgSender::SendSav(char c) { SendSum("$PKLBS,SAV," + Chr(c)); }
void C_RcvrMsgSender::SendUts(char c) { SendSum("$PKLBS,UTS," + Chr(c)); }
void C_RcvrMsgSender::SendSesDel() { SendSum("$PKLBS,SES,DEL"); }
void C_RcvrMsgSender::SendSesPar(char mode, long refDay, long offsetSeconds) {
  SendSum("$PKLBS,SES,PAR," + Chr(mode) + "," + Num(refDay) + "," + Num(offsetSeconds / 60, 2) +
          Num(offsetSeconds % 60, 2));
}

int C_RcvrMsgSender::SendSesSet(std::string_view name, char flag, long startSec, long endSec,
                                double interval, long mask, long minSats, long mode,
                                char rngFlag) {
  if (!TextOk("The session name", name)) return kSendBadText;
  auto hms = [](long s) {
    return Num(s / 3600, 2) + Num((s % 3600) / 60, 2) + Num(s % 60, 2);
  };
  std::string s = "$PKLBS,SES,SET," + std::string(name) + "," + Chr(flag) + "," + hms(startSec) +
                  "," + hms(endSec) + "," + Fixed(interval, 1, 5) + "," + Num(mask) + "," +
                  Num(minSats) + "," + Num(mode);
  if (mode == 7) {
    if (rngFlag != 'Y' && rngFlag != 'N') rngFlag = 'N';
    s += "," + Chr(rngFlag);
  }
  SendSum(s);
  return kSendOk;
}

int C_RcvrMsgSender::SendSit(std::string_view site) {
  std::string four(site.substr(0, 4));
  four.resize(4, ' ');
  if (!TextOk("The site name", four)) return kSendBadText;
  SendSum("$PKLBS,SIT," + four);
  return kSendOk;
}

void C_RcvrMsgSender::SendSvs(const int flags[32]) {
  std::string s = "$PKLBS,SVS,";
  for (int i = 0; i < 32; ++i) s += flags[i] ? 'Y' : 'N';
  SendSum(s);
}
void C_RcvrMsgSender::SendUnh(char c) { SendSum("$PKLBS,UNH," + Chr(c)); }

void C_RcvrMsgSender::SendModemString(char delayChar, int delayMs, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    bool escape = false;
    unsigned char b = DecodeControlEscape(p, end, &escape);
    if (!escape && b == static_cast<unsigned char>(delayChar))
      plat::SleepMs(delayMs);
    else
      SendByte(b);
  }
}
