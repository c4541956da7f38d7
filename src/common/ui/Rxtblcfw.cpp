#include "common/ui/Rxtblcfw.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/Snsrposm.h"
#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Promtwin.h"
#include "common/ui/Snsrposw.h"
#include "common/ui/Winutil.h"
#include "platform/Numbers.h"

namespace {

const char* const kMemoLines[] = {
    "This program implements a cross-reference table that is indexed by site name.  That is, this",
    "table contains parameters that will be used for creating RINEX files and these parameters",
    "are retrieved based upon the site name.  For each file converted to RINEX, this program",
    "will first attempt to obtain the indexing site name from the S-File.  If the S-File does not exist,",
    "it will use the site name that was used to construct the U-file name.  Once the site name is",
    "extracted, this program will look in the table configured through this window to obtain the",
    "RINEX conversion parameters.  Should that site name not exist, the \"default\" conversion",
    "parameters will be used.  In this way, one can create different configurations for each site",
    "accessed by this program.",
};

QString Fixed4(double v) { return QString::fromStdString(plat::FormatFixed(v, 4)); }
QString Latin(const char* s) { return QString::fromLatin1(s); }

// A header file value is one quoted line: a double quote or a control character in it
// would cut the line or the value.
bool StorableText(const QString& t) {
  for (QChar c : t)
    if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

}  // namespace

TRinexTblCfgWin::TRinexTblCfgWin(TSensorPosWin* sensorPosWin, Variant variant, QWidget* parent)
    : TMenuHoldDialog(parent), sensorPosWin_(sensorPosWin), variant_(variant) {
  setObjectName(QStringLiteral("TRinexTblCfgWin"));
  setWindowTitle(QStringLiteral("RINEX Configuration Window"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont f(winutil::ProportionalFontFamily(), 8);
  f.setBold(true);
  setFont(f);
  BuildForm();
  if (variant_ == Variant::Batch) {
    setMinimumSize(640, 480);
    resize(640, 480);
  } else {
    setFixedSize(632, 453);
  }
  EnableEditing();
}

// The program is ending: nothing is given back to a main window that goes too.
TRinexTblCfgWin::~TRinexTblCfgWin() { DropHold(); }

// Three comments close up so that the empty ones come last.
void TRinexTblCfgWin::CloseUpComments(char* c[3], std::size_t size) {
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < 2; ++i)
      if (c[i][0] == '\0') {
        CopyStringBounded(c[i], c[i + 1], size);
        c[i + 1][0] = '\0';
      }
}

QLineEdit* TRinexTblCfgWin::AddEdit(const char* name, int maxLength, const char* hint,
                                    bool enterMoves, std::function<bool()> onExit) {
  auto* e = new QLineEdit(this);
  e->setObjectName(Latin(name));
  if (maxLength > 0) e->setMaxLength(maxLength);
  if (hint) e->setToolTip(Latin(hint));
  e->setProperty("enterMoves", enterMoves);
  e->installEventFilter(this);
  exitChecks_[e] = std::move(onExit);
  return e;
}

void TRinexTblCfgWin::BuildForm() {
  auto label = [&](const char* name, const char* text) {
    auto* l = new QLabel(Latin(text), this);
    l->setObjectName(Latin(name));
    return l;
  };
  auto check = [&](const char* name, const char* text, const char* hint) {
    auto* c = new QCheckBox(Latin(text), this);
    c->setObjectName(Latin(name));
    if (hint) c->setToolTip(Latin(hint));
    return c;
  };
  auto button = [&](const char* name, const char* text, const char* hint) {
    auto* b = new QPushButton(Latin(text), this);
    b->setObjectName(Latin(name));
    b->setAutoDefault(false);
    if (hint) b->setToolTip(Latin(hint));
    return b;
  };
  auto group = [&](const char* title, QWidget* parent) {
    auto* g = new QGroupBox(Latin(title), parent);
    g->installEventFilter(this);
    g->setMouseTracking(true);
    return g;
  };
  auto page = [&](QTabWidget* tabs, const char* name, const char* title) {
    auto* p = new QWidget(tabs);
    p->setObjectName(Latin(name));
    p->installEventFilter(this);
    p->setMouseTracking(true);
    tabs->addTab(p, Latin(title));
    return p;
  };

  RINEXOptPageControl = new QTabWidget(this);
  RINEXOptPageControl->setObjectName(QStringLiteral("RINEXOptPageControl"));

  // File name modes (Drelk: "General", with the conversion switch).
  FileNameModesPage = page(RINEXOptPageControl, "FileNameModesPage",
                           variant_ == Variant::Batch ? "&General" : "&File Name Modes");
  {
    auto* v = new QVBoxLayout(FileNameModesPage);
    if (variant_ == Variant::Batch) {
      cbRinexConversion =
          check("cbRinexConversion", "Create RINEX Files", "Check to enable RINEX conversions");
      cbRinexConversion->setParent(FileNameModesPage);
      v->addWidget(cbRinexConversion);
      connect(cbRinexConversion, &QCheckBox::clicked, this, [this] { OncbRinexConversionClick(); });
    }
    FileNamingGroup = group(" RINEX Output File Naming Parameters ", FileNameModesPage);
    auto* g = new QGridLayout(FileNamingGroup);
    Rx83RadioButton = new QRadioButton(QStringLiteral("Classic 8.3 RINEX Naming (ssssdddS.YYt)"));
    Rx83RadioButton->setObjectName(QStringLiteral("Rx83RadioButton"));
    Rx103RadioButton = new QRadioButton(
        QStringLiteral("RINEX Version 2.2 Compliant 10.3 Naming (ssssddddHMM.YYt)"));
    Rx103RadioButton->setObjectName(QStringLiteral("Rx103RadioButton"));
    Rx103DurLabel = label("Rx103DurLabel", "RINEX 10.3 Duration for File Naming:");
    Rx103DurEdit = AddEdit("Rx103DurEdit", 6,
                           "(seconds) Duration of files for determining the start \"MM\" of 10.3 "
                           "format file names",
                           true, [this] { return OnRx103DurEditExit(); });
    Rx103DurEdit->setFixedWidth(70);
    g->addWidget(Rx83RadioButton, 0, 0, 1, 3);
    g->addWidget(Rx103RadioButton, 1, 0, 1, 3);
    g->addWidget(Rx103DurLabel, 2, 0);
    g->addWidget(Rx103DurEdit, 2, 1);
    g->setColumnStretch(2, 1);
    v->addWidget(FileNamingGroup);
    v->addStretch(1);
    connect(Rx83RadioButton, &QRadioButton::clicked, this, [this] { OnRx83RadioButtonClick(); });
    connect(Rx103RadioButton, &QRadioButton::clicked, this, [this] { OnRx103RadioButtonClick(); });
  }

  // Site selection.
  SitePage = page(RINEXOptPageControl, "SitePage", "&Site");
  {
    auto* v = new QVBoxLayout(SitePage);
    auto* g = group(" Select Site ", SitePage);
    auto* gv = new QVBoxLayout(g);
    SelectSiteMemo = new QPlainTextEdit(g);
    SelectSiteMemo->setObjectName(QStringLiteral("SelectSiteMemo"));
    SelectSiteMemo->setReadOnly(true);
    SelectSiteMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (const char* l : kMemoLines) lines << Latin(l);
    SelectSiteMemo->setPlainText(lines.join(QLatin1Char('\n')));
    QFont mf = SelectSiteMemo->font();
    mf.setBold(false);
    SelectSiteMemo->setFont(mf);
    gv->addWidget(SelectSiteMemo);
    auto* row = new QHBoxLayout;
    row->addWidget(label("SiteLabel", "Site:"));
    SiteComboBox = new QComboBox(g);
    SiteComboBox->setObjectName(QStringLiteral("SiteComboBox"));
    SiteComboBox->setToolTip(QStringLiteral("Select Site Name"));
    SiteComboBox->setMinimumWidth(110);
    row->addWidget(SiteComboBox);
    row->addStretch(1);
    NewSiteBtn = button("NewSiteBtn", "New Site", "Create and edit a new site");
    RenameSiteBtn = button("RenameSiteBtn", "Rename Site", "Rename Selected Entry");
    DeleteSiteBtn = button("DeleteSiteBtn", "Delete Site", "Delete Selected Entry");
    row->addWidget(NewSiteBtn);
    row->addWidget(RenameSiteBtn);
    row->addWidget(DeleteSiteBtn);
    gv->addLayout(row);
    v->addWidget(g);
    connect(SiteComboBox, &QComboBox::currentIndexChanged, this, [this] { OnSiteComboBoxChange(); });
    connect(NewSiteBtn, &QPushButton::clicked, this, [this] { OnNewSiteBtnClick(); });
    connect(RenameSiteBtn, &QPushButton::clicked, this, [this] { OnRenameSiteBtnClick(); });
    connect(DeleteSiteBtn, &QPushButton::clicked, this, [this] { OnDeleteSiteBtnClick(); });
  }

  // Common header.
  CommonHeaderPage = page(RINEXOptPageControl, "CommonHeaderPage", "&Common Header");
  {
    auto* v = new QVBoxLayout(CommonHeaderPage);
    auto* g = group(" RINEX Common Header (for Obs, Nav, and Met) ", CommonHeaderPage);
    auto* grid = new QGridLayout(g);
    StaNumLabel = label("StaNumLabel", "Station Number:");
    ObserverLabel = label("ObserverLabel", "Observer's Name:");
    ObservAgencyLabel = label("ObservAgencyLabel", "Observing Agency:");
    CreateAgencyLabel = label("CreateAgencyLabel", "Creating Agency:");
    StaNumEdit = AddEdit("StaNumEdit", 20, nullptr, true, [this] { return OnStaNumEditExit(); });
    ObserverEdit = AddEdit("ObserverEdit", 20, nullptr, true, [this] { return OnObserverEditExit(); });
    ObservAgencyEdit = AddEdit("ObservAgencyEdit", 40, nullptr, true,
                               [this] { return OnObservAgencyEditExit(); });
    CreateAgencyEdit = AddEdit("CreateAgencyEdit", 20, nullptr, true,
                               [this] { return OnCreateAgencyEditExit(); });
    QLabel* labels[] = {StaNumLabel, ObserverLabel, ObservAgencyLabel, CreateAgencyLabel};
    QLineEdit* edits[] = {StaNumEdit, ObserverEdit, ObservAgencyEdit, CreateAgencyEdit};
    for (int r = 0; r < 4; ++r) {
      grid->addWidget(labels[r], r, 0);
      grid->addWidget(edits[r], r, 1);
    }
    grid->setColumnStretch(2, 1);
    StaNumEdit->setMinimumWidth(200);
    ObservAgencyEdit->setMinimumWidth(330);
    v->addWidget(g);
    v->addStretch(1);
  }

  // Observations: positional data, header data, options.
  ObservationsPage = page(RINEXOptPageControl, "ObservationsPage", "&Observations");
  {
    auto* v = new QVBoxLayout(ObservationsPage);
    ObsPageControl = new QTabWidget(ObservationsPage);
    ObsPageControl->setObjectName(QStringLiteral("ObsPageControl"));
    v->addWidget(ObsPageControl);

    PositionalDataPage = page(ObsPageControl, "PositionalDataPage", "&Positional Data");
    auto* pv = new QHBoxLayout(PositionalDataPage);
    auto* sg = group(" Site Coordinates ", PositionalDataPage);
    auto* sgrid = new QGridLayout(sg);
    UseBFilePosCheckBox = check("UseBFilePosCheckBox", "Use B-File Averaged Position", nullptr);
    SitePosLabel = label("SitePosLabel", "Sensor Position");
    SiteXLabel = label("SiteXLabel", "X:");
    SiteYLabel = label("SiteYLabel", "Y:");
    SiteZLabel = label("SiteZLabel", "Z:");
    SiteXEdit = AddEdit("SiteXEdit", 15, "X coordinate of the site (meters WGS-84)", true,
                        [this] { return OnSiteXEditExit(); });
    SiteYEdit = AddEdit("SiteYEdit", 15, "Y coordinate of the site (meters WGS-84)", true,
                        [this] { return OnSiteYEditExit(); });
    SiteZEdit = AddEdit("SiteZEdit", 15, "Z coordinate of the site (meters WGS-84)", true,
                        [this] { return OnSiteZEditExit(); });
    SitePosButton = button("SitePosButton", "Edit Position", "Push to enter position using other formats");
    sgrid->addWidget(UseBFilePosCheckBox, 0, 0, 1, 2);
    sgrid->addWidget(SitePosLabel, 1, 0, 1, 2);
    QLabel* xyzL[] = {SiteXLabel, SiteYLabel, SiteZLabel};
    QLineEdit* xyzE[] = {SiteXEdit, SiteYEdit, SiteZEdit};
    for (int r = 0; r < 3; ++r) {
      sgrid->addWidget(xyzL[r], 2 + r, 0);
      sgrid->addWidget(xyzE[r], 2 + r, 1);
    }
    sgrid->addWidget(SitePosButton, 5, 1);
    sgrid->setRowStretch(6, 1);
    pv->addWidget(sg);

    auto* og = group(" Antenna Positional Offsets ", PositionalDataPage);
    auto* ogrid = new QGridLayout(og);
    NorthOffsetLabel = label("NorthOffsetLabel", "North:");
    EastOffsetLabel = label("EastOffsetLabel", "East:");
    AntSlantLabel = label("AntSlantLabel", "Slant:");
    RadiusAntLabel = label("RadiusAntLabel", "Radius:");
    DeltaVertAntLabel = label("DeltaVertAntLabel", "Delta Vertical:");
    auto offset = [this](const char* name) {
      QLineEdit* e = AddEdit(name, 8, nullptr, true, [this] { return OnAntOffsetEditExit(); });
      e->setFixedWidth(80);
      return e;
    };
    NorthOffsetEdit = offset("NorthOffsetEdit");
    EastOffsetEdit = offset("EastOffsetEdit");
    AntSlantEdit = offset("AntSlantEdit");
    RadiusAntEdit = offset("RadiusAntEdit");
    DeltaVertAntEdit = offset("DeltaVertAntEdit");
    QLabel* offL[] = {NorthOffsetLabel, EastOffsetLabel, AntSlantLabel, RadiusAntLabel,
                      DeltaVertAntLabel};
    QLineEdit* offE[] = {NorthOffsetEdit, EastOffsetEdit, AntSlantEdit, RadiusAntEdit,
                         DeltaVertAntEdit};
    for (int r = 0; r < 5; ++r) {
      ogrid->addWidget(offL[r], r, 0);
      ogrid->addWidget(offE[r], r, 1);
    }
    ogrid->setRowStretch(5, 1);
    pv->addWidget(og);
    connect(UseBFilePosCheckBox, &QCheckBox::clicked, this, [this] { OnUseBFilePosCheckBoxClick(); });
    connect(SitePosButton, &QPushButton::clicked, this, [this] { OnSitePosButtonClick(); });

    HeaderDataPage = page(ObsPageControl, "HeaderDataPage", "&Header Data");
    auto* hv = new QVBoxLayout(HeaderDataPage);
    auto* hg = group(" RINEX Observation File Header Data ", HeaderDataPage);
    auto* hgrid = new QGridLayout(hg);
    RcvrTypeLabel = label("RcvrTypeLabel", "Receiver Type:");
    RcvrSNLabel = label("RcvrSNLabel", "Receiver Serial Number:");
    AntTypeLabel = label("AntTypeLabel", "Antenna Type:");
    AntSNLabel = label("AntSNLabel", "Antenna Serial Number:");
    CommentsLabel = label("CommentsLabel", "Comments:");
    RcvrTypeEdit = AddEdit("RcvrTypeEdit", 20, nullptr, true, [this] { return OnRcvrTypeEditExit(); });
    RcvrSNEdit = AddEdit("RcvrSNEdit", 20, nullptr, true, [this] { return OnRcvrSNEditExit(); });
    AntTypeEdit = AddEdit("AntTypeEdit", 20, nullptr, true, [this] { return OnAntTypeEditExit(); });
    AntSNEdit = AddEdit("AntSNEdit", 20, nullptr, true, [this] { return OnAntSNEditExit(); });
    const char* cmtHint = "Enter a string comment (if desired)";
    Comment0Edit = AddEdit("Comment0Edit", 60, cmtHint, true, [this] { return OnComment0EditExit(); });
    Comment1Edit = AddEdit("Comment1Edit", 60, cmtHint, true, [this] { return OnComment1EditExit(); });
    Comment2Edit = AddEdit("Comment2Edit", 60, cmtHint, true, [this] { return OnComment2EditExit(); });
    hgrid->addWidget(RcvrTypeLabel, 0, 0);
    hgrid->addWidget(RcvrTypeEdit, 0, 1);
    hgrid->addWidget(RcvrSNLabel, 0, 2);
    hgrid->addWidget(RcvrSNEdit, 0, 3);
    hgrid->addWidget(AntTypeLabel, 1, 0);
    hgrid->addWidget(AntTypeEdit, 1, 1);
    hgrid->addWidget(AntSNLabel, 1, 2);
    hgrid->addWidget(AntSNEdit, 1, 3);
    hgrid->addWidget(CommentsLabel, 2, 0, 1, 4);
    hgrid->addWidget(Comment0Edit, 3, 0, 1, 4);
    hgrid->addWidget(Comment1Edit, 4, 0, 1, 4);
    hgrid->addWidget(Comment2Edit, 5, 0, 1, 4);
    hv->addWidget(hg);
    hv->addStretch(1);

    OptionsPage = page(ObsPageControl, "OptionsPage", "&Options");
    auto* ov = new QVBoxLayout(OptionsPage);
    auto* optg = group(" RINEX Observation File Options ", OptionsPage);
    auto* optv = new QVBoxLayout(optg);
    EpochIntervalCheckBox = check("EpochIntervalCheckBox", "Output Epoch Interval Header", nullptr);
    NewFmtCheckBox = check("NewFmtCheckBox", "Clock adjustments in Code and Carrier",
                           "Deselecting outputs KLBTORIN likle ms jumps");
    OutputSiteChangesCheckBox =
        check("OutputSiteChangesCheckBox", "Output Site Name Change Records", nullptr);
    OutputDopplerCheckBox = check("OutputDopplerCheckBox", "Output Doppler to Observation File",
                                  "Deselection disables doppler output");
    ApplySmoothingCheckBox =
        check("ApplySmoothingCheckBox", "Apply Receiver Generated Code Smoothing",
              "Select to apply Receiver Generated Code Smoothing Value when Available");
    for (QCheckBox* c : {EpochIntervalCheckBox, NewFmtCheckBox, OutputSiteChangesCheckBox,
                         OutputDopplerCheckBox, ApplySmoothingCheckBox})
      optv->addWidget(c);
    ov->addWidget(optg);
    ov->addStretch(1);
    connect(EpochIntervalCheckBox, &QCheckBox::clicked, this, [this] { OnEpochIntervalCheckBoxClick(); });
    connect(NewFmtCheckBox, &QCheckBox::clicked, this, [this] { OnNewFmtCheckBoxClick(); });
    connect(OutputSiteChangesCheckBox, &QCheckBox::clicked, this,
            [this] { OnOutputSiteChangesCheckBoxClick(); });
    connect(OutputDopplerCheckBox, &QCheckBox::clicked, this, [this] { OnOutputDopplerCheckBoxClick(); });
    connect(ApplySmoothingCheckBox, &QCheckBox::clicked, this, [this] { OnApplySmoothingCheckBoxClick(); });
  }

  RxMetHeadTabSheet = page(RINEXOptPageControl, "RxMetHeadTabSheet", "&Meteorological");
  BuildMetPage();

  connect(RINEXOptPageControl, &QTabWidget::currentChanged, this,
          [this] { OnRINEXOptPageControlChange(); });

  OKBtn = button("OKBtn", "OK", nullptr);
  CancelBtn = button("CancelBtn", "Cancel", "Push to cancel operation");
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });

  auto* top = new QVBoxLayout(this);
  top->addWidget(RINEXOptPageControl, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  top->addLayout(buttons);

  setMouseTracking(true);
}

// ---- Host set-up ----

void TRinexTblCfgWin::SetActivityCallback(std::function<void()> routine) {
  activity_ = std::move(routine);
}
void TRinexTblCfgWin::SetHeaderFilePath(const std::filesystem::path& path) {
  headerFilePath_ = path;
}
void TRinexTblCfgWin::SetOpener(QWidget* opener) { opener_ = opener; }
void TRinexTblCfgWin::SetProcessingActiveQuery(std::function<bool()> query) {
  processingActive_ = std::move(query);
}
void TRinexTblCfgWin::SetPromptForm(TPromptForm* prompt) { prompt_ = prompt; }
void TRinexTblCfgWin::EnableEditing() { editingAllowed_ = true; }
void TRinexTblCfgWin::DisableEditing() { editingAllowed_ = false; }

bool TRinexTblCfgWin::OpenedByMainWindow() const {
  return opener_ == nullptr || opener_ == host::Current().MainWindow();
}

// ---- Showing and closing ----

void TRinexTblCfgWin::OnOpening() {
  if (!OnFormShow())
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

bool TRinexTblCfgWin::OnFormShow() {
  updating_ = false;
  selectedEntry_ = -1;
  closing_ = false;
  pendingExit_ = nullptr;
  if (OpenedByMainWindow()) host::Current().DisableMenus();
  else opener_->setEnabled(false);
  HoldUntilEnd([this] { OnFormClose(); });
  metEditingAllowed_ = true;
  if (variant_ == Variant::Batch) {
    if (processingActive_ && processingActive_()) DisableEditing();
    else EnableEditing();
  }

  if (!positioned_) {
    positioned_ = true;
    if (QWidget* mw = host::Current().MainWindow()) {
      int bar = 0;
      if (auto* sb = mw->findChild<QStatusBar*>(QStringLiteral("TopStatusBar"))) bar = sb->height();
      winutil::MoveFrameTo(this, QPoint(mw->x(), mw->y() + bar + 40));
    }
  }

  if (!LoadHeaderFile()) {
    closing_ = true;
    return false;
  }
  FillSiteList(QStringLiteral("Default"));
  ShowSelectedSite();
  host::Current().GetAutoRinex(toRinex_, use103_, duration_);
  if (cbRinexConversion) {
    updating_ = true;
    cbRinexConversion->setChecked(toRinex_);
    updating_ = false;
  }
  ShowFileNameModes();

  RINEXOptPageControl->setCurrentWidget(FileNameModesPage);
  ObsPageControl->setCurrentWidget(PositionalDataPage);
  SensorTabbedNotebook->setCurrentIndex(0);
  return true;
}

void TRinexTblCfgWin::OnFormClose() {
  updating_ = false;
  pendingExit_ = nullptr;
  // The windows it opened end with it: a position or a site name asked for this showing has
  // nothing to go to once its table is gone.
  if (sensorPosWin_ && sensorPosWin_->isVisible() && sensorPosWin_->Host() == this) sensorPosWin_->close();
  for (TPromptForm* p : {prompt_, PromptForm, ownPrompt_.get()})
    if (p && p->isVisible() && p->Owner() == this) p->OnCancelBtnClick();
  setEnabled(true);
  if (OpenedByMainWindow()) {
    if (!host::Current().Closing()) host::Current().EnableMenus();
  } else if (opener_->isVisible()) {
    opener_->setEnabled(true);
  }
  mgr_.reset();
}

void TRinexTblCfgWin::OnCancelBtnClick() { close(); }

void TRinexTblCfgWin::OnOKBtnClick() {
  // The edit left for the OK button, or still holding a refused entry, is checked first.
  QLineEdit* e = pendingExit_ ? pendingExit_ : qobject_cast<QLineEdit*>(QApplication::focusWidget());
  pendingExit_ = nullptr;
  if (e) {
    auto it = exitChecks_.find(e);
    if (it != exitChecks_.end() && !it->second()) return;
  }
  if (!ValidateAntennaOffsets()) return;
  StoreWorkingRecord();
  // A table that could not be written keeps the window open with every edit.
  if (!SaveHeaderFile()) return;
  bool toRinex = false, naming = false;
  long duration = 0;
  host::Current().GetAutoRinex(toRinex, naming, duration);
  if (cbRinexConversion) toRinex = cbRinexConversion->isChecked();
  host::Current().SetAutoRinex(toRinex, use103_, duration_);
  close();
}

void TRinexTblCfgWin::OnGeneralMouseMove() {
  if (activity_) activity_();
}

void TRinexTblCfgWin::mouseMoveEvent(QMouseEvent* e) {
  OnGeneralMouseMove();
  TMenuHoldDialog::mouseMoveEvent(e);
}

bool TRinexTblCfgWin::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) OnGeneralMouseMove();
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit && exitChecks_.count(edit)) {
    if (edit->property("enterMoves").toBool() && fieldexit::IsEnterKey(event)) {
      focusNextChild();
      return true;
    }
    if (fieldexit::LeavesTowardsCheck(event, CancelBtn) && isVisible() && !closing_) {
      pendingExit_ = edit;
      QMetaObject::invokeMethod(
          this,
          [this, edit] {
            if (pendingExit_ != edit || !isVisible()) return;
            pendingExit_ = nullptr;
            exitChecks_[edit]();
          },
          Qt::QueuedConnection);
    }
  }
  return TMenuHoldDialog::eventFilter(watched, event);
}

