// Brenquad's windows, driven through their handlers.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "common/ui/Dialogs.h"
#include "converter/Cnvsetng.h"
#include "converter/RawFixtures.h"
#include "converter/ui/Atoerrwn.h"
#include "converter/ui/Clhlpwin.h"
#include "converter/ui/Hdredwin.h"
#include "converter/ui/Mainform.h"
#include "converter/ui/Mhdedwin.h"
#include "converter/ui/Mtoptwin.h"
#include "converter/ui/Rxoptwin.h"
#include "converter/ui/Sitepos.h"
#include "converter/ui/Writfilw.h"
#include "support/Patience.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char t[] = "/tmp/brqformXXXXXX";
    path = ::mkdtemp(t);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& n) const { return (path / n).string(); }
};

std::unique_ptr<TMainfrm> Main(const TempDir& d, std::vector<std::string> args = {}) {
  static std::vector<std::string> keep;
  keep = args;
  keep.insert(keep.begin(), "Brenquad");
  std::vector<const char*> argv;
  for (auto& a : keep) argv.push_back(a.c_str());
  return std::make_unique<TMainfrm>(static_cast<int>(argv.size()), argv.data(),
                                    d.path / "Brenquad.INI");
}

bool Asked(const dlg::ScriptedService& s, const QString& text) {
  for (const auto& a : s.asked())
    if (a.text == text) return true;
  return false;
}

}  // namespace

TEST(AutoRunErrorWindow, ClosesItselfAfterElevenTicksAndEndsTheProgram) {
  TAutoRunErrorWindow w;
  int closed = 0;
  w.SetOnClosed([&] { ++closed; });
  w.SetCaption("Cap");
  w.SetMessage("text");
  w.show();
  EXPECT_EQ(w.windowTitle(), "Cap");
  for (int i = 0; i < 10; ++i) w.OnWindowVisibleTimerTimer();
  EXPECT_TRUE(w.isVisible());
  w.OnWindowVisibleTimerTimer();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(closed, 1);
  w.show();
  w.OnOkBtnClick();
  EXPECT_EQ(closed, 2);
}

TEST(ConverterMainWindow, UnattendedErrorShowsTheErrorWindowAndFails) {
  TempDir d;
  dlg::ScriptedService script;
  auto m = Main(d, {"-I", d / "BSITEA03.123"});
  EXPECT_TRUE(fs::exists(d.path / "Brenquad.INI"));  // defaults written, nothing asked
  EXPECT_TRUE(script.asked().empty());
  m->show();
  QApplication::processEvents();  // the selection window opens once the main window shows
  EXPECT_FALSE(m->MenusEnabled());
  for (int i = 0; i < 5; ++i) m->AutoRunTickTimer();
  TAutoRunErrorWindow* w = m->AutoRunErrorWindow();
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->MessageMemo->toPlainText(), "A valid source E-File must be specified!");
  EXPECT_EQ(w->windowTitle(), "Minimum File Requirements");
  EXPECT_EQ(m->ExitStatus(), 1);
  for (int i = 0; i < 11; ++i) w->OnWindowVisibleTimerTimer();
  EXPECT_FALSE(m->isVisible());
  EXPECT_FALSE(fs::exists(d.path / "SITE1231.03O"));
}

TEST(ConverterMainWindow, DamagedIniAnsweredNoIsNotRewritten) {
  TempDir d;
  std::ofstream(d.path / "Brenquad.INI") << "[RINEXDAT]\nWRITE_EPINT=1\n";
  dlg::ScriptedService script;
  script.PushAnswer(dlg::Answer::No);
  {
    auto m = Main(d);
    EXPECT_TRUE(Asked(script, "The configuration file (i.e., INI) contains erroneous data.\n\nWould "
                              "you like to overwrite the configuration file using\nvalid "
                              "parameters?\n\n"));
    m->close();
  }
  std::ifstream in(d.path / "Brenquad.INI");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "[RINEXDAT]\nWRITE_EPINT=1\n");
}

TEST(ConverterHelp, UsageShowsTheMetForms) {
  std::unique_ptr<TCmdLineHelpWin> w(NewBrenquadHelpWin("Brenquad"));
  w->show();
  EXPECT_EQ(w->PrintTitle(), "Brenquad -- Command-Line Parameters");
  const QString t = w->MsgMemo->toPlainText();
  EXPECT_TRUE(t.contains("   Brenquad -M inmetfile outmetfile [gpswk gpswkSec]"));
  EXPECT_TRUE(t.contains("-M A99005.NMA N1020051.99M 991 176752"));
}

