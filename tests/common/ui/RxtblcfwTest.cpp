#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Rxhdrmgr.h"
#include "common/Spcpaste.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Promtwin.h"
#include "common/ui/Rxtblcfw.h"
#include "common/ui/Snsrposw.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class FakeHost : public host::Services {
 public:
  void GetAutoRinex(bool& toRinex, bool& naming, long& duration) const override {
    toRinex = toRinex_;
    naming = naming_;
    duration = duration_;
  }
  void SetAutoRinex(bool toRinex, bool naming, long duration) override {
    toRinex_ = toRinex;
    naming_ = naming;
    duration_ = duration;
    ++sets;
  }
  void DisableMenus() override { ++disabled; }
  void EnableMenus() override { ++enabled; }
  bool toRinex_ = true, naming_ = false;
  long duration_ = 900;
  int sets = 0, disabled = 0, enabled = 0;
};

RinexHeaderRec Site(const char* name, const char* observer) {
  RinexHeaderRec r;
  std::strcpy(r.SiteName, name);
  std::strcpy(r.Observer, observer);
  return r;
}

std::string ReadText(const fs::path& p) {
  std::string s;
  plat::ReadWholeFile(p, s);
  return s;
}

struct SiteTableFixture : testing::Test {
  dlg::ScriptedService dialogs;
  FakeHost hostServices;
  MemoryClipboard clip;
  cSpecialPaste paste{clip};
  TSensorPosWin sensorWin{&paste};
  TPromptForm prompt;
  fs::path dir;
  fs::path table;
  std::unique_ptr<TRinexTblCfgWin> win;

  void SetUp() override {
    host::Install(&hostServices);
    dir = fs::temp_directory_path() /
          ("rxtbl_" + std::to_string(::getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    table = dir / "TOLVAMIR.RXH";
    Make();
  }
  void TearDown() override {
    win.reset();
    host::Install(nullptr);
    fs::remove_all(dir);
  }
  void Make(TRinexTblCfgWin::Variant v = TRinexTblCfgWin::Variant::Manager) {
    win = std::make_unique<TRinexTblCfgWin>(&sensorWin, v);
    win->SetHeaderFilePath(table);
    win->SetPromptForm(&prompt);
  }
  // Default record with observer "DEF" and three sites.
  void WriteThreeSites() {
    C_RINEXHeaderMgr m;
    RinexHeaderRec d;
    std::strcpy(d.Observer, "DEF");
    m.SetDefault(d);
    m.Add(Site("CCCC", "OBS C"));
    m.Add(Site("AAAA", "OBS A"));
    m.Add(Site("BBBB", "OBS B"));
    ASSERT_TRUE(m.WriteFile(table));
  }
  void Open() {
    win->show();
    Settle();
  }
  void Select(const QString& name) {
    win->SiteComboBox->setCurrentText(name);  // the change handler runs on the signal
    Settle();
  }
  void Prompt(const QString& text) {
    ASSERT_TRUE(prompt.isVisible());
    prompt.PromptEdit->setText(text);
    prompt.OnOKBtnClick();
    Settle();
  }
  QStringList Sites() const {
    QStringList l;
    for (int i = 0; i < win->SiteComboBox->count(); ++i) l << win->SiteComboBox->itemText(i);
    return l;
  }
  QString LastMessage() const {
    return dialogs.asked().empty() ? QString() : dialogs.asked().back().text;
  }
};

TEST_F(SiteTableFixture, MissingTableIsAnnouncedAndOkCreatesItWithTheDefaultOnly) {
  Open();
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].caption, "RINEX Header/Option Parameter File Does Not Exist");
  EXPECT_EQ(dialogs.asked()[0].icon, dlg::Icon::Error);
  EXPECT_EQ(Sites(), QStringList{"Default"});
  EXPECT_EQ(hostServices.disabled, 1);
  EXPECT_FALSE(win->RenameSiteBtn->isEnabled());

  win->OnOKBtnClick();
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(hostServices.enabled, 1);
  EXPECT_EQ(hostServices.sets, 1);
  C_RINEXHeaderMgr m;
  int lines = 0;
  ASSERT_TRUE(m.ReadFile(table, lines));
  EXPECT_EQ(m.Count(), 0);
  // The default record shown with its B-file position no longer shares it with the
  // pressure sensor.
  std::string expected;
  C_RINEXHeaderMgr fresh;
  RinexHeaderRec d;
  d.MetUseObsPos = 0;
  fresh.SetDefault(d);
  fresh.WriteAll(expected);
  EXPECT_EQ(ReadText(table), expected);
}

