#include "receiver/ui/Sesprogwin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "common/ui/Winutil.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Tmsg_win.h"
#include "link/Linkctl.h"
#include "manager/Mgrutil.h"
#include "receiver/Rcvrhost.h"

namespace {

constexpr int kRowTop = 82, kRowH = 24, kThumbH = 24, kBtnH = 18;

QLineEdit* Edit(QWidget* parent, int x, int y, int w, int maxLen, const char* hint = nullptr) {
  auto* e = new QLineEdit(parent);
  e->setGeometry(x, y, w, 21);
  e->setMaxLength(maxLen);
  e->setAlignment(Qt::AlignCenter);
  if (hint) e->setToolTip(hint);
  return e;
}

QLabel* Label(QWidget* parent, const char* text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, 21);
  return l;
}

}  // namespace

TSessProgWin::TSessProgWin(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("SessProgWin");
  setWindowTitle("Session Programming Window");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(632, 338);
  prog_.SetView(this);

  SessionDataGroupBox = new QGroupBox(" Session Parameters ", this);
  SessionDataGroupBox->setGeometry(6, 4, 620, 292);
  auto* g = SessionDataGroupBox;
  Label(g, "Sess Progr. Mode:", 10, 22, 110);
  SesProgModeComboBox = new QComboBox(g);
  SesProgModeComboBox->setObjectName("SesProgModeComboBox");
  SesProgModeComboBox->addItems({"Disabled", "Enabled", "Sleep Mode"});
  SesProgModeComboBox->setGeometry(118, 22, 110, 22);
  SesProgModeComboBox->setToolTip("The mode of session programming");
  Label(g, "Reference Day: ", 244, 22, 96);
  RefDayEdit = Edit(g, 338, 22, 44, 4,
                    "(day of Year) Reference day for the session programming parameters");
  Label(g, "Offset Per Day:", 398, 22, 96);
  OffsetMinuteEdit =
      Edit(g, 494, 22, 36, 3, "(minutes) Offset of sessions per day since reference day");
  Label(g, ":", 532, 22, 6);
  OffsetSecondEdit =
      Edit(g, 540, 22, 36, 3, "(seconds) Offset of sessions per day since reference day");

  const struct {
    const char* text;
    int x, w;
  } head[] = {{"Sess", 6, 44},    {"Use", 50, 28},   {"Start Time", 80, 96},
              {"End Time", 180, 96}, {"Span Time", 280, 96}, {"Ep Int", 380, 46},
              {"Elev", 430, 32},  {"SVs", 466, 28},  {"Type", 498, 30}, {"Sm", 530, 28}};
  for (const auto& h : head) {
    QLabel* l = Label(g, h.text, h.x, 54, h.w);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
  }

  const QString dataHint = "Vaskor Mode (0, 2, 4, or 7)";
  for (int r = 0; r < kRows; ++r) {
    Row& w = rows[static_cast<std::size_t>(r)];
    const int y = kRowTop + r * kRowH - 4;
    w.Sess = Label(g, "", 6, y, 44);
    w.Sess->setAlignment(Qt::AlignCenter);
    w.Sess->setToolTip("Session ID (double-click to delete entry)");
    w.InUse = new QCheckBox(g);
    w.InUse->setGeometry(56, y, 20, 21);
    auto hms = [&](int x, QLineEdit*& h, QLineEdit*& m, QLineEdit*& s) {
      h = Edit(g, x, y, 28, 2);
      Label(g, ":", x + 29, y, 4);
      m = Edit(g, x + 34, y, 28, 2);
      Label(g, ":", x + 63, y, 4);
      s = Edit(g, x + 68, y, 28, 2);
    };
    hms(80, w.StartHr, w.StartMn, w.StartSc);
    hms(180, w.EndHr, w.EndMn, w.EndSc);
    hms(280, w.SpanHr, w.SpanMn, w.SpanSc);
    w.EpInt = Edit(g, 380, y, 46, 5, "(seconds) Epoch Interval");
    w.Elev = Edit(g, 430, y, 32, 2, "(degrees) Elevation Mask");
    w.SVs = Edit(g, 466, y, 28, 1, "Minimum number of satellites to record data");
    w.DataType = Edit(g, 498, y, 30, 1, dataHint.toUtf8().constData());
    w.Mode7Sm = Edit(g, 530, y, 28, 1, "Apply Smoothing on Vaskor Mode 7 (Y or N)");
    for (QWidget* x : std::initializer_list<QWidget*>{
             w.Sess, w.InUse, w.StartHr, w.StartMn, w.StartSc, w.EndHr, w.EndMn, w.EndSc,
             w.SpanHr, w.SpanMn, w.SpanSc, w.EpInt, w.Elev, w.SVs, w.DataType, w.Mode7Sm}) {
      x->setProperty("row", r);
      x->installEventFilter(this);
      x->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(x, &QWidget::customContextMenuRequested, this, [this, x, r](const QPoint& p) {
        focusRow_ = r;
        PopupMenu->popup(x->mapToGlobal(p));
      });
    }
    connect(w.InUse, &QCheckBox::clicked, this, [this, r] { OnInUseChkBxClick(r); });
  }
  for (QLineEdit* e : {RefDayEdit, OffsetMinuteEdit, OffsetSecondEdit}) e->installEventFilter(this);
  connect(SesProgModeComboBox, &QComboBox::currentIndexChanged, this,
          [this] { OnSesProgModeComboBoxChange(); });

  SessScrollPanel = new QWidget(g);
  SessScrollPanel->setObjectName("SessScrollPanel");
  SessScrollPanel->setGeometry(566, kRowTop - 4, 18, kRows * kRowH - 3);
  SessScrollPanel->setAutoFillBackground(true);
  SessScrollPanel->setBackgroundRole(QPalette::Mid);
  SessScrollPanel->installEventFilter(this);
  UpScrollBtn = new QPushButton(SessScrollPanel);
  UpScrollBtn->setGeometry(0, 0, 18, kBtnH);
  UpScrollBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  DownScrollBtn = new QPushButton(SessScrollPanel);
  DownScrollBtn->setGeometry(0, SessScrollPanel->height() - kBtnH, 18, kBtnH);
  DownScrollBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  ScrollPosButton = new QPushButton(SessScrollPanel);
  ScrollPosButton->setGeometry(0, kBtnH, 18, kThumbH);
  ScrollPosButton->installEventFilter(this);
  connect(UpScrollBtn, &QPushButton::clicked, this, [this] { OnUpScrollBtnClick(); });
  connect(DownScrollBtn, &QPushButton::clicked, this, [this] { OnDownScrollBtnClick(); });

  OverlapWarnLabel = new QLabel("Sessions Overlap", this);
  OverlapWarnLabel->setGeometry(12, 306, 130, 21);
  OverlapWarnLabel->setStyleSheet("color: red; font-weight: bold;");
  OverlapWarnLabel->hide();
  SortWarnLabel = new QLabel("Sessions need Sorting", this);
  SortWarnLabel->setGeometry(150, 306, 150, 21);
  SortWarnLabel->setStyleSheet("color: red; font-weight: bold;");
  SortWarnLabel->hide();

  SendBtn = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), "Send", this);
  SendBtn->setGeometry(354, 302, 84, 28);
  SendBtn->setToolTip("Push to send changes to receiver.");
  SortBtn = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), "Sort", this);
  SortBtn->setGeometry(444, 302, 84, 28);
  SortBtn->setToolTip("Press to sort session data");
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setGeometry(534, 302, 84, 28);
  CancelBtn->setToolTip("Push to cancel operation");
  connect(SendBtn, &QPushButton::clicked, this, [this] { OnSendBtnClick(); });
  connect(SortBtn, &QPushButton::clicked, this, [this] { OnSortBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });

  PopupMenu = new QMenu(this);
  connect(PopupMenu->addAction("&Delete Session"), &QAction::triggered, this,
          [this] { OnDelSessMenuItemClick(); });
  connect(PopupMenu->addAction("Delete &All Sessions"), &QAction::triggered, this,
          [this] { OnDelAllSessMenuItemClick(); });
  PopupMenu->addSeparator();
  const struct {
    const char* text;
    int span;
  } presets[] = {{"Auto Config 15 Min Sessions", 900},  {"Auto Config 30 Min Sessions", 1800},
                 {"Auto Config &1 Hr Sessions", 3600},  {"Auto Config &2 Hr Sessions", 7200},
                 {"Auto Config &4 Hr Sessions", 14400}, {"Auto Config &6 Hr Sessions", 21600},
                 {"Auto Config &8 Hr Sessions", 28800}, {"Auto Config 12 &Hr Sessions", 43200},
                 {"Auto Config 24 H&r Session", 86400}};
  for (const auto& p : presets) {
    QAction* a = PopupMenu->addAction(p.text);
    const int span = p.span;
    connect(a, &QAction::triggered, this, [this, span] { OnAutoConfig(span); });
    if (span == 900) Cfg15MnSessMenuItem = a;
    if (span == 1800) Cfg30MnSessMenuItem = a;
  }

  WaitForDataTimer = new QTimer(this);
  WaitForDataTimer->setInterval(C_SessionProgram::kTickMs);
  connect(WaitForDataTimer, &QTimer::timeout, this, [this] { OnWaitForDataTimerTick(); });
  DrawGrid();
}

