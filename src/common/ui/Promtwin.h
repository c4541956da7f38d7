#pragma once
// One line of text asked for in a window placed over the window that asks; the asking
// window is disabled meanwhile and the answer comes back through a completion callback.
#include <QPointer>
#include <functional>

#include "common/ui/Menudlg.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TPromptForm : public TMenuHoldDialog {
  Q_OBJECT
 public:
  using Callback = std::function<void(TPromptForm&)>;
  enum Result { ResultOk = 1, ResultCancel = 2 };
  // Yarnholt's build enables the owner and calls back even while its main window closes.
  static void SetAlwaysCallBack(bool on);

  explicit TPromptForm(QWidget* parent = nullptr);
  ~TPromptForm() override;

  void ShowPrompt(QWidget* owner, Callback callback, bool upperCase, int maxLength,
                  const QString& initialText, const QString& line3, const QString& line2,
                  const QString& line1, const QString& caption);

  int Result() const { return result_; }
  // The window that asked (disabled while the prompt shows).
  QWidget* Owner() const { return owner_; }
  QString Text() const;

  void OnOKBtnClick();
  void OnCancelBtnClick();

  QLabel* PromptLabel1;
  QLabel* PromptLabel2;
  QLabel* PromptLabel3;
  QLineEdit* PromptEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QLabel* LogoImage;

 protected:
  void OnOpening() override;
  void reject() override;

 private:
  QPointer<QWidget> owner_;
  int result_ = ResultCancel;
};

extern TPromptForm* PromptForm;