TEST_F(SiteTableFixture, UnknownKeyRefusesToLoadWithItsLineNumber) {
  C_RINEXHeaderMgr m;
  std::string text;
  m.WriteAll(text);
  std::istringstream in(text);
  std::string out, line;
  for (int n = 1; std::getline(in, line); ++n)
    out += (n == 12 ? "NO_SUCH_KEY                  \"x\"" : line) + "\n";
  ASSERT_TRUE(plat::AtomicReplaceFile(table, out));

  Open();
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].caption, "Error Loading RINEX Header File");
  EXPECT_EQ(dialogs.asked()[0].text,
            "Unknown RINEX header file parameter read.\n  Error occurec at line 12\n\n"
            "Cannot contniue with edit operation.");
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(win->HeaderManager(), nullptr);
  EXPECT_EQ(ReadText(table), out);
}

TEST_F(SiteTableFixture, NewSiteNamesAreCheckedAndStartFromTheDefault) {
  WriteThreeSites();
  Open();
  EXPECT_EQ(Sites(), (QStringList{"Default", "AAAA", "BBBB", "CCCC"}));
  Select("BBBB");
  EXPECT_EQ(win->ObserverEdit->text(), "OBS B");

  win->OnNewSiteBtnClick();
  EXPECT_EQ(prompt.windowTitle(), "Name New Site");
  EXPECT_EQ(prompt.PromptEdit->text(), "????");
  Prompt("ab");
  EXPECT_EQ(LastMessage(), "Sitename must be exactly 4 characters long.\n\n  Add operation igored.");
  EXPECT_EQ(dialogs.asked().back().caption, "SITENAME ENTRY ERROR");

  win->OnNewSiteBtnClick();
  Prompt("aaaa");
  EXPECT_EQ(LastMessage(),
            "Sitename already exists, cannot have two with same name.\n\n  Add operation igored.");

  win->OnNewSiteBtnClick();
  Prompt("a\"bc");
  EXPECT_TRUE(LastMessage().startsWith("Sitename cannot contain double quotes"));

  const auto before = dialogs.asked().size();
  win->OnNewSiteBtnClick();
  Prompt("dddd");
  EXPECT_EQ(dialogs.asked().size(), before);
  EXPECT_EQ(win->SiteComboBox->currentText(), "DDDD");
  EXPECT_STREQ(win->WorkingRecord().Observer, "DEF");
  EXPECT_TRUE(win->RenameSiteBtn->isEnabled());
}

TEST_F(SiteTableFixture, RenameKeepsTheRecordUnderTheNewName) {
  WriteThreeSites();
  Open();
  Select("AAAA");
  win->OnRenameSiteBtnClick();
  EXPECT_EQ(prompt.windowTitle(), "Rename an Existing Site");
  Prompt("cccc");
  EXPECT_EQ(LastMessage(),
            "Sitename already exists, cannot have two with same name.\n\n  Rename operation igored.");
  win->OnRenameSiteBtnClick();
  Prompt("zzzz");
  EXPECT_EQ(Sites(), (QStringList{"Default", "BBBB", "CCCC", "ZZZZ"}));
  EXPECT_EQ(win->SiteComboBox->currentText(), "ZZZZ");
  EXPECT_EQ(win->ObserverEdit->text(), "OBS A");
}

TEST_F(SiteTableFixture, DeleteChoosesTheEntryToShowNext) {
  WriteThreeSites();
  Open();
  Select("BBBB");  // the next-to-last of four entries
  win->OnDeleteSiteBtnClick();
  EXPECT_EQ(Sites(), (QStringList{"Default", "AAAA", "CCCC"}));
  EXPECT_EQ(win->SiteComboBox->currentText(), "AAAA");
  win->OnDeleteSiteBtnClick();
  EXPECT_EQ(win->SiteComboBox->currentText(), "Default");
  EXPECT_FALSE(win->DeleteSiteBtn->isEnabled());
}

TEST_F(SiteTableFixture, EditsSurviveSwitchingSitesAndCancelKeepsTheFile) {
  WriteThreeSites();
  const std::string original = ReadText(table);
  Open();
  Select("AAAA");
  win->ObserverEdit->setText("  NEW OBSERVER");
  ASSERT_TRUE(win->OnObserverEditExit());
  Select("CCCC");
  EXPECT_EQ(win->ObserverEdit->text(), "OBS C");
  Select("AAAA");
  EXPECT_EQ(win->ObserverEdit->text(), "NEW OBSERVER");

  win->OnCancelBtnClick();
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(ReadText(table), original);
  EXPECT_EQ(hostServices.sets, 0);
}

