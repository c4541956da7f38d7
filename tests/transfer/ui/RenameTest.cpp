// The rename dialog: part checks, the caller's name check, and one answer whatever closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "common/ui/Dialogs.h"
#include "transfer/ui/Renamwin.h"

TEST(RenameDialog, ChecksPartsAndAnswersOnce) {
  dlg::ScriptedService dialogs;
  TRFileRenameWin w;
  int answers = 0;
  bool accepted = false;
  QString got;
  int validateCalls = 0;
  w.ShowRename("UPQRSA05.123", 'U',
               [&](const QString& n, QString& path) {
                 ++validateCalls;
                 path = "/out/" + n;
                 return validateCalls == 1 ? 1 : 0;
               },
               [&](bool ok, const QString& n) {
                 ++answers;
                 accepted = ok;
                 got = n;
               });
  EXPECT_EQ(w.NewNameEdit->text(), "UPQRSA05.123");
  w.SiteEdit->setText("PQR");
  EXPECT_FALSE(w.OnSiteEditExit());
  EXPECT_EQ(dialogs.asked().back().text, "The site name must be exactly 4 characters.\n");
  w.SiteEdit->setText("ab)c");
  EXPECT_TRUE(w.OnSiteEditExit());
  w.DayEdit->setText("367");
  EXPECT_FALSE(w.OnDayEditExit());
  w.DayEdit->setText("7");
  EXPECT_TRUE(w.OnDayEditExit());
  EXPECT_EQ(w.NewNameEdit->text(), "UAB)CA05.007");
  w.OnOKBtnClick();  // the output file exists: the dialog stays
  EXPECT_EQ(dialogs.asked().back().caption, "Specified Disk File Exists");
  EXPECT_EQ(answers, 0);
  w.OnOKBtnClick();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(got, "UAB)CA05.007");

  w.ShowRename("UPQRSA05.123", 'U', nullptr, [&](bool ok, const QString&) {
    ++answers;
    accepted = ok;
  });
  w.close();  // the close button answers "not accepted"
  EXPECT_EQ(answers, 2);
  EXPECT_FALSE(accepted);

  // Escape in a field ends the dialog without a close event: the caller is still answered, once.
  accepted = true;
  w.ShowRename("UPQRSA05.123", 'U', nullptr, [&](bool ok, const QString&) {
    ++answers;
    accepted = ok;
  });
  w.SiteEdit->setFocus();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w.SiteEdit, &esc);
  QApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(answers, 3);
  EXPECT_FALSE(accepted);
  w.close();
  EXPECT_EQ(answers, 3);
}
