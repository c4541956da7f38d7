#include "converter/Cnvsetng.h"

#include <cstdio>

namespace {

ConverterSettingsRec g_rec;

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

template <size_t N>
bool ParseText(std::string_view value, void* var) {
  *static_cast<std::string*>(var) = std::string(value.substr(0, N));
  return true;
}
void WriteText(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, *static_cast<std::string*>(var));
}

bool ParseFlag(std::string_view value, void* var) {
  return ParseYesNo(value, *static_cast<std::int32_t*>(var));
}
void WriteFlag(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, YesNoText(*static_cast<std::int32_t*>(var)));
}

bool ParsePlacement(std::string_view value, void* var) {
  ConfigScan scan(value);
  return ScanWindowPlacement(scan, *static_cast<WindowPlacementRec*>(var));
}
void WritePlacement(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, FormatWindowPlacement(*static_cast<WindowPlacementRec*>(var)));
}

std::string Fixed4(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4lf", v);
  return buf;
}

// Numbers separated by one character each: "%lf%c%lf..." with n numbers.
bool ScanDoubles(ConfigScan& scan, double* out, int n) {
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      char c;
      if (!scan.Char(c)) return false;
    }
    if (!scan.Double(out[i])) return false;
  }
  return true;
}

// "flag, X, Y, Z": the flag stays as read (APPROX_POS) or becomes 0/1.
struct FlagPos {
  std::int32_t* flag;
  double* pos;
  bool normalise;
};
FlagPos g_approx{&g_rec.useBFilePos, g_rec.approxPos, false};
FlagPos g_tempPos{&g_rec.tempUsePressPos, g_rec.tempPos, true};
FlagPos g_humidPos{&g_rec.humidUsePressPos, g_rec.humidPos, true};

bool ParseFlagPos(std::string_view value, void* var) {
  FlagPos& fp = *static_cast<FlagPos*>(var);
  ConfigScan scan(value);
  int flag = 0;
  char c;
  if (!scan.Int(flag)) return false;
  *fp.flag = fp.normalise ? (flag != 0) : flag;
  if (!scan.Char(c)) return false;
  return ScanDoubles(scan, fp.pos, 3);
}
void WriteFlagPos(const char* key, void* var, std::string& out) {
  FlagPos& fp = *static_cast<FlagPos*>(var);
  AppendKeyLine(out, key,
                std::to_string(*fp.flag) + "," + Fixed4(fp.pos[0]) + "," + Fixed4(fp.pos[1]) +
                    "," + Fixed4(fp.pos[2]));
}

template <int N>
bool ParseDoubles(std::string_view value, void* var) {
  ConfigScan scan(value);
  return ScanDoubles(scan, static_cast<double*>(var), N);
}
template <int N>
void WriteDoubles(const char* key, void* var, std::string& out) {
  const double* v = static_cast<double*>(var);
  std::string s;
  for (int i = 0; i < N; ++i) s += (i ? "," : "") + Fixed4(v[i]);
  AppendKeyLine(out, key, s);
}

bool ParseNumber(std::string_view value, void* var) {
  ConfigScan scan(value);
  return scan.Double(*static_cast<double*>(var));
}
void WriteNumber(const char* key, void* var, std::string& out) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1lf", *static_cast<double*>(var));
  AppendKeyLine(out, key, buf);
}

#define TEXT(n, key, field) ConfigKeyRec{ParseText<n>, key, &g_rec.field, WriteText}
#define FLAG(key, field) ConfigKeyRec{ParseFlag, key, &g_rec.field, WriteFlag}
#define NUMBER(key, field) ConfigKeyRec{ParseNumber, key, &g_rec.field, WriteNumber}

const ConfigKeyRec kWindowKeys[] = {
    {ParsePlacement, "MAINWIN", &g_rec.mainWin, WritePlacement},
    {},
};