TEST_F(SiteTableFixture, SavedTableReadsBackIdentically) {
  WriteThreeSites();
  Open();
  Select("BBBB");
  // Emptied comments close up at once; a comment typed into the third edit while the
  // first two are empty moves to the first.
  for (int i = 0; i < 3; ++i) {
    win->Comment0Edit->setText("");
    ASSERT_TRUE(win->OnComment0EditExit());
  }
  EXPECT_EQ(win->Comment0Edit->text(), "");
  win->Comment2Edit->setText("moved up");
  ASSERT_TRUE(win->OnComment2EditExit());
  EXPECT_EQ(win->Comment0Edit->text(), "moved up");
  EXPECT_EQ(win->Comment2Edit->text(), "");
  win->UseBFilePosCheckBox->setChecked(false);
  win->OnUseBFilePosCheckBoxClick();
  win->AntSlantEdit->setText("1.75");
  ASSERT_TRUE(win->OnAntOffsetEditExit());
  win->RadiusAntEdit->setText("0.25");
  ASSERT_TRUE(win->OnAntOffsetEditExit());
  win->SiteXEdit->setText("4000000.12346");
  ASSERT_TRUE(win->OnSiteXEditExit());
  win->OutputDopplerCheckBox->setChecked(false);
  win->OnOutputDopplerCheckBoxClick();
  win->OnOKBtnClick();
  ASSERT_FALSE(win->isVisible()) << LastMessage().toStdString();

  C_RINEXHeaderMgr m;
  int lines = 0;
  ASSERT_TRUE(m.ReadFile(table, lines));
  std::string again;
  m.WriteAll(again);
  const std::string saved = ReadText(table);
  EXPECT_EQ(again, saved);
  RinexHeaderRec b;
  ASSERT_TRUE(m.Find("BBBB", b));
  EXPECT_STREQ(b.Comment1, "moved up");
  EXPECT_STREQ(b.Comment3, "");
  EXPECT_DOUBLE_EQ(b.AntOffsetS, 1.75);
  EXPECT_DOUBLE_EQ(b.AntOffsetR, 0.25);
  EXPECT_DOUBLE_EQ(b.ApproxPosX, 4000000.1235);
  EXPECT_EQ(b.ApproxPosBFile, 0);
  EXPECT_EQ(b.AllowDoplr, 0);
  for (std::size_t p = saved.find("SFILE_OVERRRIDE"); p != std::string::npos;
       p = saved.find("SFILE_OVERRRIDE", p + 1))
    EXPECT_EQ(saved.substr(saved.find('\n', p) - 2, 2), "No");
}

TEST_F(SiteTableFixture, FailedSaveKeepsTheWindowOpenWithItsEdits) {
  table = dir / "missing-dir" / "TOLVAMIR.RXH";
  Make();
  Open();
  dialogs.Clear();
  win->ObserverEdit->setText("KEEP ME");
  ASSERT_TRUE(win->OnObserverEditExit());
  win->OnOKBtnClick();
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].caption, "RINEX Header/Option Parameter File Open Error");
  EXPECT_TRUE(win->isVisible());
  ASSERT_NE(win->HeaderManager(), nullptr);
  EXPECT_STREQ(win->WorkingRecord().Observer, "KEEP ME");
  EXPECT_EQ(hostServices.sets, 0);
}