// The program is ending: the session cancels its own requests.
TSessProgWin::~TSessProgWin() {
  DropHold();
  prog_.SetView(nullptr);
}

// However the window then ends, the session lets go of the link, status polling and the
// menus once.
void TSessProgWin::OnOpening() {
  OnFormShow();
  HoldUntilEnd([this] {
    WaitForDataTimer->stop();
    prog_.Release();
  });
}

void TSessProgWin::OnFormShow() {
  if (!placed_ && parentWidget()) {
    placed_ = true;
    const QRect pg = parentWidget()->frameGeometry();
    winutil::MoveFrameTo(this, QPoint(pg.left(), pg.top() + 64 + 40));
  }
  cancelPressed_ = false;
  if (C_LinkControl* l = rcvrhost::Current().Link(); l && l->LinkParser())
    prog_.SetMode7Allowed(l->LinkParser()->GetGisFieldFlag() != 0);
  const char* hint = prog_.Mode7Allowed() ? "Data Mode (0 or 7)" : "Data Mode (0, 2 or 4)";
  for (Row& r : rows) r.DataType->setToolTip(hint);
  prog_.Start();
  WaitForDataTimer->start();
}

void TSessProgWin::OnWaitForDataTimerTick() {
  prog_.Tick();
  if (!prog_.Fetching()) WaitForDataTimer->stop();
}

