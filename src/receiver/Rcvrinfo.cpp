#include "receiver/Rcvrinfo.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace rcvrinfo {

const OptionRow kOptions[kOptionRows] = {
    {'B', "RTCMBaseImage", "RTCM Differntial Codephase Base"},
    {'U', "RTCMRoverImage", "RTCM Differntial Rover"},
    {'E', "EventMarkerImage", "Event Marker (or Photogrammetry)"},
    {'X', "ExtFreqImage", "External Frequency"},
    {'M', "RemoteMonImage", "Remote Monitoriing"},
    {'F', "FastOutputImage", "Fast Data Output (10 Hz.)"},
    {'T', "PntPosImage", "Point Positioning"},
    {'J', "DiffCarRoverImage", "Rover Carrier Phase Differential"},
    {'K', "DiffCarBaseImage", "Base Carrier Phase Differential"},
    {'I', "InstRTKImage", "Instant RTK"},
    {'G', "LongRTKImage", "Long Range RTK"},
    {'H', "Sync5RTKImage", "5 Hz. Synchronized RTK"},
    {'N', "MobileBaseRTKImage", "Moble RTK Base Station"},
    {'C', "iHLTVExtenedImage", "HLTV Extened Mode Option"},
};

std::string FreeMemoryText(int total, int free) {
  if (total < 1) return "---%";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d%%",
                static_cast<int>(static_cast<double>(free) / total * 100.0 + 0.5));
  return buf;
}

std::string YesNoModeText(char c) {
  if (c == 'N') return "Off";
  if (c == 'Y') return "On";
  return "Unkwn";
}

ClockText ClockStateText(bool clockOptions, const ExtReplyRec& ext, char uts) {
  if (!clockOptions) return {"N/A", "N/A", "N/A"};
  const char mode = static_cast<char>(std::toupper(static_cast<unsigned char>(ext.mode)));
  const char source = static_cast<char>(std::toupper(static_cast<unsigned char>(ext.source)));
  const std::string steering =
      std::toupper(static_cast<unsigned char>(uts)) == 'Y' ? "Enabled" : "Disabled";
  char freq[48];
  std::snprintf(freq, sizeof freq, "%.0lf", ext.frequency);
  ClockText t;
  if (mode == 'L' || mode == 'U') {
    const bool locked = mode == 'L';
    if (source == 'A')
      t = {locked ? "Auto-switch (locked)" : "Auto-switch (unlocked)", freq, steering};
    else
      t = {locked ? "External (locked)" : "External (unlocked)", freq, "n/a"};
  } else {
    t = {"Internal", "n/a", steering};
  }
  if (std::fabs(ext.frequency) < 0.0001) t = {"Internal", "n/a", steering};
  return t;
}

bool HasOption(const std::string& code, char letter) {
  return code.find(letter) != std::string::npos;
}

int ObservableSuiteCount(const std::string& code) {
  if (HasOption(code, '3')) return 3;
  if (HasOption(code, '2')) return 2;
  if (HasOption(code, '1')) return 1;
  return 3;
}

namespace {
bool Count(int& counter) {
  if (++counter > 3) {
    counter = 0;
    return true;
  }
  return false;
}
}  // namespace

TickPlan NextTick(TickCounters& c, bool senderExists, bool clockOptions) {
  TickPlan p;
  p.gis = true;
  if (senderExists) p.fls = Count(c.fls);
  p.frm = Count(c.frm);
  p.sav = Count(c.sav);
  p.uts = Count(c.uts);
  if (clockOptions) p.ext = Count(c.ext);
  return p;
}

}  // namespace rcvrinfo