void TRinexTblCfgWin::Error(const QString& text, const QString& caption) {
  dlg::Message(this, text, caption, dlg::Icon::Error);
}

void TRinexTblCfgWin::Refocus(QLineEdit* e) {
  e->setFocus(Qt::OtherFocusReason);
  e->selectAll();
}

// ---- The table file ----

bool TRinexTblCfgWin::LoadHeaderFile() {
  mgr_ = std::make_unique<C_RINEXHeaderMgr>();
  const std::string path = headerFilePath_.string();
  if (!CheckFileExists(path)) {
    Error(QStringLiteral("The RINEX Header/Option Parameter File does not exist, one will be\n"
                         " created when this parameter edit window window is closed using the\n"
                         " \"OK\" button\n"),
          QStringLiteral("RINEX Header/Option Parameter File Does Not Exist"));
    return true;
  }
  std::ifstream in(headerFilePath_, std::ios::binary);
  if (!in) {
    Error(QStringLiteral("A System Error occured when attempting to open the RINEX\n"
                         " Header/Option Parameter File.\n\nCannot continue with edit operation."),
          QStringLiteral("RINEX Header/Option Parameter File Open Error"));
    return false;
  }
  int lines = 0;
  if (!mgr_->ReadAll(in, lines)) {
    const int err = mgr_->TakeLastError();
    QString text;
    if (err == RinexHdrUnknownParameter)
      text = QStringLiteral("Unknown RINEX header file parameter read.\n  Error occurec at line %1\n\n"
                            "Cannot contniue with edit operation.")
                 .arg(lines);
    else if (err == RinexHdrRangeError)
      text = QStringLiteral("Data range error when readimg RINEX header file.\n  Error occurec at "
                            "line %1\n\nCannot contniue with edit operation.")
                 .arg(lines);
    else
      text = QStringLiteral("RINEX header manager reports the following error:\n   %1.\n\n"
                            "Cannot contniue with edit operation.")
                 .arg(Latin(C_RINEXHeaderMgr::ErrorText(err)));
    Error(text, QStringLiteral("Error Loading RINEX Header File"));
    return false;
  }
  return true;
}