const ConfigKeyRec kRinexKeys[] = {
    TEXT(60, "SITE_NAME", siteName),
    TEXT(60, "SITE_NUMBER", siteNumber),
    TEXT(20, "CREATE_AGENCY", createAgency),
    TEXT(20, "OBSERVER", observer),
    TEXT(40, "OBSERVER_AGENCY", observerAgency),
    TEXT(60, "COMMENT1", comments[0]),
    TEXT(60, "COMMENT2", comments[1]),
    TEXT(60, "COMMENT3", comments[2]),
    TEXT(20, "RCVR_TYPE", rcvrType),
    TEXT(20, "RCVR_SERNUM", rcvrSerNum),
    TEXT(20, "RCVR_VER", rcvrVer),
    TEXT(20, "ANT_TYPE", antType),
    TEXT(20, "ANT_SERNUM", antSerNum),
    {ParseFlagPos, "APPROX_POS", &g_approx, WriteFlagPos},
    {ParseDoubles<5>, "ANT_OFFSETS", g_rec.antOffsets, WriteDoubles<5>},
    FLAG("WRITE_EPINT", writeEpInt),
    FLAG("WRITE_SATS", writeSats),
    FLAG("MS_OBS_HANDLING", msObsHandling),
    FLAG("SMOOTH_CODE", smoothCode),
    FLAG("WRITE_SITE_CHNGS", writeSiteChngs),
    FLAG("ALLOW_DOPLR", allowDoplr),
    TEXT(60, "METCMT1", metComments[0]),
    TEXT(60, "METCMT2", metComments[1]),
    TEXT(60, "METCMT3", metComments[2]),
    TEXT(20, "MET_PRESS_MOD", pressMod),
    TEXT(20, "MET_PRESS_TYP", pressTyp),
    NUMBER("MET_PRESS_ACC", pressAcc),
    {ParseDoubles<3>, "MET_PRESS_POS", g_rec.pressPos, WriteDoubles<3>},
    TEXT(20, "MET_TEMP_MOD", tempMod),
    TEXT(20, "MET_TEMP_TYP", tempTyp),
    NUMBER("MET_TEMP_ACC", tempAcc),
    {ParseFlagPos, "MET_TEMP_POS", &g_tempPos, WriteFlagPos},
    TEXT(20, "MET_HUMID_MOD", humidMod),
    TEXT(20, "MET_HUMID_TYP", humidTyp),
    NUMBER("MET_HUMID_ACC", humidAcc),
    {ParseFlagPos, "MET_HUMID_POS", &g_humidPos, WriteFlagPos},
    NUMBER("MET_UTC_2_GPS", metUtc2Gps),
    {},
};

const ConfigSectionRec kSections[] = {
    {"WINDOWS", kWindowKeys},
    {"RINEXDAT", kRinexKeys},
    {},
};

const ConfigFileHooks kHooks{"# This file contains configuration information for Brenquad\n\n"};

int Compact(const std::string* in, std::string out[3]) {
  int n = 0;
  for (int i = 0; i < 3; ++i)
    if (!in[i].empty()) out[n++] = in[i];
  for (int i = n; i < 3; ++i) out[i].clear();
  return n;
}

void StoreCompacted(std::string* dst, const std::string& a, const std::string& b,
                    const std::string& c) {
  const std::string in[3] = {Cut(a, 60), Cut(b, 60), Cut(c, 60)};
  Compact(in, dst);
}

}  // namespace

ConverterSettingsRec& ConverterSettings() { return g_rec; }

void ResetConverterSettings() { g_rec = ConverterSettingsRec{}; }

const ConfigSectionRec* ConverterSettingsTable() { return kSections; }

bool LoadConverterSettings(const std::filesystem::path& ini, int& lineNo) {
  return ReadConfigFile(ini, kSections, lineNo);
}

bool SaveConverterSettings(const std::filesystem::path& ini, std::string* error) {
  return WriteConfigFile(ini, kSections, kHooks, error);
}

bool RewriteConverterSettings(const std::filesystem::path& ini, std::string* error) {
  FreeConfigLines();
  return WriteConfigFile(ini, kSections, kHooks, error);
}

void ReleaseConverterSettings() { FreeConfigLines(); }