TEST(ObsSelectionWindow, BFileFillsCompanionsAndNames) {
  TempDir d;
  fixture::Bytes b;
  fixture::PutHeader(b, "N55");
  fixture::WriteFile(d / "BSITEA03.123", b.data());
  fixture::WriteFile(d / "ESITEA03.123", b.data());
  fixture::WriteFile(d / "ION03.123", b.data());
  dlg::ScriptedService script;
  auto m = Main(d, {"-X"});
  TRINEXFileOptWin* w = m->ObsSelection();
  w->BFileNameEdit->setText(QString::fromStdString(d / "nothere"));
  w->OnBFileNameEditExit();
  EXPECT_TRUE(w->EFileNameEdit->text().isEmpty());
  w->BFileNameEdit->setText(QString::fromStdString(d / "BSITEA03.123"));
  w->OnBFileNameEditExit();
  EXPECT_EQ(w->EFileNameEdit->text().toStdString(), d / "ESITEA03.123");
  EXPECT_TRUE(w->SFileNameEdit->text().isEmpty());
  EXPECT_EQ(w->IFileNameEdit->text().toStdString(), d / "ION03.123");
  EXPECT_EQ(w->ObsFileEdit->text().toStdString(), d / "SITE1231.03O");
  EXPECT_EQ(w->NavGFileEdit->text().toStdString(), d / "SITE1231.03G");
  // declining to overwrite an existing GLONASS file opens nothing
  std::ofstream(d / "SITE1231.03G") << "x";
  script.PushAnswer(dlg::Answer::No);
  w->show();
  w->OnOKBtnClick();
  EXPECT_TRUE(Asked(script, QString::fromStdString(d / "SITE1231.03G") +
                                "\n\nOverwrite the existing RINEX GLONASS Navigation File?"));
  EXPECT_FALSE(w->HandedOver());
  EXPECT_EQ(m->Job().bFile, nullptr);
}

TEST(HeaderEditor, OffsetChecksAndOutputTypes) {
  TempDir d;
  dlg::ScriptedService script;
  auto m = Main(d, {"-X"});
  THeaderDataWin* h = m->HeaderEditor();
  auto offsets = [&](const char* n, const char* e, const char* s, const char* r, const char* v) {
    h->NorthOffsetEdit->setText(n);
    h->EastOffsetEdit->setText(e);
    h->AntSlantEdit->setText(s);
    h->RadiusAntEdit->setText(r);
    h->DeltaVertAntEdit->setText(v);
    script.Clear();
    return h->ValidateAntennaOffsets();
  };
  EXPECT_FALSE(offsets("0", "0", "1.5", "1.5", "0"));
  EXPECT_TRUE(Asked(script, "Erroneous data entry for Antenna Height Measurements.\nSlant "
                            "measurement must be larger than radius."));
  EXPECT_TRUE(offsets("0", "0", "1.5", "0", "0"));
  EXPECT_EQ(h->AntSlantEdit->text(), "1.5000");
  EXPECT_FALSE(offsets("0", "0", "-0.1", "0", "0"));
  EXPECT_TRUE(Asked(script, "Erroneous data entry for Antenna Height Slant Measurement."));
  EXPECT_TRUE(offsets("0", "0", "0", "0", "-0.1"));
  EXPECT_FALSE(offsets("x", "0", "0", "0", "0"));
  std::vector<int> items;
  int sel = 0;
  OutputTypesFor(4, items, sel);
  EXPECT_EQ(items, std::vector<int>{4});
  OutputTypesFor(0, items, sel);
  EXPECT_EQ(items.size(), 6u);
  EXPECT_EQ(sel, 3);
}