bool TRinexTblCfgWin::SaveHeaderFile() {
  if (!mgr_) return false;
  std::string why;
  if (mgr_->WriteFile(headerFilePath_, &why)) return true;
  const int err = mgr_->TakeLastError();
  if (err == RinexHdrUnwritableValue) {
    Error(QStringLiteral("RINEX header manager reports the following error:\n   %1.\n\n"
                         "Cannot continue with write operation.")
              .arg(QString::fromStdString(why)),
          QStringLiteral("RINEX Header/Option Parameter File Open Error"));
  } else {
    Error(QStringLiteral("A System Error occured when attempting to open the RINEX\n"
                         " Header/Option Parameter File for write operation.\n\n"
                         "Cannot continue with write operation."),
          QStringLiteral("RINEX Header/Option Parameter File Open Error"));
  }
  return false;
}

// ---- Site list ----

void TRinexTblCfgWin::FillSiteList(const QString& name) {
  updating_ = true;
  SiteComboBox->clear();
  SiteComboBox->addItem(QStringLiteral("Default"));
  if (mgr_) {
    HeaderFindRec it;
    RinexHeaderRec rec;
    for (bool ok = mgr_->FindFirst(it, rec); ok; ok = mgr_->FindNext(it, rec))
      SiteComboBox->addItem(Latin(rec.SiteName));
    mgr_->TakeLastError();  // the end of the list
  }
  int index = 0;
  for (int i = 0; i < SiteComboBox->count(); ++i)
    if (SiteComboBox->itemText(i) == name) {
      index = i;
      break;
    }
  SiteComboBox->setCurrentIndex(index);
  selectedEntry_ = index;
  updating_ = false;
}

