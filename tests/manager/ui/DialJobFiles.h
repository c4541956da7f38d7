#pragma once
// The files a dial job starts from: the settings on the given port with the default modem,
// the modem list and one phone entry, "North Ridge" at 5551234.
#include <filesystem>
#include <functional>

#include "link/Modemmgr.h"
#include "link/Pnum_mgr.h"
#include "manager/Settings.h"

inline bool WriteDialJobFiles(const std::filesystem::path& dir, int portIndex,
                              const std::function<void(ModemEntryRec&)>& modem = {}) {
  ResetSettings();
  SetJustInstalled(0);
  SetOutputPath((dir / "Data").string());
  SetCommPortParams(portIndex, 9600, 0, 8, 0);
  SetUseRtsCtsHandshake(0);
  SetUseDtrDsrHandshake(0);
  SetAutoDtctRcvr(0);
  SetModemName("DEFAULT HAYS COMPATIBLE");
  FreeSettingsLayout();
  const bool settings = WriteFreshSettings(dir / "Tolvamir.INI");
  FreeSettingsLayout();
  C_ModemListMgr modems;
  ModemEntryRec me;
  C_ModemListMgr::FillDefaultEntry(me);
  if (modem) modem(me);
  int code = 0;
  modems.StoreEntry(me, code);
  C_PhoneNumMgr phones;
  PhoneEntryRec pe;
  pe.name = "North Ridge";
  pe.dialString = "5551234";
  pe.baud = 9600;
  phones.StoreEntry(pe, code);
  return settings && modems.WriteFile(dir / "Tolvamir.MDM") && phones.WriteFile(dir / "Tolvamir.PNM");
}
