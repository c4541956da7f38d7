// End to end through the main window: a command-line job dials a phone-list entry through
// the simulated modem (manual clock), gets CONNECT, hands the line to packet polling,
// identifies the simulated receiver behind the modem, and hangs up with the modem entry's
// hang-up string at exit. The lists are read from their files and written back unchanged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "common/Diagnost.h"
#include "common/ui/Dialogs.h"
#include "link/ModemPort.h"
#include "link/Modemmgr.h"
#include "link/Pnum_mgr.h"
#include "link/ui/Dial_win.h"
#include "link/ui/LinkWinHost.h"
#include "link/ui/Mdmcwin.h"
#include "link/ui/Pent_win.h"
#include "link/ui/Plistwin.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include "manager/Settings.h"
#include "manager/ui/Linkwins.h"
#include "manager/Xfersvc.h"
#include "manager/ui/Mainform.h"
#include "common/ui/Alrt_win.h"
#include "platform/Clock.h"
#include "support/Patience.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class DialEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    dir = fs::temp_directory_path() / ("dial_e2e_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    rxsim::AddStandardModules(rx);
    state = std::make_shared<ScriptPort::State>();
  }
  void TearDown() override {
    UninstallLinkWindows();
    main.reset();
    DiagLog().Close();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }
  void WriteSideFiles(const std::string& eol) {
    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "Data").string());
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetModemName("DEFAULT HAYS COMPATIBLE");
    FreeSettingsLayout();
    ASSERT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
    FreeSettingsLayout();
    C_ModemListMgr modems;
    ModemEntryRec m;
    C_ModemListMgr::FillDefaultEntry(m);
    m.maxRedials = 2;
    int err = 0;
    modems.StoreEntry(m, err);
    modems.SetLineEnd(eol);
    ASSERT_TRUE(modems.WriteFile(dir / "Tolvamir.MDM"));
    C_PhoneNumMgr phones;
    PhoneEntryRec p;
    p.name = "North Ridge";
    p.dialString = "5551234";
    p.baud = 9600;
    phones.StoreEntry(p, err);
    phones.SetLineEnd(eol);
    ASSERT_TRUE(phones.WriteFile(dir / "Tolvamir.PNM"));
  }

  fs::path dir;
  dlg::ScriptedService dialogs;
  rxsim::Receiver rx;
  std::unique_ptr<modemsim::Modem> modem;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<TMainfrm> main;
};

TEST_F(DialEndToEnd, JobDialsConnectsIdentifiesTheReceiverAndHangsUp) {
  WriteSideFiles("\r\n");
  const std::string mdm = ReadAll(dir / "Tolvamir.MDM"), pnm = ReadAll(dir / "Tolvamir.PNM");
  modemsim::Config cfg;
  cfg.results = {"BUSY", "CONNECT 9600"};
  modem = std::make_unique<modemsim::Modem>(cfg, &rx);
  main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string(), "-c", "1"}, dir);
  InstallLinkWindows(*main);
  main->UseCommPortFactory(ModemFactory(state, modem.get()));
  ASSERT_TRUE(main->CommandLineJob().dial);
  main->OnMainWinShow();

  auto* dialer = static_cast<TDialerWin*>(main->Form("TDialerWin"));
  ASSERT_NE(dialer, nullptr);
  ASSERT_TRUE(dialer->isVisible());
  for (int i = 0; i < testsupport::WideTries(20000) && dialer->isVisible(); ++i) {
    dialer->OnWaitForTerminateTimerTick();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_FALSE(dialer->isVisible());
  QApplication::processEvents();
  main->SyncLinkState();
  EXPECT_EQ(modem->Dials(), 2);
  EXPECT_TRUE(main->ModemConnected());
  EXPECT_TRUE(main->LinkControl().IsPacketTimerRunning());
  EXPECT_EQ(main->RcvrType(), 3);  // the receiver behind the modem answered its identity query
  EXPECT_FALSE(main->CommandLineJob().dial);
  EXPECT_GE(rx.QueryCount("RID"), 1);

  // The end of the job: the modem is hung up with the entry's hang-up string.
  const std::size_t before = modem->Log().size();
  main->AllowCloseForTest();
  ASSERT_TRUE(main->OnMainClose());
  EXPECT_EQ(modem->HangUps(), 1);
  EXPECT_FALSE(main->PortOpen());
  std::string bytes;
  std::vector<std::int64_t> times;
  for (std::size_t i = before; i < modem->Log().size(); ++i)
    if (modem->Log()[i].fromPc)
      for (char c : modem->Log()[i].bytes) {
        bytes += c;
        times.push_back(modem->Log()[i].ms);
      }
  const std::size_t plus = bytes.find("+++"), ath = bytes.find("ATH0\r");
  ASSERT_NE(plus, std::string::npos) << bytes;
  ASSERT_NE(ath, std::string::npos) << bytes;
  EXPECT_NE(bytes.find("$PKLBQ,DRP\r\n"), std::string::npos);
  EXPECT_GE(times[ath] - times[plus + 2], 3 * 550);  // "@@@" between "+++" and ATH0
  // The lists, read with CR LF line ends, are written back byte for byte.
  EXPECT_EQ(ReadAll(dir / "Tolvamir.MDM"), mdm);
  EXPECT_EQ(ReadAll(dir / "Tolvamir.PNM"), pnm);
}