TEST(SitePositionDialog, FormsStayInStep) {
  TempDir d;
  dlg::ScriptedService script;
  auto m = Main(d, {"-X"});
  THeaderDataWin* h = m->HeaderEditor();
  TSitePosDialog* s = m->SitePosition();
  h->useBFilePos = false;
  h->pos[0] = h->pos[1] = h->pos[2] = 0;
  s->show();
  EXPECT_EQ(s->RefPosXEdit->text(), "6378137.0000");
  EXPECT_EQ(s->RefNLatDecDeg->text(), "0.0000000000");
  s->RefWLonDecDeg->setText("75.5");
  EXPECT_TRUE(s->OnRefWLonDecDegExit());
  EXPECT_EQ(s->RefELonDecDeg->text(), "284.5000000000");
  s->RefNLatDeg->setText("45");
  s->RefNLatMin->setText("60");
  s->RefNLatSec->setText("0");
  EXPECT_FALSE(s->OnRefNDegMinSecExit());
  EXPECT_TRUE(Asked(script, "Illegal value for minutes of North Latitude."));
  s->RefNLatDeg->setText("90");
  s->RefNLatMin->setText("0");
  s->RefNLatSec->setText("1");
  EXPECT_FALSE(s->OnRefNDegMinSecExit());
  EXPECT_TRUE(Asked(script, "Combined value of degrees, minutes and\nseconds of North Latitude too large."));
  m->Job().bReader.meanPosition[0] = 4331297.0;
  s->BFilePosCheckBox->setChecked(true);
  s->OnBFilePosCheckBoxClick();
  EXPECT_EQ(s->RefPosXEdit->text(), "4331297.0000");
  EXPECT_FALSE(s->RefPosXEdit->isEnabled());
  s->OnOkBtnClick();
  EXPECT_TRUE(h->useBFilePos);
  EXPECT_EQ(h->XEdit->text(), "4331297.0000");
}

TEST(MetSelectionWindow, NameAndDateRules) {
  TempDir d;
  dlg::ScriptedService script;
  auto m = Main(d, {"-X"});
  SetSiteName("SITE");
  std::ofstream(d / "A03005.NMA") << "\n";
  TRINEXMetFileOptWin* w = m->MetSelection();
  w->show();
  w->InMetFileEdit->setText(QString::fromStdString(d / "A03005.NMA"));
  w->OnInMetNameEditExit();
  EXPECT_EQ(w->OutMetFileEdit->text().toStdString(), d / "SITE0051.03M");
  EXPECT_EQ(w->year, 2003);
  EXPECT_EQ(w->month, 1);
  EXPECT_EQ(w->day, 5);
  w->MonthEdit->setText("2");
  EXPECT_TRUE(w->OnMonthEditExit());
  w->DayEdit->setText("29");
  EXPECT_FALSE(w->OnDayEditExit());
  w->YearEdit->setText("2004");
  EXPECT_TRUE(w->OnYearEditExit());
  w->DayEdit->setText("29");
  EXPECT_TRUE(w->OnDayEditExit());
  for (const char* v : {"0", "31"}) {
    w->UTCtoGPSEdit->setText(v);
    EXPECT_FALSE(w->UTCtoGPSEditExit());
  }
  EXPECT_TRUE(Asked(script, "Illegal value for UTC to GPS leap seconds."));
  // OK checks the field too: a 0 from the settings that was never left is refused.
  w->UTCtoGPSEdit->setText("0");
  script.Clear();
  w->OnOKBtnClick();
  EXPECT_TRUE(Asked(script, "Illegal value for UTC to GPS leap seconds."));
  EXPECT_FALSE(w->HandedOver());
  EXPECT_EQ(m->Job().inMetFile, nullptr);
}