void TRinexTblCfgWin::ShowSelectedSite() {
  const int index = std::max(SiteComboBox->currentIndex(), 0);
  const bool site = index > 0;
  if (mgr_) {
    if (site) mgr_->Find(SiteComboBox->itemText(index).toLatin1().constData(), working_);
    else mgr_->GetDefault(working_);
  }
  RenameSiteBtn->setEnabled(site && editingAllowed_);
  DeleteSiteBtn->setEnabled(site && editingAllowed_);
  ClearSFileOverride();
  ShowCommonHeader();
  ShowHeaderPage();
  ShowMetPages();
  OKBtn->setEnabled(editingAllowed_);
  NewSiteBtn->setEnabled(editingAllowed_);
}

void TRinexTblCfgWin::StoreWorkingRecord() {
  if (!mgr_ || selectedEntry_ < 0) return;
  if (selectedEntry_ == 0) {
    mgr_->SetDefault(working_);
  } else {
    const QByteArray name = SiteComboBox->itemText(selectedEntry_).toLatin1();
    mgr_->Update(name.constData(), working_);
  }
}

void TRinexTblCfgWin::ClearSFileOverride() { working_.SFileOverride = 0; }

void TRinexTblCfgWin::OnSiteComboBoxChange() {
  if (updating_) return;
  const QString chosen = SiteComboBox->currentText();
  StoreWorkingRecord();
  FillSiteList(chosen);
  ShowSelectedSite();
}

static TPromptForm* PromptFormFor(TPromptForm* set, std::unique_ptr<TPromptForm>& own) {
  if (set) return set;
  if (PromptForm) return PromptForm;
  if (!own) own = std::make_unique<TPromptForm>(nullptr);
  return own.get();
}