TEST_F(SiteTableFixture, FieldChecksRefuseWhatTheTableCannotHold) {
  Open();
  dialogs.Clear();
  struct Case {
    QLineEdit* edit;
    const char* text;
    bool (TRinexTblCfgWin::*exit)();
    const char* message;  // nullptr: accepted
  };
  TRinexTblCfgWin* w = win.get();
  w->OnRx103RadioButtonClick();
  const Case cases[] = {
      {w->Rx103DurEdit, "30", &TRinexTblCfgWin::OnRx103DurEditExit,
       "Illegal value for RINEX 10.3 File Duration Parameter."},
      {w->Rx103DurEdit, "3601", &TRinexTblCfgWin::OnRx103DurEditExit,
       "Illegal value for RINEX 10.3 File Duration Parameter."},
      {w->Rx103DurEdit, "31", &TRinexTblCfgWin::OnRx103DurEditExit, nullptr},
      {w->SiteYEdit, "2e23", &TRinexTblCfgWin::OnSiteYEditExit, "Illegal value for ECEF Y position."},
      {w->SiteYEdit, "ABC", &TRinexTblCfgWin::OnSiteYEditExit, "Illegal value for ECEF Y position."},
      {w->NorthOffsetEdit, "2500", &TRinexTblCfgWin::OnAntOffsetEditExit,
       "Erroneous data entry for North Antenna Offset."},
      {w->NorthOffsetEdit, "0", &TRinexTblCfgWin::OnAntOffsetEditExit, nullptr},
      {w->AntSlantEdit, "-1", &TRinexTblCfgWin::OnAntOffsetEditExit,
       "Erroneous data entry for Antenna Height Slant Measurement."},
      {w->AntSlantEdit, "1.5", &TRinexTblCfgWin::OnAntOffsetEditExit, nullptr},  // radius 0
      {w->RadiusAntEdit, "1.5", &TRinexTblCfgWin::OnAntOffsetEditExit,
       "Erroneous data entry for Antenna Height Measurements.\n"
       "Slant measurement must be larger than radius."},
      {w->RadiusAntEdit, "0", &TRinexTblCfgWin::OnAntOffsetEditExit, nullptr},
      {w->AntSlantEdit, "0", &TRinexTblCfgWin::OnAntOffsetEditExit, nullptr},
      {w->PressAccEdit, "-1", &TRinexTblCfgWin::OnPressAccEditExit,
       "Illegal value entered for the pressure sensor\naccuracy."},
      {w->TempAccEdit, "100.5", &TRinexTblCfgWin::OnTempAccEditExit,
       "Illegal value entered for the temperature sensor\naccuracy."},
      {w->HumidAccEdit, "abc", &TRinexTblCfgWin::OnHumidAccEditExit,
       "Illegal value entered for the humidity sensor\naccuracy."},
      {w->PressAccEdit, "0.05", &TRinexTblCfgWin::OnPressAccEditExit, nullptr},
      {w->ObserverEdit, "say \"hi\"", &TRinexTblCfgWin::OnObserverEditExit,
       "Double quotes and control characters cannot be stored in the\nRINEX header file."},
  };
  for (const Case& c : cases) {
    dialogs.Clear();
    c.edit->setText(c.text);
    const bool ok = (w->*c.exit)();
    EXPECT_EQ(ok, c.message == nullptr) << c.text;
    EXPECT_EQ(LastMessage(), c.message ? QString(c.message) : QString()) << c.text;
  }
  EXPECT_EQ(w->FileDuration(), 31);
  EXPECT_DOUBLE_EQ(w->WorkingRecord().MetPressAcc, 0.05);
  EXPECT_EQ(w->PressAccEdit->text(), "0.1");
  EXPECT_DOUBLE_EQ(w->WorkingRecord().ApproxPosY, 0.0);
  EXPECT_STREQ(w->WorkingRecord().Observer, "QVZ");
}

TEST_F(SiteTableFixture, MetPagesFollowTheirPositionFlags) {
  C_RINEXHeaderMgr m;
  RinexHeaderRec s = Site("METS", "X");
  s.ApproxPosBFile = 1;
  s.MetUseObsPos = 1;
  s.MetTempPosAtPres = 1;
  s.MetPressPosX = 111;
  s.MetTempPosX = 222;
  s.ApproxPosX = 333;
  m.Add(s);
  ASSERT_TRUE(m.WriteFile(table));
  Open();
  Select("METS");
  EXPECT_EQ(win->WorkingRecord().MetUseObsPos, 0);  // the B-file position cannot be shared
  EXPECT_FALSE(win->UseObsPosCheckBox->isEnabled());
  EXPECT_EQ(win->PressXEdit->text(), "111.0000");
  EXPECT_EQ(win->TempXEdit->text(), "111.0000");
  EXPECT_FALSE(win->TempXEdit->isEnabled());

  win->UseBFilePosCheckBox->setChecked(false);
  win->OnUseBFilePosCheckBoxClick();
  win->ShowPressureSensor();
  EXPECT_TRUE(win->UseObsPosCheckBox->isEnabled());
  win->UseObsPosCheckBox->setChecked(true);
  win->OnUseObsPosCheckBoxClick();
  EXPECT_EQ(win->PressXEdit->text(), "333.0000");  // the site position
  EXPECT_EQ(win->TempXEdit->text(), "111.0000");   // still the pressure sensor's own
  EXPECT_FALSE(win->PressXEdit->isEnabled());

  win->TempUsePressPosCheckBox->setChecked(false);
  win->OnTempUsePressPosCheckBoxClick();
  EXPECT_EQ(win->TempXEdit->text(), "222.0000");
  win->TempXEdit->setText("1e24");
  EXPECT_FALSE(win->OnTempXEditExit());
  win->TempXEdit->setText("-5.5");
  EXPECT_TRUE(win->OnTempXEditExit());
  EXPECT_DOUBLE_EQ(win->WorkingRecord().MetTempPosX, -5.5);

  win->OnOKBtnClick();
  C_RINEXHeaderMgr back;
  int lines = 0;
  ASSERT_TRUE(back.ReadFile(table, lines));
  RinexHeaderRec r;
  ASSERT_TRUE(back.Find("METS", r));
  EXPECT_EQ(r.MetUseObsPos, 1);
  EXPECT_EQ(r.ApproxPosBFile, 0);
  EXPECT_DOUBLE_EQ(r.MetTempPosX, -5.5);
}

