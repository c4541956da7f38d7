#pragma once
// A one-line text prompt with show and close callbacks (the new-folder name of the select
// directory dialog).
#include <functional>

#include "common/ui/Menudlg.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TPromptDialog : public TMenuHoldDialog {
  Q_OBJECT
 public:
  using CloseCallback = std::function<void(void* context, const QString& result)>;
  using ShowCallback = std::function<void(void* context)>;
  // The result holds 255 characters.
  static constexpr int kMaxResult = 255;
  // Skeldorn's build does not move the focus on Enter.
  static void SetEnterMovesFocus(bool on);

  explicit TPromptDialog(QWidget* parent = nullptr);
  ~TPromptDialog() override;

  // Nothing without a context.
  void ShowPromptDialog(void* context, const QString& caption, CloseCallback closeCallback,
                        ShowCallback showCallback, const QString& labelText);

  QString ResultText() const { return result_; }
  // The asker's context while the dialog shows.
  void* Context() const { return context_; }
  void OnOKBtnClick();
  void OnCancelBtnClick();

  QLabel* DialogLabel;
  QLineEdit* EditField;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QLabel* Image1;

 protected:
  void OnOpening() override;
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override;

 private:
  void* context_ = nullptr;
  ShowCallback show_;
  QString result_;
};

extern TPromptDialog* PromptDialog;