void TRinexTblCfgWin::OnNewSiteBtnClick() {
  StoreWorkingRecord();
  nameBuffer_ = QStringLiteral("????");
  PromptFormFor(prompt_, ownPrompt_)
      ->ShowPrompt(this, [this](TPromptForm& p) { OnNewSitePromptDone(p); }, true, 4, nameBuffer_,
                   QString(), QString(), QStringLiteral("Enter the new (4-character) Site Name:"),
                   QStringLiteral("Name New Site"));
}

bool TRinexTblCfgWin::SiteNameUsable(const QString& name, const char* operation) {
  if (name.size() != 4) {
    Error(QStringLiteral("Sitename must be exactly 4 characters long.\n\n  %1 operation igored.")
              .arg(Latin(operation)),
          QStringLiteral("SITENAME ENTRY ERROR"));
    return false;
  }
  // The name is a quoted value of the table file.
  if (!StorableText(name)) {
    Error(QStringLiteral("Sitename cannot contain double quotes or control characters.\n\n"
                         "  %1 operation igored.")
              .arg(Latin(operation)),
          QStringLiteral("SITENAME ENTRY ERROR"));
    return false;
  }
  RinexHeaderRec probe;
  if (mgr_ && mgr_->Find(name.toLatin1().constData(), probe)) {
    Error(QStringLiteral("Sitename already exists, cannot have two with same name.\n\n"
                         "  %1 operation igored.")
              .arg(Latin(operation)),
          QStringLiteral("SITENAME ENTRY ERROR"));
    return false;
  }
  if (mgr_) mgr_->TakeLastError();
  return true;
}

void TRinexTblCfgWin::OnNewSitePromptDone(TPromptForm& prompt) {
  if (prompt.Result() != TPromptForm::ResultOk || !mgr_) return;
  nameBuffer_ = prompt.Text().toUpper();
  if (!SiteNameUsable(nameBuffer_, "Add")) return;
  RinexHeaderRec rec;
  mgr_->GetDefault(rec);
  CopyStringBounded(rec.SiteName, nameBuffer_.toLatin1().constData(), sizeof rec.SiteName);
  if (!mgr_->Add(rec)) {
    Error(QStringLiteral("RINEX Header/Options Manager reports the following Error:\n\n    %1.\n\n"
                         "Cannot complete the add operation.")
              .arg(QString::fromStdString(mgr_->LastErrorText())),
          QStringLiteral("RINEX Header/Options Manager Error"));
    return;
  }
  FillSiteList(nameBuffer_);
  ShowSelectedSite();
}

void TRinexTblCfgWin::OnRenameSiteBtnClick() {
  StoreWorkingRecord();
  if (selectedEntry_ < 1) return;
  nameBuffer_ = oldName_ = SiteComboBox->itemText(selectedEntry_);
  PromptFormFor(prompt_, ownPrompt_)
      ->ShowPrompt(this, [this](TPromptForm& p) { OnRenameSitePromptDone(p); }, true, 4,
                   nameBuffer_, QString(), QString(),
                   QStringLiteral("Enter the new (4-character) Site Name:"),
                   QStringLiteral("Rename an Existing Site"));
}

void TRinexTblCfgWin::OnRenameSitePromptDone(TPromptForm& prompt) {
  if (prompt.Result() != TPromptForm::ResultOk || !mgr_) return;
  nameBuffer_ = prompt.Text().toUpper();
  if (nameBuffer_ == oldName_) return;
  if (!SiteNameUsable(nameBuffer_, "Rename")) return;
  const QByteArray old = oldName_.toLatin1();
  RinexHeaderRec rec;
  if (!mgr_->Find(old.constData(), rec)) return;
  CopyStringBounded(rec.SiteName, nameBuffer_.toLatin1().constData(), sizeof rec.SiteName);
  mgr_->Update(old.constData(), rec);
  FillSiteList(nameBuffer_);
  ShowSelectedSite();
}

void TRinexTblCfgWin::OnDeleteSiteBtnClick() {
  StoreWorkingRecord();
  const int index = SiteComboBox->currentIndex();
  if (index < 1 || !mgr_) return;
  const int count = SiteComboBox->count();
  int next = (index + 1 < count - 1) ? index + 1 : index - 1;
  if (next < 1) next = 0;
  const QString nextName = SiteComboBox->itemText(next);
  mgr_->Delete(SiteComboBox->itemText(index).toLatin1().constData());
  FillSiteList(nextName);
  ShowSelectedSite();
}

// ---- File name modes ----

void TRinexTblCfgWin::SetFileNamingEnabled() {
  const bool naming = editingAllowed_ && (!cbRinexConversion || cbRinexConversion->isChecked());
  if (cbRinexConversion) cbRinexConversion->setEnabled(editingAllowed_);
  Rx83RadioButton->setEnabled(naming);
  Rx103RadioButton->setEnabled(naming);
  Rx103DurLabel->setEnabled(naming && use103_);
  Rx103DurEdit->setEnabled(naming && use103_);
}

void TRinexTblCfgWin::ShowFileNameModes() {
  updating_ = true;
  Rx103RadioButton->setChecked(use103_);
  Rx83RadioButton->setChecked(!use103_);
  Rx103DurEdit->setText(QString::number(duration_));
  SetFileNamingEnabled();
  updating_ = false;
}

void TRinexTblCfgWin::OnRx83RadioButtonClick() {
  if (updating_) return;
  use103_ = false;
  ShowFileNameModes();
}

void TRinexTblCfgWin::OnRx103RadioButtonClick() {
  if (updating_) return;
  use103_ = true;
  ShowFileNameModes();
}

bool TRinexTblCfgWin::OnRx103DurEditExit() {
  auto v = ScanCLong(Rx103DurEdit->text().toStdString());
  if (!v || *v < kMinDuration || *v > kMaxDuration) {
    Error(QStringLiteral("Illegal value for RINEX 10.3 File Duration Parameter."),
          QStringLiteral("ERROR: Data Entry Error"));
    Refocus(Rx103DurEdit);
    return false;
  }
  duration_ = *v;
  ShowFileNameModes();
  return true;
}

void TRinexTblCfgWin::OncbRinexConversionClick() {
  if (updating_) return;
  SetFileNamingEnabled();
}