void TSessProgWin::ShowTimedMessage(const std::string& text) {
  if (TimedMsgWin) TimedMsgWin->ShowTimedMessage(QString::fromStdString(text), "Please Wait", -1);
}
void TSessProgWin::CloseTimedMessage() {
  if (TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
}
void TSessProgWin::ErrorBox(const std::string& text, const std::string& caption) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption),
               dlg::Icon::Error);
}
void TSessProgWin::WarningBox(const std::string& text, const std::string& caption) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption),
               dlg::Icon::Warning);
}
void TSessProgWin::SetControlsEnabled(bool) { EnableFields(); }
void TSessProgWin::SetBusyCursor(bool on) {
  if (on == busyCursor_) return;
  busyCursor_ = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}
void TSessProgWin::Beep() { QApplication::beep(); }
void TSessProgWin::CloseWindow() {
  // Not from inside the reply handler that reported the failure: on the next event.
  QTimer::singleShot(0, this, [this] { close(); });
}
void TSessProgWin::FocusWindow() {
  activateWindow();
  setFocus();
}

void TSessProgWin::EnableFields() {
  const bool on = prog_.FieldsEnabled();
  const bool fields = on && prog_.work.mode != 'N';
  SesProgModeComboBox->setEnabled(on);
  for (QLineEdit* e : {RefDayEdit, OffsetMinuteEdit, OffsetSecondEdit}) e->setEnabled(fields);
  for (Row& r : rows) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             r.Sess, r.InUse, r.StartHr, r.StartMn, r.StartSc, r.EndHr, r.EndMn, r.EndSc,
             r.SpanHr, r.SpanMn, r.SpanSc, r.EpInt, r.Elev, r.SVs, r.DataType})
      w->setEnabled(fields);
    r.Mode7Sm->setEnabled(fields && prog_.Mode7Allowed() && r.DataType->text() == "7");
    if (!r.Mode7Sm->isEnabled()) r.Mode7Sm->setText("N");
  }
  UpdateButtons();
}