// Every call answered BUSY: the job fails, says why on stderr, and the program ends.
TEST_F(DialEndToEnd, JobWhoseCallsAreAllBusyEndsWithStatusOneAndItsReason) {
  WriteSideFiles("\r\n");
  modemsim::Config cfg;
  cfg.results = {"BUSY", "BUSY"};
  modem = std::make_unique<modemsim::Modem>(cfg, &rx);
  main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string(), "-c", "1"}, dir);
  InstallLinkWindows(*main);
  main->UseCommPortFactory(ModemFactory(state, modem.get()));
  bool mainClosed = false;
  QObject::connect(main.get(), &TMainfrm::MainWindowClosed, [&] { mainClosed = true; });
  main->OnMainWinShow();
  auto* dialer = static_cast<TDialerWin*>(main->Form("TDialerWin"));
  ASSERT_NE(dialer, nullptr);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < testsupport::WideTries(40000) && !mainClosed; ++i) {
    if (dialer->isVisible()) dialer->OnWaitForTerminateTimerTick();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(mainClosed);
  EXPECT_EQ(modem->Dials(), 2);
  EXPECT_EQ(main->ExitStatus(), 1);
  EXPECT_NE(err.find("North Ridge failed: REMOTE PHONE LINE BUSY"), std::string::npos) << err;
}

// The line watch after a dial: the lines read at the connection (carrier on) are the set
// the watch compares with, so the working link raises nothing, and a carrier drop raises
// the modem-drop warning; during a firmware upload it waits 35 s and then closes the
// transfer window.
struct UploadWatch : C_TransferServices {
  int closeNow = 0;
  bool CloseTransferWindowNow() override { return ++closeNow, true; }
};

TEST_F(DialEndToEnd, LineWatchAfterADialFollowsTheCarrier) {
  WriteSideFiles("\r\n");
  modem = std::make_unique<modemsim::Modem>(modemsim::Config{}, &rx);
  auto carrier = std::make_shared<ModemCarrier>();
  UploadWatch upload;
  InstallTransferServices(&upload);
  main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string(), "-c", "1"}, dir);
  InstallLinkWindows(*main);
  main->UseCommPortFactory(ModemFactory(state, modem.get(), carrier));
  main->OnMainWinShow();
  main->DutyCycleTimer->stop();  // the watch runs when the test says
  auto* dialer = static_cast<TDialerWin*>(main->Form("TDialerWin"));
  ASSERT_NE(dialer, nullptr);
  for (int i = 0; i < testsupport::WideTries(20000) && dialer->isVisible(); ++i) {
    dialer->OnWaitForTerminateTimerTick();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_FALSE(dialer->isVisible());
  main->SyncLinkState();
  ASSERT_TRUE(main->ModemConnected());
  ASSERT_TRUE(carrier->up);

  const QStringList dropped{"RS-232 status line change indicates", "that the modem link has dropped!"};
  auto watch = [&](int ms) {
    for (int t = 0; t < ms; t += 200) {
      plat::testclock::Advance(200);
      main->UpdateLineStatus(false);
    }
  };
  auto alertText = [&] {
    return main->AlertWindow(0) ? main->AlertWindow(0)->Lines().join("\n").toStdString() : std::string();
  };
  watch(3000);
  EXPECT_EQ(main->AlertWindow(0), nullptr) << alertText();

  carrier->dropped = true;
  watch(1000);
  ASSERT_NE(main->AlertWindow(0), nullptr);
  EXPECT_EQ(main->AlertWindow(0)->Lines(), dropped);
  EXPECT_EQ(upload.closeNow, 0);
  carrier->dropped = false;
  watch(400);
  EXPECT_EQ(main->AlertWindow(0), nullptr);

  main->SetFirmwareUploadActive(true);
  carrier->dropped = true;
  watch(30000);
  EXPECT_EQ(main->AlertWindow(0), nullptr);
  watch(6000);
  ASSERT_NE(main->AlertWindow(0), nullptr);
  EXPECT_EQ(main->AlertWindow(0)->Lines(), dropped);
  EXPECT_EQ(upload.closeNow, 1);
  main->SetFirmwareUploadActive(false);

  main->AllowCloseForTest();
  main->OnMainClose();
  InstallTransferServices(nullptr);
}

