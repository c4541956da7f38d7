#pragma once
// Brenquad's settings: the RINEX header defaults and output options in Brenquad.INI,
// read and rewritten through the configuration-file engine.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/Cfgfile.h"

struct ConverterSettingsRec {
  std::string siteName;        // 60
  std::string siteNumber;      // 60
  std::string createAgency;    // 20
  std::string observer;        // 20
  std::string observerAgency;  // 40
  std::string comments[3];     // 60 each
  std::string rcvrType, rcvrSerNum, rcvrVer, antType, antSerNum;  // 20 each
  std::int32_t useBFilePos = 0;
  double approxPos[3] = {};
  double antOffsets[5] = {};  // north, east, slant, radius, delta vertical
  std::int32_t writeEpInt = 0, writeSats = 0, msObsHandling = 0, smoothCode = 0,
               writeSiteChngs = 0, allowDoplr = 0;
  std::string metComments[3];  // 60 each
  std::string pressMod, pressTyp;  // 20
  double pressAcc = 0;
  double pressPos[3] = {};
  std::string tempMod, tempTyp;
  double tempAcc = 0;
  std::int32_t tempUsePressPos = 0;
  double tempPos[3] = {};
  std::string humidMod, humidTyp;
  double humidAcc = 0;
  std::int32_t humidUsePressPos = 0;
  double humidPos[3] = {};
  double metUtc2Gps = 0;
  WindowPlacementRec mainWin;
};

// The one record; zero-filled (and MAINWIN 0,-1,-1,-1,-1) by ResetConverterSettings.
ConverterSettingsRec& ConverterSettings();
void ResetConverterSettings();

// The key table, for tests.
const ConfigSectionRec* ConverterSettingsTable();

bool LoadConverterSettings(const std::filesystem::path& ini, int& lineNo);
bool SaveConverterSettings(const std::filesystem::path& ini, std::string* error = nullptr);
bool RewriteConverterSettings(const std::filesystem::path& ini, std::string* error = nullptr);
void ReleaseConverterSettings();

// Accessors named after the keys.
WindowPlacementRec GetMainWinPlacement();
void SetMainWinPlacement(const WindowPlacementRec& p);
std::string GetSiteName();
std::string GetSiteNumber();
std::string GetCreateAgency();
std::string GetObserver();
std::string GetObserverAgency();
void SetSiteName(const std::string& v);
void SetSiteNumber(const std::string& v);
void SetCreateAgency(const std::string& v);
void SetObserver(const std::string& v);
void SetObserverAgency(const std::string& v);
// The non-empty lines, in order, at the front of out; returns their count.
int GetComments(std::string out[3]);
void SetComments(const std::string& c1, const std::string& c2, const std::string& c3);
std::string GetRcvrType();
std::string GetRcvrSerNum();
std::string GetRcvrVer();
std::string GetAntType();
std::string GetAntSerNum();
void SetRcvrType(const std::string& v);
void SetRcvrSerNum(const std::string& v);
void SetAntType(const std::string& v);
void SetAntSerNum(const std::string& v);
void GetApproxPos(std::int32_t& flag, double& x, double& y, double& z);
void SetApproxPos(std::int32_t flag, double x, double y, double z);
void GetAntOffsets(double& north, double& east, double& slant, double& radius, double& dv);
void SetAntOffsets(double north, double east, double slant, double radius, double dv);
std::int32_t GetWriteEpInt();
std::int32_t GetWriteSats();
std::int32_t GetMsObsHandling();
std::int32_t GetSmoothCode();
std::int32_t GetWriteSiteChngs();
std::int32_t GetAllowDoplr();
void SetWriteEpInt(std::int32_t v);
void SetWriteSats(std::int32_t v);
void SetMsObsHandling(std::int32_t v);
void SetSmoothCode(std::int32_t v);
void SetWriteSiteChngs(std::int32_t v);
void SetAllowDoplr(std::int32_t v);
int GetMetComments(std::string out[3]);
void SetMetComments(const std::string& c1, const std::string& c2, const std::string& c3);
std::string GetMetPressMod();
std::string GetMetPressTyp();
double GetMetPressAcc();
void GetMetPressPos(double& x, double& y, double& z);
void SetMetPressMod(const std::string& v);
void SetMetPressTyp(const std::string& v);
void SetMetPressAcc(double v);
void SetMetPressPos(double x, double y, double z);
std::string GetMetTempMod();
std::string GetMetTempTyp();
double GetMetTempAcc();
void GetMetTempPos(std::int32_t& flag, double& x, double& y, double& z);
void SetMetTempMod(const std::string& v);
void SetMetTempTyp(const std::string& v);
void SetMetTempAcc(double v);
void SetMetTempPos(std::int32_t flag, double x, double y, double z);
std::string GetMetHumidMod();
std::string GetMetHumidTyp();
double GetMetHumidAcc();
void GetMetHumidPos(std::int32_t& flag, double& x, double& y, double& z);
void SetMetHumidMod(const std::string& v);
void SetMetHumidTyp(const std::string& v);
void SetMetHumidAcc(double v);
void SetMetHumidPos(std::int32_t flag, double x, double y, double z);
double GetMetUtc2Gps();
void SetMetUtc2Gps(double v);