TEST(ConverterMainWindow, InteractiveRoadFromSelectionToFiles) {
  TempDir d;
  fixture::Bytes b;
  fixture::PutHeader(b, "Rk-40", 1200, 3, 3);
  fixture::Epoch e;
  e.tow = 345600;
  e.pos[0] = 4331297.0;
  e.channels.resize(1);
  e.channels[0].prn = 3;
  e.channels[0].block[0].rawRange = 0.072;
  fixture::PutEpoch(b, e);
  fixture::WriteFile(d / "BSITEA03.123", b.data());
  fixture::Bytes eb;
  fixture::GpsEph g;
  g.prn = 3;
  g.tx = 345000;  // broadcast while the receiver observed
  fixture::PutGpsEph(eb, g);
  fixture::WriteFile(d / "ESITEA03.123", eb.data());
  dlg::ScriptedService script;
  auto m = Main(d);
  m->show();
  QApplication::processEvents();  // the selection window opens once the main window shows
  TRINEXFileOptWin* sel = m->ObsSelection();
  ASSERT_TRUE(sel->isVisible());  // opened at start
  sel->BFileNameEdit->setText(QString::fromStdString(d / "BSITEA03.123"));
  sel->OnBFileNameEditExit();
  sel->OnOKBtnClick();
  ASSERT_TRUE(sel->HandedOver());
  THeaderDataWin* h = m->HeaderEditor();
  ASSERT_TRUE(h->isVisible());
  EXPECT_EQ(h->RcvrTypeEdit->text(), "Kelbrun Rk-40");
  h->SiteNameEdit->setText("ABCD");
  h->OKBtnClick();
  ASSERT_TRUE(h->Accepted());
  for (int i = 0; i < testsupport::WideTries(200) && !(m->WriteWindow() && m->WriteWindow()->Finished()); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  // The finished job says what it wrote and waits for the operator.
  ASSERT_NE(m->WriteWindow(), nullptr);
  const QString summary = m->WriteWindow()->SummaryText();
  EXPECT_TRUE(summary.startsWith("Finished: 2 RINEX files written.")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("SITE1231.03O\n  1 epoch, 2003-01-09 00:00:00.0 to 2003-01-09 "
                               "00:00:00.0 GPS\nSITE1231.03N\n  1 GPS ephemeris"))
      << summary.toStdString();
  EXPECT_EQ(m->WriteWindow()->CancelBtn->text(), "Close");
  m->WriteWindow()->OnCancelClick();
  EXPECT_EQ(m->WriteWindow(), nullptr);
  EXPECT_TRUE(m->MenusEnabled());
  std::ifstream in(d / "SITE1231.03O");
  std::string obs((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(obs.find("ABCD"), std::string::npos);
  EXPECT_TRUE(fs::exists(d / "SITE1231.03N"));
  m->close();
  // the accepted station name is the new default in the INI file
  std::ifstream ini(d.path / "Brenquad.INI");
  std::string all((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(all.find("SITE_NAME=ABCD\n"), std::string::npos);
}

namespace {

// The ways a user ends a dialog: Escape to the focused widget, the close box (the window
// manager's close request) and the Cancel button.
enum class End { Escape, CloseBox, Cancel };
const End kEnds[] = {End::Escape, End::CloseBox, End::Cancel};
const char* Name(End e) { return e == End::Escape ? "Escape" : e == End::CloseBox ? "close box" : "Cancel"; }

void EndBy(QDialog* w, QPushButton* cancel, End how) {
  switch (how) {
    case End::Escape: {
      QWidget* f = QApplication::focusWidget();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(f && w->isAncestorOf(f) ? f : w, &press);
      break;
    }
    case End::CloseBox: w->close(); break;
    case End::Cancel: cancel->click(); break;
  }
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// One epoch of one satellite and its ephemeris: a job that the header editor can start.
void WriteSmallDay(const TempDir& d) {
  fixture::Bytes b;
  fixture::PutHeader(b, "Rk-40", 1200, 3, 3);
  fixture::Epoch e;
  e.tow = 345600;
  e.pos[0] = 4331297.0;
  e.channels.resize(1);
  e.channels[0].prn = 3;
  e.channels[0].block[0].rawRange = 0.072;
  fixture::PutEpoch(b, e);
  fixture::WriteFile(d / "BSITEA03.123", b.data());
  fixture::Bytes eb;
  fixture::GpsEph g;
  g.prn = 3;
  g.tx = 345000;
  fixture::PutGpsEph(eb, g);
  fixture::WriteFile(d / "ESITEA03.123", eb.data());
}

THeaderDataWin* OpenHeaderEditor(TMainfrm& m, const TempDir& d) {
  m.ObsConvertMenuItem->trigger();
  TRINEXFileOptWin* sel = m.ObsSelection();
  sel->BFileNameEdit->setText(QString::fromStdString(d / "BSITEA03.123"));
  sel->OnBFileNameEditExit();
  sel->OKBtn->click();
  return sel->HandedOver() ? m.HeaderEditor() : nullptr;
}

}  // namespace

TEST(ConverterDialogs, SelectionWindowsHoldTheMenusWhileTheyShowFromStartOn) {
  TempDir d;
  dlg::ScriptedService script;
  auto m = Main(d);
  m->show();
  QApplication::processEvents();  // the selection window opens once the main window shows
  ASSERT_TRUE(m->ObsSelection()->isVisible());  // opened at start
  EXPECT_FALSE(m->MenusEnabled()) << "the menus could open a second job beside the first";
  m->ObsSelection()->CancelBtn->click();
  EXPECT_TRUE(m->MenusEnabled());
  struct Row {
    QAction* item;
    QDialog* window;
    QPushButton* cancel;
  } rows[] = {{m->ObsConvertMenuItem, m->ObsSelection(), m->ObsSelection()->CancelBtn},
              {m->MetConvertMenuItem, m->MetSelection(), m->MetSelection()->CancelBtn}};
  for (const Row& r : rows)
    for (End how : kEnds) {
      SCOPED_TRACE(r.window->windowTitle().toStdString() + " ended by " + Name(how));
      r.item->trigger();
      ASSERT_TRUE(r.window->isVisible());
      EXPECT_FALSE(m->MenusEnabled());
      EndBy(r.window, r.cancel, how);
      EXPECT_FALSE(r.window->isVisible());
      EXPECT_TRUE(m->MenusEnabled());
    }
}

TEST(ConverterDialogs, HeaderEditorsEndedButByOkDiscardTheJobAndGiveTheMenusBack) {
  TempDir d;
  WriteSmallDay(d);
  fs::copy_file(fs::path(SUITE_FIXTURES) / "met" / "full.met", d.path / "A03005.NMA");
  dlg::ScriptedService script;
  auto m = Main(d, {});
  m->show();
  QApplication::processEvents();  // the selection window opens once the main window shows
  m->ObsSelection()->CancelBtn->click();
  const std::set<std::string> before = Listing(d.path);
  for (End how : kEnds) {
    SCOPED_TRACE(std::string("header editor ended by ") + Name(how));
    THeaderDataWin* h = OpenHeaderEditor(*m, d);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->isVisible());
    EXPECT_FALSE(m->MenusEnabled());
    ASSERT_NE(m->Job().bFile, nullptr);
    EndBy(h, h->CancelBtn, how);
    EXPECT_FALSE(h->isVisible());
    EXPECT_EQ(m->Job().bFile, nullptr) << "the job's files stayed open";
    EXPECT_EQ(Listing(d.path), before) << "the prepared outputs stayed behind";
    EXPECT_TRUE(m->MenusEnabled());
  }
  for (End how : kEnds) {
    SCOPED_TRACE(std::string("met header editor ended by ") + Name(how));
    m->MetConvertMenuItem->trigger();
    TRINEXMetFileOptWin* sel = m->MetSelection();
    sel->InMetFileEdit->setText(QString::fromStdString(d / "A03005.NMA"));
    sel->OnInMetNameEditExit();
    sel->UTCtoGPSEdit->setText("13");
    sel->OKBtn->click();
    ASSERT_TRUE(sel->HandedOver());
    TMetHeadWin* h = m->MetHeaderEditor();
    ASSERT_TRUE(h->isVisible());
    EXPECT_FALSE(m->MenusEnabled());
    ASSERT_NE(m->Job().inMetFile, nullptr);
    EndBy(h, h->CancelBtn, how);
    EXPECT_FALSE(h->isVisible());
    EXPECT_EQ(m->Job().inMetFile, nullptr) << "the job's files stayed open";
    EXPECT_EQ(Listing(d.path), before) << "the prepared output stayed behind";
    EXPECT_TRUE(m->MenusEnabled());
  }
}

TEST(ConverterDialogs, SitePositionDialogHoldsTheHeaderEditorUntilItEnds) {
  TempDir d;
  WriteSmallDay(d);
  dlg::ScriptedService script;
  auto m = Main(d);
  m->show();
  QApplication::processEvents();  // the selection window opens once the main window shows
  m->ObsSelection()->CancelBtn->click();
  THeaderDataWin* h = OpenHeaderEditor(*m, d);
  ASSERT_NE(h, nullptr);
  TSitePosDialog* s = m->SitePosition();
  for (End how : kEnds) {
    SCOPED_TRACE(std::string("site position dialog ended by ") + Name(how));
    h->EditPositionButton->click();
    ASSERT_TRUE(s->isVisible());
    EXPECT_FALSE(h->isEnabled());
    EndBy(s, s->CancelBtn, how);
    EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(h->isEnabled());
    EXPECT_TRUE(h->isVisible());
  }
  h->CancelBtn->click();
  EXPECT_TRUE(m->MenusEnabled());
}
