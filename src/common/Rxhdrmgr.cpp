#include "common/Rxhdrmgr.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/Files.h"

namespace {

constexpr int kParamSlots = 66;
constexpr signed char kValueColumn = 29;
constexpr std::size_t kMaxLine = 1021;
constexpr int kGrowBy = 10;
const std::string kDashLine(50, '-');

constexpr double kPosLimit = 1e23;
constexpr double kOffsetLimit = 2000.0;

bool IsBlankLine(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

bool HasControl(const std::string& line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

}  // namespace

int CompareHeaderRecs(const RinexHeaderRec& a, const RinexHeaderRec& b) {
  return std::strcmp(a.SiteName, b.SiteName);
}

C_RINEXHeaderMgr::C_RINEXHeaderMgr() : working_(default_) { BuildParamTable(); }

C_RINEXHeaderMgr::~C_RINEXHeaderMgr() = default;

void C_RINEXHeaderMgr::BuildParamTable() {
  params_ = std::make_unique<C_StrParamMgmt>(kParamSlots, C_StrParamMgmt::FixedColumnLayout,
                                             kValueColumn);
  C_StrParamMgmt& p = *params_;
  RinexHeaderRec& w = working_;
  auto str = [&](const char* key, char* field, std::size_t size) {
    p.AddString(key, field, static_cast<int>(size) - 1, "%s");
  };
  auto pos = [&](const char* key, double* field) {
    p.AddDouble(key, field, -kPosLimit, kPosLimit, "%.4lf");
  };
  auto offset = [&](const char* key, double* field) {
    p.AddDouble(key, field, -kOffsetLimit, kOffsetLimit, "%.4lf");
  };
  auto accuracy = [&](const char* key, double* field) {
    p.AddDouble(key, field, 0.0, 100.0, "%.2lf");
  };
  str("SITE_NAME", w.SiteName, sizeof w.SiteName);
  p.AddYesNo("SFILE_OVERRRIDE", &w.SFileOverride);
  str("SITE_NUMBER", w.SiteNumber, sizeof w.SiteNumber);
  str("CREATE_AGENCY", w.CreateAgency, sizeof w.CreateAgency);
  str("OBSERVER", w.Observer, sizeof w.Observer);
  str("OBSERVER_AGENCY", w.ObserverAgency, sizeof w.ObserverAgency);
  str("COMMENT1", w.Comment1, sizeof w.Comment1);
  str("COMMENT2", w.Comment2, sizeof w.Comment2);
  str("COMMENT3", w.Comment3, sizeof w.Comment3);
  str("RCVR_TYPE", w.RcvrType, sizeof w.RcvrType);
  str("RCVR_SERNUM", w.RcvrSerNum, sizeof w.RcvrSerNum);
  str("RCVR_VER", w.RcvrVer, sizeof w.RcvrVer);
  str("ANT_TYPE", w.AntType, sizeof w.AntType);
  str("ANT_SERNUM", w.AntSerNum, sizeof w.AntSerNum);
  p.AddYesNo("APPROX_POS_BFILE", &w.ApproxPosBFile);
  pos("APPROX_POS_X", &w.ApproxPosX);
  pos("APPROX_POS_Y", &w.ApproxPosY);
  pos("APPROX_POS_Z", &w.ApproxPosZ);
  offset("ANT_OFFSET_N", &w.AntOffsetN);
  offset("ANT_OFFSET_E", &w.AntOffsetE);
  offset("ANT_OFFSET_S", &w.AntOffsetS);
  offset("ANT_OFFSET_R", &w.AntOffsetR);
  offset("ANT_OFFSET_V", &w.AntOffsetV);
  p.AddYesNo("WRITE_EPINT", &w.WriteEpInt);
  p.AddYesNo("WRITE_SATS", &w.WriteSats);
  p.AddYesNo("MS_OBS_HANDLING", &w.MsObsHandling);
  p.AddYesNo("SMOOTH_CODE", &w.SmoothCode);
  p.AddYesNo("WRITE_SITE_CHNGS", &w.WriteSiteChngs);
  p.AddYesNo("ALLOW_DOPLR", &w.AllowDoplr);
  str("METCMT1", w.MetCmt1, sizeof w.MetCmt1);
  str("METCMT2", w.MetCmt2, sizeof w.MetCmt2);
  str("METCMT3", w.MetCmt3, sizeof w.MetCmt3);
  str("MET_PRESS_MOD", w.MetPressMod, sizeof w.MetPressMod);
  str("MET_PRESS_TYP", w.MetPressTyp, sizeof w.MetPressTyp);
  accuracy("MET_PRESS_ACC", &w.MetPressAcc);
  p.AddYesNo("MET_USE_OBS_POS", &w.MetUseObsPos);
  pos("MET_PRESS_POS_X", &w.MetPressPosX);
  pos("MET_PRESS_POS_Y", &w.MetPressPosY);
  pos("MET_PRESS_POS_Z", &w.MetPressPosZ);
  str("MET_TEMP_MOD", w.MetTempMod, sizeof w.MetTempMod);
  str("MET_TEMP_TYP", w.MetTempTyp, sizeof w.MetTempTyp);
  accuracy("MET_TEMP_ACC", &w.MetTempAcc);
  p.AddYesNo("MET_TEMP_POS_AT_PRES", &w.MetTempPosAtPres);
  pos("MET_TEMP_POS_X", &w.MetTempPosX);
  pos("MET_TEMP_POS_Y", &w.MetTempPosY);
  pos("MET_TEMP_POS_Z", &w.MetTempPosZ);
  str("MET_HUMID_MOD", w.MetHumidMod, sizeof w.MetHumidMod);
  str("MET_HUMID_TYP", w.MetHumidTyp, sizeof w.MetHumidTyp);
  accuracy("MET_HUMID_ACC", &w.MetHumidAcc);
  p.AddYesNo("MET_HUMID_POS_AT_PRES", &w.MetHumidPosAtPres);
  pos("MET_HUMID_POS_X", &w.MetHumidPosX);
  pos("MET_HUMID_POS_Y", &w.MetHumidPosY);
  pos("MET_HUMID_POS_Z", &w.MetHumidPosZ);
  p.AddDouble("MET_UTC_2_GPS", &w.MetUtc2Gps, -kPosLimit, kPosLimit, "%.2lf");
  ConverterParamsRec& c = w.Converter;
  p.AddYesNo("BRENQUAD_PRESNT", &c.Present);
  p.AddInt("BRENQUAD_MODE", &c.Mode, 0, 1, "%d");
  str("BRENQUAD_BFNAME", c.BFName, sizeof c.BFName);
  str("BRENQUAD_EFNAME", c.EFName, sizeof c.EFName);
  str("BRENQUAD_SFNAME", c.SFName, sizeof c.SFName);
  str("BRENQUAD_IONFNAME", c.IonFName, sizeof c.IonFName);
  str("BRENQUAD_IMETFNAME", c.IMetFName, sizeof c.IMetFName);
  str("BRENQUAD_OBSFNAME", c.ObsFName, sizeof c.ObsFName);
  str("BRENQUAD_NAVFNAME", c.NavFName, sizeof c.NavFName);
  str("BRENQUAD_GNAVFNAME", c.GNavFName, sizeof c.GNavFName);
  str("BRENQUAD_OMETFNAME", c.OMetFName, sizeof c.OMetFName);
}

int C_RINEXHeaderMgr::TakeLastError() {
  const int e = lastError_;
  lastError_ = RinexHdrNoError;
  return e;
}

const char* C_RINEXHeaderMgr::ErrorText(int code) {
  switch (code) {
    case 0: return "No Errors Detected";
    case 1: return "Cannot allocate space needed to manage headers";
    case 2: return "Attempted to 'Add' a site that already exists";
    case 3: return "Cannot find site in headers for header update";
    case 4: return "Cannot find site in headers for deletion of site";
    case 5: return "Cannot find specified site in set of headers";
    case 6: return "End of header site find operation";
    case 7: return "Header FindNext without FindFirst";
    case 8: return "Header list changed, need to re-init with FindFirst";
    case 9: return "Invalid input file pointer";
    case 10: return "End-of-file Reached on input file";
    case 11: return "Unknown parameter found on read";
    case 12: return "Parameter range error on read";
    case 13: return "Header value cannot be written (quote, control character or range)";
    case 14: return "End-of-file Reached inside a header record (no closing dash line)";
    case 15: return "Cannot write header file";
    default: return "Unknown Error Code";
  }
}

std::string C_RINEXHeaderMgr::LastErrorText() { return ErrorText(TakeLastError()); }

void C_RINEXHeaderMgr::SetDefault(const RinexHeaderRec& rec) { default_ = rec; }

void C_RINEXHeaderMgr::GetDefault(RinexHeaderRec& out) const { out = default_; }

int C_RINEXHeaderMgr::IndexOf(const char* siteName) const {
  if (!siteName) return -1;
  for (std::size_t i = 0; i < sites_.size(); ++i)
    if (std::strcmp(sites_[i].SiteName, siteName) == 0) return static_cast<int>(i);
  return -1;
}

void C_RINEXHeaderMgr::Sort() {
  std::stable_sort(sites_.begin(), sites_.end(),
                   [](const RinexHeaderRec& a, const RinexHeaderRec& b) {
                     return CompareHeaderRecs(a, b) < 0;
                   });
  if (!sites_.empty()) ++changeCount_;
}

bool C_RINEXHeaderMgr::Grow() {
  try {
    sites_.reserve(static_cast<std::size_t>(capacity_ + kGrowBy));
  } catch (const std::exception&) {
    return false;
  }
  capacity_ += kGrowBy;
  return true;
}

bool C_RINEXHeaderMgr::Add(const RinexHeaderRec& rec) {
  if (IndexOf(rec.SiteName) >= 0) {
    lastError_ = RinexHdrSiteExists;
    return false;
  }
  if (static_cast<int>(sites_.size()) >= capacity_ && !Grow()) {
    lastError_ = RinexHdrNoSpace;
    return false;
  }
  sites_.push_back(rec);
  Sort();
  return true;
}

bool C_RINEXHeaderMgr::Update(const char* siteName, const RinexHeaderRec& rec) {
  const int i = IndexOf(siteName);
  if (i < 0) {
    lastError_ = RinexHdrUpdateNotFound;
    return false;
  }
  // A rename onto another site's name would leave two records of one name, and the
  // saved table could not be read back.
  const int other = IndexOf(rec.SiteName);
  if (other >= 0 && other != i) {
    lastError_ = RinexHdrSiteExists;
    return false;
  }
  sites_[static_cast<std::size_t>(i)] = rec;
  Sort();
  return true;
}

bool C_RINEXHeaderMgr::Delete(const char* siteName) {
  const int i = IndexOf(siteName);
  if (i < 0) {
    lastError_ = RinexHdrDeleteNotFound;
    return false;
  }
  sites_.erase(sites_.begin() + i);
  Sort();
  return true;
}

bool C_RINEXHeaderMgr::Find(const char* siteName, RinexHeaderRec& out) {
  const int i = IndexOf(siteName);
  if (i < 0) {
    lastError_ = RinexHdrSiteNotFound;
    return false;
  }
  out = sites_[static_cast<std::size_t>(i)];
  return true;
}

bool C_RINEXHeaderMgr::FindFirst(HeaderFindRec& iter, RinexHeaderRec& out) {
  iter.Mgr = this;
  iter.Count = Count();
  iter.Capacity = capacity_;
  iter.ChangeCount = changeCount_;
  iter.Next = 0;
  if (sites_.empty()) {
    lastError_ = RinexHdrEndOfFind;
    return false;
  }
  out = sites_[0];
  iter.Next = 1;
  return true;
}

bool C_RINEXHeaderMgr::FindNext(HeaderFindRec& iter, RinexHeaderRec& out) {
  if (iter.Mgr != this) {
    lastError_ = RinexHdrFindNextWithoutFirst;
    return false;
  }
  if (iter.Count != Count() || iter.Capacity != capacity_ || iter.ChangeCount != changeCount_) {
    lastError_ = RinexHdrListChanged;
    return false;
  }
  if (iter.Next < 0 || iter.Next >= Count()) {
    lastError_ = RinexHdrEndOfFind;
    return false;
  }
  out = sites_[static_cast<std::size_t>(iter.Next++)];
  return true;
}

bool C_RINEXHeaderMgr::WriteRecord(std::string& out, const RinexHeaderRec& rec) {
  if (!params_) return false;
  const std::size_t start = out.size();
  working_ = rec;
  std::string line;
  void* address = nullptr;
  int ok = params_->FirstLine(line, &address);
  while (ok) {
    out += line;
    out += '\n';
    if (address == &working_.Converter.Present && !working_.Converter.Present) break;
    ok = params_->NextLine(line, &address);
  }
  if (!ok && params_->TakeLastError() == StrParamUnwritableValue) {
    lastError_ = RinexHdrUnwritableValue;
    out.resize(start);
    return false;
  }
  out += kDashLine;
  out += '\n';
  return true;
}

bool C_RINEXHeaderMgr::WriteAll(std::string& out) {
  out.clear();
  if (!WriteRecord(out, default_)) return false;
  for (const RinexHeaderRec& rec : sites_)
    if (!WriteRecord(out, rec)) return false;
  return true;
}

bool C_RINEXHeaderMgr::WriteFile(const std::filesystem::path& path, std::string* errorText) {
  std::string text;
  if (!WriteAll(text)) {
    if (errorText) *errorText = ErrorText(RinexHdrUnwritableValue);
    return false;
  }
  std::string why;
  if (!plat::AtomicReplaceFile(path, text, &why)) {
    lastError_ = RinexHdrWriteFailed;
    if (errorText) *errorText = why.empty() ? ErrorText(RinexHdrWriteFailed) : why;
    return false;
  }
  return true;
}

bool C_RINEXHeaderMgr::ReadRecord(std::istream& in, RinexHeaderRec& out) {
  recordStarted_ = false;
  if (!params_) {
    lastError_ = RinexHdrNoFile;
    return false;
  }
  working_ = default_;
  std::string line;
  while (std::getline(in, line)) {
    ++linesRead_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlankLine(line)) continue;
    if (line.compare(0, kDashLine.size(), kDashLine) == 0) {
      if (!keepSFileOverride_) working_.SFileOverride = 0;
      out = working_;
      return true;
    }
    recordStarted_ = true;
    // Nothing this writer produces holds a control character or exceeds the line
    // buffer; such a line is damage, not data.
    if (line.size() > kMaxLine || HasControl(line)) {
      lastError_ = RinexHdrRangeError;
      return false;
    }
    if (!params_->ParseLine(line)) {
      lastError_ = params_->TakeLastError() == StrParamUnknownName ? RinexHdrUnknownParameter
                                                                  : RinexHdrRangeError;
      return false;
    }
  }
  lastError_ = RinexHdrEndOfFile;
  return false;
}

bool C_RINEXHeaderMgr::ReadAll(std::istream& in, int& lines) {
  linesRead_ = 0;
  if (!params_) {
    lastError_ = RinexHdrNoFile;
    lines = 0;
    return false;
  }
  in.clear();
  in.seekg(0);
  bool first = true;
  RinexHeaderRec rec;
  bool ok = false;
  while (true) {
    if (!ReadRecord(in, rec)) {
      if (lastError_ == RinexHdrEndOfFile) {
        if (recordStarted_) {
          // A record cut off before its dash line would vanish at the next save.
          lastError_ = RinexHdrUnterminatedRecord;
        } else {
          lastError_ = RinexHdrNoError;
          ok = true;
        }
      }
      break;
    }
    if (first) {
      default_ = rec;
      first = false;
    } else if (!Add(rec)) {
      break;
    }
  }
  lines = linesRead_;
  return ok;
}

bool C_RINEXHeaderMgr::ReadFile(const std::filesystem::path& path, int& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    lastError_ = RinexHdrNoFile;
    lines = -1;
    return false;
  }
  return ReadAll(in, lines);
}