void TSessProgWin::UpdateButtons() {
  const bool on = prog_.FieldsEnabled();
  OverlapWarnLabel->setVisible(prog_.Overlap());
  SortWarnLabel->setVisible(prog_.SortNeeded());
  SendBtn->setEnabled(on && prog_.SendEnabled());
  SortBtn->setEnabled(on && prog_.SortEnabled());
  CancelBtn->setEnabled(on);
}

int TSessProgWin::ThumbRange() const {
  return SessScrollPanel->height() - 2 * kBtnH - kThumbH;
}

void TSessProgWin::DrawGrid() {
  drawing_ = true;
  SessionTableRec& t = prog_.work;
  if (t.mode == 'S') SesProgModeComboBox->setCurrentIndex(2);
  else if (t.mode == 'Y') SesProgModeComboBox->setCurrentIndex(1);
  else {
    SesProgModeComboBox->setCurrentIndex(0);
    t.mode = 'N';
  }
  RefDayEdit->setText(QString::number(t.refDay));
  OffsetMinuteEdit->setText(QString::number(t.offset / 60));
  OffsetSecondEdit->setText(QString::number(t.offset % 60));
  auto hms = [](int s, QLineEdit* h, QLineEdit* m, QLineEdit* c) {
    h->setText(QString::number(s / 3600));
    m->setText(QString::number(s % 3600 / 60));
    c->setText(QString::number(s % 60));
  };
  for (int r = 0; r < kRows; ++r) {
    Row& w = rows[static_cast<std::size_t>(r)];
    const int i = prog_.topIndex + r;
    const auto k = static_cast<std::size_t>(i);
    w.Sess->setText(t.marked[k] ? QString("<< %1 >>").arg(i + 1) : QString::number(i + 1));
    w.InUse->setChecked(t.inUse[k] != 0);
    t.span[k] = SpanOf(t.start[k], t.end[k], t.inUse[k] != 0);
    hms(t.start[k], w.StartHr, w.StartMn, w.StartSc);
    hms(t.end[k], w.EndHr, w.EndMn, w.EndSc);
    hms(t.span[k], w.SpanHr, w.SpanMn, w.SpanSc);
    t.interval[k] = RoundRecordingInterval(t.interval[k]);
    w.EpInt->setText(QString::fromStdString(FormatMinimalDecimals(t.interval[k], 1)));
    w.Elev->setText(QString::number(t.elevMask[k]));
    w.SVs->setText(QString::number(t.minSats[k]));
    w.DataType->setText(QString::number(t.dataMode[k]));
    if (!prog_.Mode7Allowed()) t.smoothing[k] = 'N';
    w.Mode7Sm->setText(QString(QChar(std::toupper(static_cast<unsigned char>(t.smoothing[k] ? t.smoothing[k] : 'N')))));
  }
  prog_.CheckLayout();
  EnableFields();
  const int count = prog_.SessionCount();
  const int y = kBtnH + static_cast<int>(std::lround(prog_.topIndex * ThumbRange() /
                                                     static_cast<double>(count - 7)));
  ScrollPosButton->move(0, y);
  Cfg15MnSessMenuItem->setVisible(count == 96);
  Cfg30MnSessMenuItem->setVisible(count == 96);
  drawing_ = false;
}