// The program exits while the dialer's thread waits for the modem's answer: closing the
// link stops and joins the call first (its thread holds the port), then the port goes.
TEST_F(DialEndToEnd, ExitDuringADialStopsTheCallBeforeTheLinkGoes) {
  WriteSideFiles("\r\n");
  plat::testclock::Disable();  // real time: the call stays in its connect wait
  modemsim::Config cfg;
  cfg.dialDelayMs = 600000;  // the remote never answers while the test runs
  modem = std::make_unique<modemsim::Modem>(cfg, &rx);
  main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string(), "-c", "1"}, dir);
  InstallLinkWindows(*main);
  main->UseCommPortFactory(ModemFactory(state, modem.get()));
  main->OnMainWinShow();
  auto* dialer = static_cast<TDialerWin*>(main->Form("TDialerWin"));
  ASSERT_NE(dialer, nullptr);
  ASSERT_TRUE(dialer->isVisible());
  for (int i = 0; i < testsupport::WideTries(20000) && modem->Dials() == 0; ++i) {
    dialer->OnWaitForTerminateTimerTick();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(modem->Dials(), 1);
  ASSERT_FALSE(dialer->ThreadFinished());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // in the connect wait
  main->AllowCloseForTest();
  ASSERT_TRUE(main->OnMainClose());
  EXPECT_TRUE(dialer->ThreadFinished());
  EXPECT_FALSE(main->PortOpen());
  EXPECT_FALSE(dialer->isVisible());
  EXPECT_EQ(main->ExitStatus(), 1);  // the job was not done
}

