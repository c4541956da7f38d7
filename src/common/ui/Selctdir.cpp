#include "common/ui/Selctdir.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <filesystem>
#include <system_error>

#include "common/ui/Dialogs.h"
#include "common/ui/Txtdlgwn.h"
#include "common/ui/Winutil.h"
#include "platform/Files.h"

TSelectDir* SelectDir = nullptr;

namespace {
bool g_refreshButton = true;
constexpr int kPathMax = 259;

bool FolderExists(const QString& p) {
  return !p.isEmpty() && plat::IsDirectory(std::filesystem::path(p.toStdString()));
}
}  // namespace

void TSelectDir::SetRefreshButton(bool on) { g_refreshButton = on; }

QString TSelectDir::FallbackFolder() {
  return QString::fromStdString(plat::HomeDir().string());
}

TSelectDir::TSelectDir(QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("SelectDir");
  setWindowTitle("Select Directory");
  QFont f(winutil::ProportionalFontFamily(), 9);
  f.setBold(true);
  setFont(f);
  setFixedSize(541, 374);
  Label1 = new QLabel("Selected Path:", this);
  Label1->setGeometry(12, 10, 120, 20);
  CurrentPath = new QLineEdit(this);
  CurrentPath->setObjectName("CurrentPath");
  CurrentPath->setEnabled(false);
  CurrentPath->setToolTip("Selected Output Path");
  CurrentPath->setGeometry(12, 32, 517, 24);
  SelectDirListBox = new QListWidget(this);
  SelectDirListBox->setObjectName("SelectDirListBox");
  SelectDirListBox->setToolTip("Selects Path on Current Drive");
  SelectDirListBox->setGeometry(12, 66, 255, 220);
  SelectDriveComboBox = new QComboBox(this);
  SelectDriveComboBox->setObjectName("SelectDriveComboBox");
  SelectDriveComboBox->setToolTip("Selects Drive");
  SelectDriveComboBox->setGeometry(12, 294, 255, 24);
  FileListBox = new QListWidget(this);
  FileListBox->setObjectName("FileListBox");
  FileListBox->setGeometry(276, 66, 253, 252);
  NewFolderBitBtn = new QPushButton("New Folder", this);
  NewFolderBitBtn->setToolTip("Press to Create New Folder");
  NewFolderBitBtn->setGeometry(12, 334, 100, 28);
  RefreshDirBitBtn = new QPushButton("Refresh Lists", this);
  RefreshDirBitBtn->setToolTip(
      "Refresh listings (e.g., when file list or folders may have been changed by another "
      "program)");
  RefreshDirBitBtn->setGeometry(120, 334, 110, 28);
  RefreshDirBitBtn->setVisible(g_refreshButton);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  OKBtn->setGeometry(352, 334, 80, 28);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(449, 334, 80, 28);

  connect(NewFolderBitBtn, &QPushButton::clicked, this, &TSelectDir::OnCreateFolderClick);
  connect(RefreshDirBitBtn, &QPushButton::clicked, this, &TSelectDir::OnRefreshDirBitBtnClick);
  connect(OKBtn, &QPushButton::clicked, this, &TSelectDir::OnOkBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TSelectDir::OnCancelBtnClick);
  connect(SelectDirListBox, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) {
    SetDirectory(it->data(Qt::UserRole).toString());
  });
  connect(SelectDriveComboBox, &QComboBox::activated, this, [this](int i) {
    SetDirectory(SelectDriveComboBox->itemData(i).toString());
  });
}

// Its give-back calls back with this window's own fields, gone before the base would run it.
TSelectDir::~TSelectDir() { DropHold(); }

void TSelectDir::ShowSelectDirectory(QWidget* owner, const QString& caption,
                                     CloseCallback closeCallback, ShowCallback showCallback,
                                     const QString& initialPath) {
  if (!owner) return;
  // Asked again while it shows: the first caller hears "no folder" first.
  accepted_ = false;
  // However the dialog ends (OK, Cancel, Escape, its close box), the caller hears once.
  HoldUntilEnd([this] { OnCloseWin(); });
  owner_ = owner;
  setWindowTitle(caption);
  close_ = std::move(closeCallback);
  show_ = std::move(showCallback);
  ShowPath(initialPath.left(kPathMax));
  show();
}

void TSelectDir::ShowPath(const QString& path) {
  if (FolderExists(path)) {
    accepted_ = true;
    SetDirectory(path);
  } else {
    accepted_ = false;
    SetDirectory(FallbackFolder());
  }
}