void TSessProgWin::SetTop(int top) {
  top = std::clamp(top, 0, prog_.SessionCount() - kRows);
  if (top == prog_.topIndex) return;
  prog_.topIndex = top;
  DrawGrid();
}

void TSessProgWin::OnUpScrollBtnClick() { SetTop(prog_.topIndex - 1); }
void TSessProgWin::OnDownScrollBtnClick() { SetTop(prog_.topIndex + 1); }
void TSessProgWin::OnSessScrollPanelClick(int y) {
  SetTop(prog_.topIndex + (y < ScrollPosButton->y() ? -7 : 7));
}
void TSessProgWin::OnSessScrollPanelDrag(int y) {
  if (y > ScrollPosButton->y()) y -= kThumbH;
  const double v = (y - kBtnH) * (prog_.SessionCount() - 7) / static_cast<double>(ThumbRange());
  SetTop(static_cast<int>(v + 0.5));
}

void TSessProgWin::OnSendBtnClick() {
  if (auto f = prog_.CheckAll()) {
    const int row = f->session - prog_.topIndex;
    QLineEdit* focus = RefDayEdit;
    if (f->session >= 0 && row >= 0 && row < kRows) {
      Row& r = rows[static_cast<std::size_t>(row)];
      QLineEdit* byField[] = {nullptr, r.EpInt, r.Elev, r.SVs, r.DataType};
      focus = byField[f->field];
    } else if (f->session >= 0) {
      focus = nullptr;
    }
    ErrorBox(f->text, C_SessionProgram::kEntryCaption);
    SendBtn->setEnabled(false);
    if (focus) focus->setFocus();
    return;
  }
  DrawGrid();
  if (prog_.Send()) WaitForDataTimer->start();
}

void TSessProgWin::OnSortBtnClick() { prog_.Sort(); }

void TSessProgWin::OnCancelBtnClick() {
  cancelPressed_ = true;
  close();
}

void TSessProgWin::OnDelSessMenuItemClick() {
  const QString name = rows[static_cast<std::size_t>(focusRow_)].Sess->text();
  const QString q = QString("You are about to delete session %1.\n\nAre you sure you want to "
                            "delete it?\n").arg(name);
  if (!dlg::AskYesNo(this, q, "Delete Session")) return;
  ClearSession(prog_.work, prog_.topIndex + focusRow_);
  prog_.Sort();
}

void TSessProgWin::OnDelAllSessMenuItemClick() {
  ClearAllSessions(prog_.work);
  DrawGrid();
}

void TSessProgWin::OnAutoConfig(int spanSeconds) {
  AutoConfigure(prog_.work, spanSeconds);
  DrawGrid();
}

void TSessProgWin::OnSesProgModeComboBoxChange() {
  if (drawing_) return;
  const int i = SesProgModeComboBox->currentIndex();
  prog_.work.mode = i == 1 ? 'Y' : i == 2 ? 'S' : 'N';
  EnableFields();
}

bool TSessProgWin::FieldError(const char* text, QLineEdit* edit) {
  ErrorBox(text, C_SessionProgram::kEntryCaption);
  QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
  return false;
}

void TSessProgWin::RefDayEditExit() {
  auto v = ParseLongIn(RefDayEdit->text().toStdString(), 1, 366);
  if (!v) {
    FieldError("Illegal value for reference day.", RefDayEdit);
    return;
  }
  prog_.work.refDay = static_cast<int>(*v);
  RefDayEdit->setText(QString::number(*v));
}

