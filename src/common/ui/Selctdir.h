#pragma once
// Picks an existing folder, or creates one, for a calling window. Not modal: the caller
// passes a callback for the show (it disables itself) and one for the close, which gets
// the outcome and the path (it takes the path and enables itself again).
#include <functional>

#include "common/ui/Menudlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TSelectDir : public TMenuHoldDialog {
  Q_OBJECT
 public:
  using CloseCallback = std::function<void(bool accepted, const QString& path)>;
  using ShowCallback = std::function<void()>;
  // The unpacker's build has no Refresh Lists button.
  static void SetRefreshButton(bool on);

  explicit TSelectDir(QWidget* parent = nullptr);
  ~TSelectDir() override;

  // Nothing happens with a null owner.
  void ShowSelectDirectory(QWidget* owner, const QString& caption, CloseCallback closeCallback,
                           ShowCallback showCallback, const QString& initialPath);

  // The folder the lists show, the path that would be returned, and the accepted flag.
  QString Path() const { return path_; }
  bool Accepted() const { return accepted_; }
  // The folder a path that does not exist falls back to (the user's home directory).
  static QString FallbackFolder();

  void OnPathChange();
  void OnWinShow();
  void OnCreateFolderClick();
  void OnRefreshDirBitBtnClick();
  void OnOkBtnClick();
  void OnCancelBtnClick();
  void OnCloseWin();
  // Moves the lists to a folder (what clicking in the directory list does).
  void SetDirectory(const QString& folder);
  // Completion of the new-folder prompt.
  void OnNewFolderName(const QString& name);

  QLabel* Label1;
  QLineEdit* CurrentPath;
  QListWidget* SelectDirListBox;
  QComboBox* SelectDriveComboBox;
  QListWidget* FileListBox;
  QPushButton* NewFolderBitBtn;
  QPushButton* RefreshDirBitBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void OnOpening() override;
  void reject() override;

 private:
  void ShowPath(const QString& path);
  void FillLists();
  void FillDrives();

  QWidget* owner_ = nullptr;
  CloseCallback close_;
  ShowCallback show_;
  QString dir_;   // the folder the directory list stands on
  QString path_;
  bool accepted_ = false;
};

extern TSelectDir* SelectDir;