// File > Dial, then the directory's Dial: the menus stay off while the call has the link (no
// menu command may reach the port under the dialer's thread), and come back when it ends.
TEST_F(DialEndToEnd, MenusStayOffWhileTheDirectorysCallRuns) {
  WriteSideFiles("\r\n");
  SetAutoDtctRcvr(0);
  FreeSettingsLayout();
  ASSERT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
  FreeSettingsLayout();
  modemsim::Config cfg;
  cfg.results = {"CONNECT 9600"};
  modem = std::make_unique<modemsim::Modem>(cfg, &rx);
  main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string()}, dir);
  InstallLinkWindows(*main);
  main->UseCommPortFactory(ModemFactory(state, modem.get()));
  main->OnMainWinShow();
  main->ConnectMenuItem->trigger();
  auto* list = static_cast<TPhoneListForm*>(main->Form("TPhoneListForm"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  list->PhoneListGrid->selectRow(0);
  list->OnDialBtnClick();
  auto* dialer = static_cast<TDialerWin*>(main->Form("TDialerWin"));
  ASSERT_NE(dialer, nullptr);
  ASSERT_TRUE(dialer->isVisible());
  EXPECT_FALSE(list->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(main->FileMenu->menuAction()->isEnabled()) << "the menus came back while the call runs";
  for (int i = 0; i < testsupport::WideTries(20000) && dialer->isVisible(); ++i) {
    dialer->OnWaitForTerminateTimerTick();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_FALSE(dialer->isVisible());
  main->SyncLinkState();
  EXPECT_TRUE(main->ModemConnected());
  EXPECT_TRUE(main->FileMenu->menuAction()->isEnabled()) << "the menus did not come back after the call";
  main->AllowCloseForTest();
  EXPECT_TRUE(main->OnMainClose());
}

TEST_F(DialEndToEnd, PhoneListAndModemWindows) {
  WriteSideFiles("\n");
  modem = std::make_unique<modemsim::Modem>(modemsim::Config{}, &rx);
  main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string()}, dir);
  InstallLinkWindows(*main);
  main->UseCommPortFactory(ModemFactory(state, modem.get()));

  auto* list = static_cast<TPhoneListForm*>(main->Form("TPhoneListForm"));
  ASSERT_NE(list, nullptr);
  list->show();
  ASSERT_EQ(list->List().GetCount(), 1);
  for (const char* name : {"South Gap", "Harbour Mast", "Quarry", "Tower"}) {
    list->OnNewBtnClick();
    ASSERT_TRUE(list->EntryWin()->isVisible());
    EXPECT_FALSE(list->isEnabled());
    list->EntryWin()->NameEdit->setText(QString("  ") + name);
    list->EntryWin()->DialEdit->setText("5550100");
    list->EntryWin()->OnOKBtnClick();
    EXPECT_TRUE(list->isEnabled());
  }
  ASSERT_EQ(list->List().GetCount(), 5);
  PhoneEntryRec e;
  list->List().GetEntry(2, e);
  EXPECT_EQ(e.name, "South Gap");
  // New, then Cancel: the list is as it was.
  list->OnNewBtnClick();
  list->EntryWin()->OnCancelBtnClick();
  EXPECT_EQ(list->List().GetCount(), 5);
  // Dragging row 5 to row 2.
  list->OnGridRowMoved(5, 2);
  list->List().GetEntry(2, e);
  EXPECT_EQ(e.name, "Tower");
  EXPECT_EQ(list->PhoneListGrid->item(1, 1)->text(), " Tower");
  EXPECT_EQ(list->PhoneListGrid->item(0, 2)->text(), " 9600,N,8,1");
  if (const std::string shot = ShotPath("phone-list.png"); !shot.empty()) list->grab().save(QString::fromStdString(shot));
  list->PhoneListGrid->selectRow(1);
  list->OnEditBtnClick();
  if (const std::string shot = ShotPath("phone-entry.png"); !shot.empty())
    list->EntryWin()->grab().save(QString::fromStdString(shot));
  list->EntryWin()->OnCancelBtnClick();
  list->OnOKBtnClick();
  EXPECT_EQ(PhoneListManager(*main)->GetCount(), 5);

  // The modem dialog: a new modem, a refused modem string, the pages.
  auto* mw = static_cast<TModemConfigWin*>(main->Form("TModemConfigWin"));
  ASSERT_NE(mw, nullptr);
  mw->show();
  EXPECT_EQ(mw->SelectedName(), "DEFAULT HAYS COMPATIBLE");
  mw->OnNewBtnClick();
  mw->NameWin()->ModemNameEdit->setText("  Alpha Line  ");
  mw->NameWin()->OnOKBtnClick();
  EXPECT_EQ(mw->SelectedName(), "Alpha Line");
  EXPECT_EQ(mw->ModemTypeComboBox->itemText(0), "Alpha Line");  // sorted by name
  // Wherever its focus was moved while it was hidden (a late activation after the window
  // manager closed it), the name window opens with its focus in the name edit.
  mw->NameWin()->OKBtn->setFocus();
  mw->OnNewBtnClick();
  EXPECT_EQ(mw->NameWin()->focusWidget(), mw->NameWin()->ModemNameEdit);
  mw->NameWin()->OnCancelBtnClick();
  EXPECT_EQ(mw->SelectedName(), "Alpha Line");
  mw->InitStr1Edit->setText("AT$X^M");
  mw->OnOKBtnClick();
  ASSERT_FALSE(dialogs.asked().empty());
  EXPECT_EQ(dialogs.asked().back().text, "Modem strings cannot contain '$', '*' or control characters.");
  EXPECT_TRUE(mw->isVisible());
  mw->InitStr1Edit->setText("ATZ^M");
  mw->DeadTimeEdit->setText("-5");
  mw->Pages->setCurrentIndex(3);
  mw->ForceLinkSpeedChkBx->setChecked(true);
  mw->OnForceLinkSpeedClick();
  if (const std::string shot = ShotPath("modem-config.png"); !shot.empty()) mw->grab().save(QString::fromStdString(shot));
  mw->OnOKBtnClick();
  EXPECT_FALSE(mw->isVisible());
  EXPECT_EQ(GetModemName(), "Alpha Line");
  ModemEntryRec m;
  ASSERT_TRUE(ModemListManager(*main)->FindByName("Alpha Line", m));
  EXPECT_EQ(m.initStr1, "ATZ^M");
  EXPECT_EQ(m.idleMinutes, -1);
  EXPECT_EQ(m.forceLinkSpeed, 1);
  EXPECT_EQ(ModemListManager(*main)->GetCount(), 2);
}

}  // namespace