void TSessProgWin::OffsetEditExit() {
  auto m = ParseLongIn(OffsetMinuteEdit->text().toStdString(), 0, 59);
  if (!m) {
    FieldError("Illegal value for offset per day (minutes).", OffsetMinuteEdit);
    return;
  }
  auto s = ParseLongIn(OffsetSecondEdit->text().toStdString(), 0, 59);
  if (!s) {
    FieldError("Illegal value for offset per day (seconds).", OffsetSecondEdit);
    return;
  }
  prog_.work.offset = static_cast<int>(*m * 60 + *s);
  OffsetMinuteEdit->setText(QString::number(*m));
  OffsetSecondEdit->setText(QString::number(*s));
}

void TSessProgWin::OnInUseChkBxClick(int row) {
  if (QApplication::focusWidget() == CancelBtn || drawing_) return;
  const auto k = static_cast<std::size_t>(prog_.topIndex + row);
  prog_.work.inUse[k] = rows[static_cast<std::size_t>(row)].InUse->isChecked() ? 1 : 0;
}

bool TSessProgWin::OnRowEditExit(int row, QLineEdit* e, QWidget* next) {
  Row& w = rows[static_cast<std::size_t>(row)];
  SessionTableRec& t = prog_.work;
  const auto k = static_cast<std::size_t>(prog_.topIndex + row);
  const std::string text = e->text().toStdString();
  auto parts = [](int s, int part) { return part == 0 ? s / 3600 : part == 1 ? s % 3600 / 60 : s % 60; };
  auto with = [&](int s, int part, long v) {
    long h = parts(s, 0), m = parts(s, 1), c = parts(s, 2);
    (part == 0 ? h : part == 1 ? m : c) = v;
    return h * 3600 + m * 60 + c;
  };
  auto show = [&](int s, QLineEdit* h, QLineEdit* m, QLineEdit* c) {
    h->setText(QString::number(parts(s, 0)));
    m->setText(QString::number(parts(s, 1)));
    c->setText(QString::number(parts(s, 2)));
  };
  auto layout = [&] {
    prog_.CheckLayout();
    UpdateButtons();
  };
  QLineEdit* startE[] = {w.StartHr, w.StartMn, w.StartSc};
  QLineEdit* endE[] = {w.EndHr, w.EndMn, w.EndSc};
  QLineEdit* spanE[] = {w.SpanHr, w.SpanMn, w.SpanSc};
  for (int part = 0; part < 3; ++part) {
    static const char* kStart[] = {"Illegal value for start time hour.",
                                   "Illegal value for start time minute.",
                                   "Illegal value for start time seconds."};
    static const char* kEnd[] = {"Illegal value for end time hour.",
                                 "Illegal value for end time minute.",
                                 "Illegal value for end time seconds."};
    static const char* kSpan[] = {"Illegal value for span time hour.",
                                  "Illegal value for span time minute.",
                                  "Illegal value for span time seconds."};
    if (e == startE[part]) {
      auto v = ParseLongIn(text, 0, part == 0 ? 23 : 59);
      if (!v) return FieldError(kStart[part], e);
      t.start[k] = static_cast<int>(with(t.start[k], part, *v));
      t.span[k] = SpanOf(t.start[k], t.end[k], t.inUse[k] != 0);
      show(t.span[k], w.SpanHr, w.SpanMn, w.SpanSc);
      show(t.start[k], w.StartHr, w.StartMn, w.StartSc);
      layout();
      return true;
    }
    const bool isEnd = e == endE[part], isSpan = e == spanE[part];
    if (isEnd || isSpan) {
      auto v = ParseLongIn(text, 0, part == 0 ? 24 : 59);
      if (!v) return FieldError(isEnd ? kEnd[part] : kSpan[part], e);
      QLineEdit** group = isEnd ? endE : spanE;
      const long value = with(isEnd ? t.end[k] : t.span[k], part, *v);
      const bool inRow = next == group[0] || next == group[1] || next == group[2];
      if ((value < 0 || value > kDaySeconds) && !inRow)
        return FieldError(isEnd ? kEnd[0] : kSpan[0], group[0]);
      if (isEnd) {
        t.end[k] = static_cast<int>(value);
        t.span[k] = SpanOf(t.start[k], t.end[k], t.inUse[k] != 0);
      } else {
        t.span[k] = static_cast<int>(value);
        t.end[k] = EndOf(t.start[k], t.span[k]);
      }
      show(t.span[k], w.SpanHr, w.SpanMn, w.SpanSc);
      show(t.end[k], w.EndHr, w.EndMn, w.EndSc);
      layout();
      return true;
    }
  }
  if (e == w.EpInt) {
    auto v = ParseEpochInterval(text);
    if (!v) return FieldError("Illegal value for epoch interval.", e);
    t.interval[k] = *v;
    e->setText(QString::fromStdString(FormatMinimalDecimals(*v, 1)));
  } else if (e == w.Elev) {
    auto v = ParseLongIn(text, 0, 89);
    if (!v) return FieldError("Illegal value for elevation mask.", e);
    t.elevMask[k] = static_cast<int>(*v);
    e->setText(QString::number(*v));
  } else if (e == w.SVs) {
    auto v = ParseLongIn(text, 1, 9);
    if (!v) return FieldError("Illegal value for minimum satellites.", e);
    t.minSats[k] = static_cast<int>(*v);
    e->setText(QString::number(*v));
  } else if (e == w.DataType) {
    auto v = ParseLongIn(text, 0, 7);
    if (!v || !DataModeAllowed(static_cast<int>(*v), prog_.Mode7Allowed()))
      return FieldError("Illegal value for data type (Data Mode).", e);
    t.dataMode[k] = static_cast<int>(*v);
    e->setText(QString::number(*v));
    if (*v != 7) t.smoothing[k] = 'N';
    EnableFields();
  } else if (e == w.Mode7Sm) {
    const QString s = text.empty() ? QString() : QString(QChar(text[0])).toUpper();
    if (s != "Y" && s != "N") return FieldError("Illegal value for mode 7 smoothing.", e);
    t.smoothing[k] = s.toLatin1()[0];
    e->setText(s);
  }
  return true;
}