void TRinexTblCfgWin::OnRINEXOptPageControlChange() {
  if (updating_ || !cbRinexConversion || cbRinexConversion->isChecked()) return;
  if (RINEXOptPageControl->currentWidget() != FileNameModesPage)
    RINEXOptPageControl->setCurrentWidget(FileNameModesPage);
}

// ---- Common header and observation pages ----

void TRinexTblCfgWin::ShowCommonHeader() {
  updating_ = true;
  StaNumEdit->setText(Latin(working_.SiteNumber));
  ObserverEdit->setText(Latin(working_.Observer));
  ObservAgencyEdit->setText(Latin(working_.ObserverAgency));
  CreateAgencyEdit->setText(Latin(working_.CreateAgency));
  for (QWidget* w : std::initializer_list<QWidget*>{
           StaNumLabel, ObserverLabel, ObservAgencyLabel, CreateAgencyLabel, StaNumEdit,
           ObserverEdit, ObservAgencyEdit, CreateAgencyEdit})
    w->setEnabled(editingAllowed_);
  updating_ = false;
}

void TRinexTblCfgWin::ShowHeaderPage() {
  updating_ = true;
  RcvrTypeEdit->setText(Latin(working_.RcvrType));
  RcvrSNEdit->setText(Latin(working_.RcvrSerNum));
  AntTypeEdit->setText(Latin(working_.AntType));
  AntSNEdit->setText(Latin(working_.AntSerNum));
  UseBFilePosCheckBox->setChecked(working_.ApproxPosBFile != 0);
  EpochIntervalCheckBox->setChecked(working_.WriteEpInt != 0);
  NewFmtCheckBox->setChecked(working_.MsObsHandling != 0);
  OutputSiteChangesCheckBox->setChecked(working_.WriteSiteChngs != 0);
  OutputDopplerCheckBox->setChecked(working_.AllowDoplr != 0);
  ApplySmoothingCheckBox->setChecked(working_.SmoothCode != 0);
  SiteXEdit->setText(Fixed4(working_.ApproxPosX));
  SiteYEdit->setText(Fixed4(working_.ApproxPosY));
  SiteZEdit->setText(Fixed4(working_.ApproxPosZ));

  char* comments[3] = {working_.Comment1, working_.Comment2, working_.Comment3};
  CloseUpComments(comments, sizeof working_.Comment1);
  QLineEdit* commentEdits[3] = {Comment0Edit, Comment1Edit, Comment2Edit};
  for (int i = 0; i < 3; ++i) commentEdits[i]->setText(Latin(comments[i]));

  for (QWidget* w : std::initializer_list<QWidget*>{
           RcvrTypeLabel, RcvrSNLabel, AntTypeLabel, AntSNLabel, CommentsLabel, RcvrTypeEdit,
           RcvrSNEdit, AntTypeEdit, AntSNEdit, Comment0Edit, Comment1Edit, Comment2Edit,
           UseBFilePosCheckBox, EpochIntervalCheckBox, NewFmtCheckBox, OutputSiteChangesCheckBox,
           OutputDopplerCheckBox, ApplySmoothingCheckBox})
    w->setEnabled(editingAllowed_);
  const bool position = editingAllowed_ && working_.ApproxPosBFile == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{SitePosLabel, SiteXLabel, SiteYLabel,
                                                    SiteZLabel, SiteXEdit, SiteYEdit, SiteZEdit,
                                                    SitePosButton})
    w->setEnabled(position);
  if (variant_ == Variant::Batch) SetFileNamingEnabled();
  updating_ = false;
  ShowAntennaOffsets();
}

void TRinexTblCfgWin::ShowAntennaOffsets() {
  updating_ = true;
  NorthOffsetEdit->setText(Fixed4(working_.AntOffsetN));
  EastOffsetEdit->setText(Fixed4(working_.AntOffsetE));
  AntSlantEdit->setText(Fixed4(working_.AntOffsetS));
  RadiusAntEdit->setText(Fixed4(working_.AntOffsetR));
  DeltaVertAntEdit->setText(Fixed4(working_.AntOffsetV));
  for (QWidget* w : std::initializer_list<QWidget*>{
           NorthOffsetLabel, EastOffsetLabel, AntSlantLabel, RadiusAntLabel, DeltaVertAntLabel,
           NorthOffsetEdit, EastOffsetEdit, AntSlantEdit, RadiusAntEdit, DeltaVertAntEdit})
    w->setEnabled(editingAllowed_);
  updating_ = false;
}

bool TRinexTblCfgWin::TextExit(QLineEdit* e, char* field, std::size_t size) {
  const QString t = e->text();
  if (!StorableText(t)) {
    Error(QStringLiteral("Double quotes and control characters cannot be stored in the\n"
                         "RINEX header file."),
          QStringLiteral("Data Entry Error"));
    Refocus(e);
    return false;
  }
  CopyStringBounded(field, t.toLatin1().constData(), size);
  TrimLeadingBlanks(field);
  return true;
}

bool TRinexTblCfgWin::OnStaNumEditExit() {
  return TextExit(StaNumEdit, working_.SiteNumber, sizeof working_.SiteNumber);
}
bool TRinexTblCfgWin::OnObserverEditExit() {
  return TextExit(ObserverEdit, working_.Observer, sizeof working_.Observer);
}
bool TRinexTblCfgWin::OnObservAgencyEditExit() {
  return TextExit(ObservAgencyEdit, working_.ObserverAgency, sizeof working_.ObserverAgency);
}
bool TRinexTblCfgWin::OnCreateAgencyEditExit() {
  return TextExit(CreateAgencyEdit, working_.CreateAgency, sizeof working_.CreateAgency);
}
bool TRinexTblCfgWin::OnRcvrTypeEditExit() {
  return TextExit(RcvrTypeEdit, working_.RcvrType, sizeof working_.RcvrType);
}
bool TRinexTblCfgWin::OnRcvrSNEditExit() {
  return TextExit(RcvrSNEdit, working_.RcvrSerNum, sizeof working_.RcvrSerNum);
}
bool TRinexTblCfgWin::OnAntTypeEditExit() {
  return TextExit(AntTypeEdit, working_.AntType, sizeof working_.AntType);
}
bool TRinexTblCfgWin::OnAntSNEditExit() {
  return TextExit(AntSNEdit, working_.AntSerNum, sizeof working_.AntSerNum);
}
bool TRinexTblCfgWin::CommentExit(QLineEdit* e, char* field, std::size_t size, bool met) {
  if (!TextExit(e, field, size)) return false;
  // An emptied comment closes up at once.
  if (met) ShowMetComments();
  else ShowHeaderPage();
  return true;
}
bool TRinexTblCfgWin::OnComment0EditExit() {
  return CommentExit(Comment0Edit, working_.Comment1, sizeof working_.Comment1, false);
}
bool TRinexTblCfgWin::OnComment1EditExit() {
  return CommentExit(Comment1Edit, working_.Comment2, sizeof working_.Comment2, false);
}
bool TRinexTblCfgWin::OnComment2EditExit() {
  return CommentExit(Comment2Edit, working_.Comment3, sizeof working_.Comment3, false);
}