TEST_F(SiteTableFixture, PositionButtonOpensTheSensorWindowAndTakesItsOk) {
  Open();
  win->UseBFilePosCheckBox->setChecked(false);
  win->OnUseBFilePosCheckBoxClick();
  win->OnSitePosButtonClick();
  Settle();
  EXPECT_FALSE(win->isEnabled());
  ASSERT_TRUE(sensorWin.isVisible());
  EXPECT_EQ(sensorWin.windowTitle(), "Site Coordinates");
  sensorWin.RefNLatDecDeg->setText("-0.5");
  ASSERT_TRUE(sensorWin.OnPosEditExit(SnsrField::NLatDec));
  sensorWin.OnOkBtnClick();
  EXPECT_TRUE(win->isEnabled());
  EXPECT_LT(win->WorkingRecord().ApproxPosZ, 0);
  EXPECT_EQ(win->SiteZEdit->text(),
            QString::fromStdString(plat::FormatFixed(win->WorkingRecord().ApproxPosZ, 4)));

  win->OnHumidPosButtonClick();  // the humidity sensor sits at the pressure sensor
  Settle();
  EXPECT_EQ(sensorWin.windowTitle(), "Humidity Sensor Position");
  sensorWin.OnCancelBtnClick();
  EXPECT_TRUE(win->isEnabled());
}

TEST_F(SiteTableFixture, BatchBuildFollowsProcessingAndTheConversionSwitch) {
  WriteThreeSites();
  Make(TRinexTblCfgWin::Variant::Batch);
  bool processing = true;
  win->SetProcessingActiveQuery([&] { return processing; });
  hostServices.toRinex_ = false;
  Open();
  EXPECT_FALSE(win->EditingAllowed());
  EXPECT_FALSE(win->OKBtn->isEnabled());
  EXPECT_FALSE(win->ObserverEdit->isEnabled());
  EXPECT_FALSE(win->NewSiteBtn->isEnabled());
  EXPECT_EQ(win->RINEXOptPageControl->tabText(0), "&General");
  win->OnCancelBtnClick();

  processing = false;
  Open();
  EXPECT_TRUE(win->OKBtn->isEnabled());
  ASSERT_NE(win->cbRinexConversion, nullptr);
  EXPECT_FALSE(win->cbRinexConversion->isChecked());
  EXPECT_FALSE(win->Rx103RadioButton->isEnabled());
  win->RINEXOptPageControl->setCurrentWidget(win->SitePage);
  EXPECT_EQ(win->RINEXOptPageControl->currentWidget(), win->FileNameModesPage);

  win->cbRinexConversion->setChecked(true);
  win->OncbRinexConversionClick();
  EXPECT_TRUE(win->Rx103RadioButton->isEnabled());
  win->RINEXOptPageControl->setCurrentWidget(win->SitePage);
  EXPECT_EQ(win->RINEXOptPageControl->currentWidget(), win->SitePage);
  win->OnOKBtnClick();
  EXPECT_TRUE(hostServices.toRinex_);
}

}  // namespace

namespace {

TEST_F(SiteTableFixture, LeavingAnEditChecksItUnlessTheFocusGoesToCancel) {
  Open();
  win->activateWindow();
  win->RINEXOptPageControl->setCurrentWidget(win->ObservationsPage);
  Settle();
  ASSERT_TRUE(win->isActiveWindow()) << "offscreen window did not activate";
  dialogs.Clear();
  win->NorthOffsetEdit->setFocus();
  Settle();
  win->NorthOffsetEdit->setText("abc");
  win->CancelBtn->setFocus(Qt::MouseFocusReason);
  Settle();
  EXPECT_TRUE(dialogs.asked().empty());

  win->NorthOffsetEdit->setFocus();
  Settle();
  win->EastOffsetEdit->setFocus(Qt::TabFocusReason);
  Settle();
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text, "Erroneous data entry for North Antenna Offset.");
  EXPECT_EQ(dialogs.asked()[0].caption, "Data Entry Error");

  win->OnOKBtnClick();
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(dialogs.asked().size(), 2u);
}

}  // namespace
