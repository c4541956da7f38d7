#pragma once
// Builds every sentence sent to the receiver and writes it to the link: the queries by
// message id, one builder per settings sentence, and modem command strings with control
// escapes and pauses.
#include <cstdint>
#include <string>
#include <string_view>

#include "link/Rxmsgid.h"

class C_SerialPort;

// The parameter of a query: none, a number, a character or a text.
struct RcvrQueryParam {
  enum Kind { kNone, kNumber, kChar, kText };
  Kind kind = kNone;
  long number = 0;
  std::string text;

  RcvrQueryParam() = default;
  RcvrQueryParam(long n) : kind(kNumber), number(n) {}  // NOLINT: numbers read naturally
  static RcvrQueryParam Char(char c) {
    RcvrQueryParam p;
    p.kind = kChar;
    p.number = static_cast<unsigned char>(c);
    return p;
  }
  static RcvrQueryParam Text(std::string s) {
    RcvrQueryParam p;
    p.kind = kText;
    p.text = std::move(s);
    return p;
  }
  bool operator==(const RcvrQueryParam&) const = default;
};

// Results of the builders that carry texts.
enum SendResult : int {
  kSendOk = 0,
  kSendBadText = 1,  // a text holds a byte that would end or split the sentence
};

// One escape of a modem string at p (p < end): "^^" gives '^', '^' and c gives the byte
// (upper-case c) - 64 modulo 256; a lone caret at the end and every other byte stand for
// themselves. Advances p; isEscape tells whether an escape was decoded.
unsigned char DecodeControlEscape(const char*& p, const char* end, bool* isEscape = nullptr);
// Expands a whole text into dst (size bytes, terminated); returns the bytes written.
int ExpandControlEscapes(const char* source, char* destination, int size);

// XOR of the bytes of the sentence after the leading '$', as "*HH\r\n".
std::string ChecksumEnding(std::string_view sentence);

class C_RcvrMsgSender {
 public:
  explicit C_RcvrMsgSender(C_SerialPort* port) : port_(port) {}

  void SetPortLetter(char letter) { portLetter_ = letter; }
  char GetPortLetter() const { return portLetter_; }
  int IsNmeMsgOn() const { return nmeaOutputOn_; }

  static unsigned char XorChecksum(const void* bytes, int n);
  // Appends "*HH\r\n" to the sentence.
  static void AppendChecksum(std::string& text);

  void SendByte(unsigned char b);
  void SendAndWait(const void* bytes, int n);
  void SendAndWait(const std::string& s) { SendAndWait(s.data(), static_cast<int>(s.size())); }

  // The query sentence of an id ("" for ids without one, or a refused text parameter).
  static std::string QuerySentence(RcvrMsgId id, const RcvrQueryParam& param);
  void SendQuery(RcvrMsgId id, const RcvrQueryParam& param = {}, int wait = 0);
  void QueryRid();
  void QueryPrt();
  void QueryFls(int first);
  void QueryDrp();
  void QueryDal(int sat);

  // Settings sentences.
  void ForceSpd(char letter, long baud);
  void SendSpd(char letter, int code);
  void SendFilClose();
  void SendFilDelete(int n);
  void SendFilDeleteAll();
  void SendNmeMsgOn();
  void SendNmeMsgOff();
  void SendAnt(double o1, double o2, double o3, double azimuth, double o4);
  void SendElm(double mask);
  void SendLpc(int on);
  int SendEpcNetDns(std::string_view dns1, int hasDns2, std::string_view dns2);
  int SendEpcNetHostname(std::string_view name);
  int SendEpcNetIp(std::string_view ip, std::string_view a, std::string_view b,
                   std::string_view c);
  void SendEpcNetRestart();
  void SendEpcNetSave();
  int SendEpcNetSmtp(std::string_view server);
  void SendExt(long value, char letter);
  void SendDoi(double value);
  void SendFrm(char letter);
  void SendFsh(std::uint32_t crc);
  // groups: 3, 3, 4 and 3 single characters (short groups are padded with blanks).
  int SendInf(char letter, std::string_view g1, std::string_view g2, std::string_view g3,
              std::string_view g4, std::string_view text, double v1, double v2, double v3,
              double v4, double v5);
  void SendIni(int s1, int s2, int s3, int s4, int memory, char letter);
  int SendMdm(int on, char letter, int code, int extended, int value, std::string_view cfg,
              std::string_view mod, std::string_view nam, std::string_view d2c,
              std::string_view c2d, std::string_view hup, std::string_view eol);
  void SendMdmIni();
  void SendMsv(int n);
  void SendPos(double lat, double lon, double height);
  void SendRec(char letter);
  void SendRci(double value);
  void SendRng(int mode, char flag);
  void SendRst();
  void SendRtcAut(char c);
  void SendRtcBas(char c);
  void SendRtcEot(int code);
  void SendRtcIni();
  void SendRtcMax(int n);
  int SendRtcMsg(std::string_view text);
  void SendRtcOff();
  void SendRtcQaf(int n);
  void SendRtcRem(char c);
  void SendRtcSeq(char c);
  void SendRtcSpd(int n);
  void SendRtcSth(int n);
  void SendRtcSti(int n);
  void SendRtcTyp(int type, int rate);
  void SendSav(char c);
  void SendUts(char c);
  void SendSesDel();
  void SendSesPar(char mode, long refDay, long offsetSeconds);
  int SendSesSet(std::string_view name, char flag, long startSec, long endSec, double interval,
                 long mask, long minSats, long mode, char rngFlag);
  int SendSit(std::string_view site);
  void SendSvs(const int flags[32]);
  void SendUnh(char c);

  void SendModemString(char delayChar, int delayMs, std::string_view text);

  // Why the last builder refused (empty after a sentence went out).
  const std::string& LastErrorText() const { return lastErrorText_; }
  // The last sentence written (for tests and the terminal trace).
  const std::string& LastSentence() const { return lastSentence_; }

 private:
  void SendSum(std::string s);   // checksum ending, then SendAndWait
  void SendBare(std::string s);  // CR LF ending, then SendAndWait
  bool TextOk(std::string_view what, std::string_view text);

  C_SerialPort* port_;
  char portLetter_ = ' ';
  int nmeaOutputOn_ = 0;
  std::string lastErrorText_;
  std::string lastSentence_;
};

// The degrees and minutes of a non-negative angle, minutes rounded to `decimals` places
// with the carry into the degrees (so 29.9999999 gives 30 and 0.00, never 29 and 60.00).
void SplitDegreesMinutes(double value, int decimals, long& degrees, double& minutes);