bool TSessProgWin::eventFilter(QObject* o, QEvent* ev) {
  if (ev->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(ev);
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {  // NextTabStopOnEnterKey
      focusNextChild();
      return true;
    }
  }
  if (o == SessScrollPanel && ev->type() == QEvent::MouseButtonPress) {
    OnSessScrollPanelClick(static_cast<QMouseEvent*>(ev)->position().toPoint().y());
    return true;
  }
  if (o == ScrollPosButton && ev->type() == QEvent::MouseMove) {
    const QPoint p = ScrollPosButton->mapToParent(static_cast<QMouseEvent*>(ev)->position().toPoint());
    OnSessScrollPanelDrag(p.y());
    return true;
  }
  if (ev->type() == QEvent::FocusIn) {
    const QVariant r = o->property("row");
    if (r.isValid()) focusRow_ = r.toInt();
  }
  if (ev->type() == QEvent::FocusOut && !drawing_ && !checking_) {
    QWidget* next = QApplication::focusWidget();
    if (next == CancelBtn) return QDialog::eventFilter(o, ev);
    checking_ = true;
    if (o == RefDayEdit) RefDayEditExit();
    else if (o == OffsetMinuteEdit || o == OffsetSecondEdit) OffsetEditExit();
    else if (auto* e = qobject_cast<QLineEdit*>(o); e && o->property("row").isValid())
      OnRowEditExit(o->property("row").toInt(), e, next);
    checking_ = false;
  }
  return QDialog::eventFilter(o, ev);
}

bool TSessProgWin::OnFormClose() {
  return prog_.MayClose(rcvrhost::Current().MainClosing(), cancelPressed_);
}

void TSessProgWin::closeEvent(QCloseEvent* e) {
  if (!OnFormClose()) {
    e->ignore();
    return;
  }
  e->accept();
}