WindowPlacementRec GetMainWinPlacement() { return g_rec.mainWin; }
void SetMainWinPlacement(const WindowPlacementRec& p) { g_rec.mainWin = p; }
std::string GetSiteName() { return g_rec.siteName; }
std::string GetSiteNumber() { return g_rec.siteNumber; }
std::string GetCreateAgency() { return g_rec.createAgency; }
std::string GetObserver() { return g_rec.observer; }
std::string GetObserverAgency() { return g_rec.observerAgency; }
void SetSiteName(const std::string& v) { g_rec.siteName = Cut(v, 60); }
void SetSiteNumber(const std::string& v) { g_rec.siteNumber = Cut(v, 60); }
void SetCreateAgency(const std::string& v) { g_rec.createAgency = Cut(v, 20); }
void SetObserver(const std::string& v) { g_rec.observer = Cut(v, 20); }
void SetObserverAgency(const std::string& v) { g_rec.observerAgency = Cut(v, 40); }
int GetComments(std::string out[3]) { return Compact(g_rec.comments, out); }
void SetComments(const std::string& a, const std::string& b, const std::string& c) {
  StoreCompacted(g_rec.comments, a, b, c);
}
std::string GetRcvrType() { return g_rec.rcvrType; }
std::string GetRcvrSerNum() { return g_rec.rcvrSerNum; }
std::string GetRcvrVer() { return g_rec.rcvrVer; }
std::string GetAntType() { return g_rec.antType; }
std::string GetAntSerNum() { return g_rec.antSerNum; }
void SetRcvrType(const std::string& v) { g_rec.rcvrType = Cut(v, 20); }
void SetRcvrSerNum(const std::string& v) { g_rec.rcvrSerNum = Cut(v, 20); }
void SetAntType(const std::string& v) { g_rec.antType = Cut(v, 20); }
void SetAntSerNum(const std::string& v) { g_rec.antSerNum = Cut(v, 20); }
void GetApproxPos(std::int32_t& flag, double& x, double& y, double& z) {
  flag = g_rec.useBFilePos;
  x = g_rec.approxPos[0];
  y = g_rec.approxPos[1];
  z = g_rec.approxPos[2];
}
void SetApproxPos(std::int32_t flag, double x, double y, double z) {
  g_rec.useBFilePos = flag;
  g_rec.approxPos[0] = x;
  g_rec.approxPos[1] = y;
  g_rec.approxPos[2] = z;
}
void GetAntOffsets(double& north, double& east, double& slant, double& radius, double& dv) {
  north = g_rec.antOffsets[0];
  east = g_rec.antOffsets[1];
  slant = g_rec.antOffsets[2];
  radius = g_rec.antOffsets[3];
  dv = g_rec.antOffsets[4];
}
void SetAntOffsets(double north, double east, double slant, double radius, double dv) {
  double v[5] = {north, east, slant, radius, dv};
  for (int i = 0; i < 5; ++i) g_rec.antOffsets[i] = v[i];
}
std::int32_t GetWriteEpInt() { return g_rec.writeEpInt; }
std::int32_t GetWriteSats() { return g_rec.writeSats; }
std::int32_t GetMsObsHandling() { return g_rec.msObsHandling; }
std::int32_t GetSmoothCode() { return g_rec.smoothCode; }
std::int32_t GetWriteSiteChngs() { return g_rec.writeSiteChngs; }
std::int32_t GetAllowDoplr() { return g_rec.allowDoplr; }
void SetWriteEpInt(std::int32_t v) { g_rec.writeEpInt = v != 0; }
void SetWriteSats(std::int32_t v) { g_rec.writeSats = v != 0; }
void SetMsObsHandling(std::int32_t v) { g_rec.msObsHandling = v != 0; }
void SetSmoothCode(std::int32_t v) { g_rec.smoothCode = v != 0; }
void SetWriteSiteChngs(std::int32_t v) { g_rec.writeSiteChngs = v != 0; }
void SetAllowDoplr(std::int32_t v) { g_rec.allowDoplr = v != 0; }
int GetMetComments(std::string out[3]) { return Compact(g_rec.metComments, out); }
void SetMetComments(const std::string& a, const std::string& b, const std::string& c) {
  StoreCompacted(g_rec.metComments, a, b, c);
}
std::string GetMetPressMod() { return g_rec.pressMod; }
std::string GetMetPressTyp() { return g_rec.pressTyp; }
double GetMetPressAcc() { return g_rec.pressAcc; }
void GetMetPressPos(double& x, double& y, double& z) {
  x = g_rec.pressPos[0];
  y = g_rec.pressPos[1];
  z = g_rec.pressPos[2];
}
void SetMetPressMod(const std::string& v) { g_rec.pressMod = Cut(v, 20); }
void SetMetPressTyp(const std::string& v) { g_rec.pressTyp = Cut(v, 20); }
void SetMetPressAcc(double v) { g_rec.pressAcc = v; }
void SetMetPressPos(double x, double y, double z) {
  g_rec.pressPos[0] = x;
  g_rec.pressPos[1] = y;
  g_rec.pressPos[2] = z;
}
std::string GetMetTempMod() { return g_rec.tempMod; }
std::string GetMetTempTyp() { return g_rec.tempTyp; }
double GetMetTempAcc() { return g_rec.tempAcc; }
void GetMetTempPos(std::int32_t& flag, double& x, double& y, double& z) {
  flag = g_rec.tempUsePressPos;
  x = g_rec.tempPos[0];
  y = g_rec.tempPos[1];
  z = g_rec.tempPos[2];
}
void SetMetTempMod(const std::string& v) { g_rec.tempMod = Cut(v, 20); }
void SetMetTempTyp(const std::string& v) { g_rec.tempTyp = Cut(v, 20); }
void SetMetTempAcc(double v) { g_rec.tempAcc = v; }
void SetMetTempPos(std::int32_t flag, double x, double y, double z) {
  g_rec.tempUsePressPos = flag != 0;
  g_rec.tempPos[0] = x;
  g_rec.tempPos[1] = y;
  g_rec.tempPos[2] = z;
}
std::string GetMetHumidMod() { return g_rec.humidMod; }
std::string GetMetHumidTyp() { return g_rec.humidTyp; }
double GetMetHumidAcc() { return g_rec.humidAcc; }
void GetMetHumidPos(std::int32_t& flag, double& x, double& y, double& z) {
  flag = g_rec.humidUsePressPos;
  x = g_rec.humidPos[0];
  y = g_rec.humidPos[1];
  z = g_rec.humidPos[2];
}
void SetMetHumidMod(const std::string& v) { g_rec.humidMod = Cut(v, 20); }
void SetMetHumidTyp(const std::string& v) { g_rec.humidTyp = Cut(v, 20); }
void SetMetHumidAcc(double v) { g_rec.humidAcc = v; }
void SetMetHumidPos(std::int32_t flag, double x, double y, double z) {
  g_rec.humidUsePressPos = flag != 0;
  g_rec.humidPos[0] = x;
  g_rec.humidPos[1] = y;
  g_rec.humidPos[2] = z;
}
double GetMetUtc2Gps() { return g_rec.metUtc2Gps; }
void SetMetUtc2Gps(double v) { g_rec.metUtc2Gps = v; }