void TRinexTblCfgWin::OnUseBFilePosCheckBoxClick() {
  if (updating_) return;
  working_.ApproxPosBFile = UseBFilePosCheckBox->isChecked() ? 1 : 0;
  ShowHeaderPage();
}
void TRinexTblCfgWin::OnEpochIntervalCheckBoxClick() {
  if (!updating_) working_.WriteEpInt = EpochIntervalCheckBox->isChecked() ? 1 : 0;
}
void TRinexTblCfgWin::OnNewFmtCheckBoxClick() {
  if (!updating_) working_.MsObsHandling = NewFmtCheckBox->isChecked() ? 1 : 0;
}
void TRinexTblCfgWin::OnOutputSiteChangesCheckBoxClick() {
  if (!updating_) working_.WriteSiteChngs = OutputSiteChangesCheckBox->isChecked() ? 1 : 0;
}
void TRinexTblCfgWin::OnOutputDopplerCheckBoxClick() {
  if (!updating_) working_.AllowDoplr = OutputDopplerCheckBox->isChecked() ? 1 : 0;
}
void TRinexTblCfgWin::OnApplySmoothingCheckBoxClick() {
  if (!updating_) working_.SmoothCode = ApplySmoothingCheckBox->isChecked() ? 1 : 0;
}

bool TRinexTblCfgWin::PositionExit(QLineEdit* e, double& field, char axis) {
  auto v = ScanCDouble(e->text().toStdString());
  if (!v || std::fabs(*v) > kPositionLimit) {
    Error(QStringLiteral("Illegal value for ECEF %1 position.").arg(QLatin1Char(axis)),
          QStringLiteral("ERROR: Illegal Data Entry"));
    Refocus(e);
    return false;
  }
  field = *v;
  return true;
}

bool TRinexTblCfgWin::OnSiteXEditExit() {
  if (!PositionExit(SiteXEdit, working_.ApproxPosX, 'X')) return false;
  ShowHeaderPage();
  return true;
}
bool TRinexTblCfgWin::OnSiteYEditExit() {
  if (!PositionExit(SiteYEdit, working_.ApproxPosY, 'Y')) return false;
  ShowHeaderPage();
  return true;
}
bool TRinexTblCfgWin::OnSiteZEditExit() {
  if (!PositionExit(SiteZEdit, working_.ApproxPosZ, 'Z')) return false;
  ShowHeaderPage();
  return true;
}

void TRinexTblCfgWin::OpenSensorWindow(const QString& caption, double& x, double& y, double& z,
                                       QLineEdit* xe, QLineEdit* ye, QLineEdit* ze) {
  if (!sensorPosWin_) return;
  setEnabled(false);
  sensorPosWin_->SetHost(this, [this] {
    ShowHeaderPage();
    ShowPressureSensor();
    ShowTemperatureSensor();
    ShowHumiditySensor();
  });
  sensorPosWin_->SetEcefLimit(kPositionLimit);
  sensorPosWin_->OpenForPosition(caption, x, y, z, xe, ye, ze);
  sensorPosWin_->show();
}

void TRinexTblCfgWin::OnSitePosButtonClick() {
  OpenSensorWindow(QStringLiteral("Site Coordinates"), working_.ApproxPosX, working_.ApproxPosY,
                   working_.ApproxPosZ, SiteXEdit, SiteYEdit, SiteZEdit);
}

bool TRinexTblCfgWin::ValidateAntennaOffsets() {
  struct Offset {
    QLineEdit* edit;
    double* field;
    bool nonNegative;
    const char* message;
  };
  const Offset offsets[] = {
      {NorthOffsetEdit, &working_.AntOffsetN, false, "Erroneous data entry for North Antenna Offset."},
      {EastOffsetEdit, &working_.AntOffsetE, false, "Erroneous data entry for East Antenna Offset."},
      {AntSlantEdit, &working_.AntOffsetS, true,
       "Erroneous data entry for Antenna Height Slant Measurement."},
      {RadiusAntEdit, &working_.AntOffsetR, true,
       "Erroneous data entry for Antenna Height Radius Measurement."},
      {DeltaVertAntEdit, &working_.AntOffsetV, false,
       "Erroneous data entry for Antenna Height Delta Vertical Measurement."},
  };
  double values[5] = {};
  for (int i = 0; i < 5; ++i) {
    auto v = ScanCDouble(offsets[i].edit->text().toStdString());
    const bool ok = v && !(offsets[i].nonNegative && *v < 0) &&
                    std::fabs(*v) <= kOffsetLimit;
    if (!ok) {
      Error(Latin(offsets[i].message), QStringLiteral("Data Entry Error"));
      QWidget* now = QApplication::focusWidget();
      bool onOffset = false;
      for (const Offset& o : offsets) onOffset = onOffset || now == o.edit;
      if (!onOffset) Refocus(offsets[i].edit);
      return false;
    }
    values[i] = *v;
  }
  const double slant = values[2], radius = values[3];
  if (std::fabs(radius) > 1e-9 && !(slant > radius)) {
    Error(QStringLiteral("Erroneous data entry for Antenna Height Measurements.\n"
                         "Slant measurement must be larger than radius."),
          QStringLiteral("Data Entry Error"));
    Refocus(std::fabs(slant) < 1e-9 ? AntSlantEdit : RadiusAntEdit);
    return false;
  }
  for (int i = 0; i < 5; ++i) *offsets[i].field = values[i];
  ShowAntennaOffsets();
  return true;
}

bool TRinexTblCfgWin::OnAntOffsetEditExit() { return ValidateAntennaOffsets(); }