void TSelectDir::SetDirectory(const QString& folder) {
  dir_ = QDir::cleanPath(folder);
  FillDrives();
  FillLists();
  OnPathChange();
}

void TSelectDir::FillDrives() {
  SelectDriveComboBox->clear();
  QStringList roots;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady()) roots << v.rootPath();
  if (!roots.contains("/")) roots.prepend("/");
  roots.removeDuplicates();
  std::sort(roots.begin(), roots.end());
  // The "drive" of a folder is the longest mount root it lies under.
  int current = 0;
  for (int i = 0; i < roots.size(); ++i) {
    SelectDriveComboBox->addItem(roots[i], roots[i]);
    const QString r = roots[i].endsWith('/') ? roots[i] : roots[i] + '/';
    if (dir_ == roots[i] || dir_.startsWith(r)) {
      if (roots[i].size() >= roots[current].size()) current = i;
    }
  }
  SelectDriveComboBox->setCurrentIndex(current);
}

void TSelectDir::FillLists() {
  SelectDirListBox->clear();
  FileListBox->clear();
  // The folder's ancestors, the folder itself, then its subfolders, as a directory list
  // shows them.
  QStringList chain;
  for (QDir d(dir_);;) {
    chain.prepend(d.absolutePath());
    if (d.isRoot() || !d.cdUp()) break;
  }
  int depth = 0;
  for (const QString& p : chain) {
    const QString name = p == "/" ? QStringLiteral("/") : QDir(p).dirName();
    auto* it = new QListWidgetItem(QString(depth * 2, ' ') + name, SelectDirListBox);
    it->setData(Qt::UserRole, p);
    ++depth;
  }
  SelectDirListBox->setCurrentRow(SelectDirListBox->count() - 1);
  const QDir d(dir_);
  for (const QFileInfo& fi : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    auto* it = new QListWidgetItem(QString(depth * 2, ' ') + fi.fileName(), SelectDirListBox);
    it->setData(Qt::UserRole, fi.absoluteFilePath());
  }
  for (const QFileInfo& fi : d.entryInfoList(QDir::Files, QDir::Name)) FileListBox->addItem(fi.fileName());
}

void TSelectDir::OnPathChange() {
  // The path keeps the case of the folder names.
  CurrentPath->setText(dir_);
  path_ = CurrentPath->text();
}

void TSelectDir::OnOpening() {
  winutil::CentreOver(this, nullptr);
  OKBtn->setFocus();
  OnWinShow();
}

void TSelectDir::OnWinShow() {
  if (show_) show_();
}

void TSelectDir::OnCreateFolderClick() {
  setEnabled(false);
  if (!PromptDialog) PromptDialog = new TPromptDialog;
  // This dialog stays on top: the prompt over it must too, or it opens under it.
  if (!PromptDialog->isVisible()) PromptDialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  PromptDialog->ShowPromptDialog(
      this, "New Output Path Folder",
      [this](void*, const QString& name) { OnNewFolderName(name); },
      [this](void*) { setEnabled(false); }, "Enter the name of the new folder:");
}

void TSelectDir::OnNewFolderName(const QString& name) {
  if (!name.isEmpty()) {
    const std::filesystem::path p =
        std::filesystem::path(CurrentPath->text().toStdString()) / name.toStdString();
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec) && !ec) {
      ShowPath(QString::fromStdString(p.string()));
    } else {
      dlg::Message(this, "Cannot create the entered folder.\n", "Folder Creation Error",
                   dlg::Icon::Error);
    }
  }
  FillLists();
  setEnabled(true);
}

void TSelectDir::OnRefreshDirBitBtnClick() { FillLists(); }

void TSelectDir::OnOkBtnClick() {
  if (FolderExists(path_)) {
    SetDirectory(path_);
    accepted_ = true;
  } else {
    SetDirectory(FallbackFolder());
    accepted_ = false;
  }
  accept();
}

void TSelectDir::OnCancelBtnClick() { reject(); }

// Cancel, Escape and the close box end without a folder.
void TSelectDir::reject() {
  accepted_ = false;
  TMenuHoldDialog::reject();
}

void TSelectDir::OnCloseWin() {
  // A folder name still being asked for has nothing to go to.
  if (PromptDialog && PromptDialog->isVisible() && PromptDialog->Context() == this)
    PromptDialog->OnCancelBtnClick();
  if (!accepted_) path_.clear();
  if (close_) {
    CloseCallback cb = close_;
    cb(accepted_, path_);
  }
}
