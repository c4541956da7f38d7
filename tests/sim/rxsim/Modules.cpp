#include "sim/rxsim/Bytelog.h"
#include "sim/rxsim/Rxsim.h"
#include "sim/rxsim/RxsimCommPort.h"
#include "sim/rxsim/RxsimSessions.h"
#include "sim/rxsim/RxsimSettings.h"
#include "sim/rxsim/Scene.h"

namespace rxsim {

std::unique_ptr<Module> MakeZmodemModule();  // RxsimZmodem.cpp
std::unique_ptr<Module> MakeFilesModule();  // RxsimFiles.cpp
std::unique_ptr<Module> MakeFirmwareModule();  // RxsimFirmware.cpp
std::unique_ptr<Module> MakeRtcmModule();  // RxsimRtcm.cpp

// Each behaviour of the simulated receiver that lives in its own file adds itself here.
void AddStandardModules(Receiver& rx) {
  rx.AddModule(std::make_unique<ByteLog>());
  rx.AddModule(MakeRtcmModule());  // before the scene: it answers RTL with its own mode
  rx.AddModule(std::make_unique<SceneModule>());
  rx.AddModule(MakeFirmwareModule());  // before the transfers: it may refuse an upload
  rx.AddModule(MakeZmodemModule());
  rx.AddModule(MakeFilesModule());
  rx.AddModule(std::make_unique<CommPortModule>());  // before the sessions: it owns MDM
  rx.AddModule(std::make_unique<SessionsModule>());  // before the settings store: it owns SSN
  rx.AddModule(std::make_unique<SettingsModule>());
}

}  // namespace rxsim
