// The progress window on a whole day: Cancel leaves the old day file as it was; a finished
// job shows its summary. With BRENQUAD_SHOTS set to a directory the windows are saved
// there as pictures (docs/ holds the ones of the README).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/ui/Dialogs.h"
#include "converter/Cnvsetng.h"
#include "converter/RawFixtures.h"
#include "converter/ui/Hdredwin.h"
#include "converter/ui/Mainform.h"
#include "converter/ui/Mhdedwin.h"
#include "converter/ui/Rxoptwin.h"
#include "converter/ui/Writfilw.h"
#include "support/Patience.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char t[] = "/tmp/brqrunXXXXXX";
    path = ::mkdtemp(t);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& n) const { return (path / n).string(); }
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A day of 1-second epochs of two satellites (22 MB) and its ephemerides.
void MakeDay(const TempDir& d, int epochs) {
  std::FILE* f = std::fopen((d / "BSITEA03.123").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fixture::Bytes head;
  fixture::PutHeader(head, "Rk-40", 1200, 3, 3);
  std::fwrite(head.data().data(), 1, head.data().size(), f);
  for (int k = 0; k < epochs; ++k) {
    fixture::Epoch e;
    e.tow = 345600.0 + k;
    e.pos[0] = 4331297.3;
    e.pos[1] = 567555.6;
    e.pos[2] = 4633133.7;
    for (int prn : {3, 17}) {
      fixture::Channel c;
      c.prn = static_cast<std::uint8_t>(prn);
      for (auto& b : c.block) {
        b.rawRange = 0.072 + 1e-9 * k;
        b.phase = 1e5 + k;
        b.snr = 45;
      }
      e.channels.push_back(c);
    }
    fixture::Bytes eb;
    fixture::PutEpoch(eb, e);
    std::fwrite(eb.data().data(), 1, eb.data().size(), f);
  }
  ASSERT_EQ(std::fclose(f), 0);
  fixture::Bytes eb;
  fixture::GpsEph g;
  g.tx = 345000;
  g.toc = g.toe = 352800;
  for (int prn : {3, 17}) {
    g.prn = prn;
    fixture::PutGpsEph(eb, g);
  }
  ASSERT_TRUE(fixture::WriteFile(d / "ESITEA03.123", eb.data()));
}

std::unique_ptr<TMainfrm> Main(const TempDir& d) {
  static const char* argv[] = {"Brenquad"};
  return std::make_unique<TMainfrm>(1, argv, d.path / "Brenquad.INI");
}

// Selection, overwrite questions answered Yes, header editor OK: the progress window runs.
TWriteOutFileForm* StartDay(TMainfrm& m, const TempDir& d, dlg::ScriptedService& script) {
  m.show();
  QApplication::processEvents();  // the selection window opens once the main window shows
  TRINEXFileOptWin* sel = m.ObsSelection();
  sel->BFileNameEdit->setText(QString::fromStdString(d / "BSITEA03.123"));
  sel->OnBFileNameEditExit();
  script.PushAnswer(dlg::Answer::Yes);  // "Overwrite the existing RINEX Observation File?"
  script.PushAnswer(dlg::Answer::Yes);  // ... Navigation File
  sel->OnOKBtnClick();
  if (!sel->HandedOver()) return nullptr;
  m.HeaderEditor()->SiteNameEdit->setText("SITE");
  m.HeaderEditor()->OKBtnClick();
  return m.WriteWindow();
}

void Shot(QWidget* w, const char* name) {
  const char* dir = std::getenv("BRENQUAD_SHOTS");
  if (!dir) return;
  QApplication::processEvents();
  w->grab().save(QString::fromStdString((fs::path(dir) / name).string()));
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

TEST(ProgressWindow, CancelMidDayLeavesTheOldDayFile) {
  TempDir d;
  MakeDay(d, 86400);
  const std::string oldDay = "a complete day converted before\r\n" + std::string(5000, 'x');
  // On a busy machine the day can be done between two looks at its progress: then the
  // operator was too late, and starts again.
  for (int attempt = 1;; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::ofstream(d / "SITE1231.03O", std::ios::binary | std::ios::trunc) << oldDay;
    std::ofstream(d / "SITE1231.03N", std::ios::binary | std::ios::trunc) << "old nav\r\n";
    std::error_code ec;
    fs::remove(d / "Brenquad.INI", ec);
    const auto before = Listing(d.path);
    dlg::ScriptedService script;
    auto m = Main(d);
    TWriteOutFileForm* w = StartDay(*m, d, script);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < testsupport::WideTries(3000) && w->PublishedProgress() < 35; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(2);
    }
    const double at = w->PublishedProgress();
    ASSERT_GE(at, 35);
    if (at >= 100 && attempt < 3) {
      m->close();
      continue;
    }
    ASSERT_LT(at, 100) << "the day was converted before Cancel, three times";
    w->OnCancelClick();
    EXPECT_EQ(m->WriteWindow(), nullptr);
    EXPECT_TRUE(m->MenusEnabled());
    EXPECT_EQ(Read(d / "SITE1231.03O"), oldDay);
    EXPECT_EQ(Read(d / "SITE1231.03N"), "old nav\r\n");
    auto after = Listing(d.path);
    after.erase("Brenquad.INI");
    EXPECT_EQ(after, before);  // no temporary left
    m->close();
    break;
  }
}

// A cancelled unattended job fails, and says so on standard error (its only voice: the
// error window is not shown for it).
TEST(ProgressWindow, CancelOfAnUnattendedJobSaysSoAndFails) {
  TempDir d;
  MakeDay(d, 86400);
  std::ofstream(d / "SITE1231.03O", std::ios::binary) << "old";
  const std::string b = d / "BSITEA03.123", e = d / "ESITEA03.123";
  const char* argv[] = {"Brenquad", "-I", b.c_str(), e.c_str()};
  auto m = std::make_unique<TMainfrm>(4, argv, d.path / "Brenquad.INI");
  m->show();
  QApplication::processEvents();  // the selection window opens once the main window shows
  for (int i = 0; i < testsupport::WideTries(3000) && !(m->WriteWindow() && m->WriteWindow()->PublishedProgress() >= 5); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  ASSERT_NE(m->WriteWindow(), nullptr);
  ASSERT_LT(m->WriteWindow()->PublishedProgress(), 100);
  const std::string errPath = d / "stderr";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, 2);
  m->WriteWindow()->OnCancelClick();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  EXPECT_EQ(Read(errPath),
            "Brenquad: Conversion Cancelled\nThe conversion was cancelled: no RINEX file was written or "
            "changed.\n");
  EXPECT_EQ(m->ExitStatus(), 1);
  EXPECT_EQ(Read(d / "SITE1231.03O"), "old");
  m->close();
}

TEST(ProgressWindow, FinishedJobShowsItsSummary) {
  TempDir d;
  MakeDay(d, 3600);
  std::ofstream(d / "SITE1231.03O") << "old";
  std::ofstream(d / "SITE1231.03N") << "old";
  dlg::ScriptedService script;
  auto m = Main(d);
  m->resize(720, 520);
  TWriteOutFileForm* w = StartDay(*m, d, script);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < testsupport::WideTries(2000) && !w->Finished(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  ASSERT_TRUE(w->Finished());
  EXPECT_EQ(w->SummaryText(),
            "Finished: 2 RINEX files written.\nSITE1231.03O\n  3600 epochs, 2003-01-09 "
            "00:00:00.0 to 2003-01-09 00:59:59.0 GPS\nSITE1231.03N\n  2 GPS ephemerides");
  EXPECT_EQ(w->PrecentLabel->text(), "100%");
  // The whole caption fits the frame.
  QWidget* frame = w->parentWidget();
  ASSERT_NE(frame, nullptr);
  EXPECT_GE(frame->width(), w->fontMetrics().horizontalAdvance(frame->windowTitle()) + 60);
  Shot(m.get(), "brenquad-progress.png");
  w->OnCancelClick();
  EXPECT_NE(Read(d / "SITE1231.03O").find("END OF HEADER"), std::string::npos);
  m->close();
}

TEST(MetHeaderEditor, FitsItsPagesAndTheMainWindow) {
  TempDir d;
  dlg::ScriptedService script;
  auto m = Main(d);
  m->setGeometry(40, 40, 800, 600);
  m->show();
  QApplication::processEvents();  // the selection window opens once the main window shows
  SetSiteName("SITE");
  SetMetPressMod("Paroscientific");
  SetMetPressTyp("Met4A");
  SetMetPressAcc(0.1);
  SetMetPressPos(4331297.3, 567555.6, 4633133.7);
  TMetHeadWin* h = m->MetHeaderEditor();
  h->show();
  QApplication::processEvents();
  // Every page's tab shows its whole text.
  QTabWidget* tabs = h->SensorNotebook;
  for (int i = 0; i < tabs->count(); ++i) {
    const QString text = tabs->tabText(i).remove('&');
    EXPECT_GE(tabs->tabBar()->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(text))
        << text.toStdString();
  }
  EXPECT_LE(tabs->tabBar()->tabRect(tabs->count() - 1).right(), tabs->width());
  // It opens inside the main window.
  EXPECT_LE(h->frameGeometry().bottom(), m->frameGeometry().bottom());
  Shot(h, "brenquad-met-header.png");
  h->close();
  m->close();
}
