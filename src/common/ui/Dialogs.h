#pragma once
// Every message box, question and file or folder picker of the suite goes through this
// service, so that tests can answer from a script and see exactly what was asked.
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

class QWidget;

namespace dlg {

enum class Icon { None, Information, Warning, Error, Question };

// Button sets, as the message boxes of the suite use them.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct Asked {
  enum class Kind { Message, OpenFile, SaveFile, Folder } kind = Kind::Message;
  QString text;     // message text, or the picker's start directory
  QString caption;  // window caption
  Icon icon = Icon::None;
  Buttons buttons = Buttons::Ok;
  QString filter;   // pickers only
};

class Service {
 public:
  virtual ~Service() = default;
  virtual Answer Message(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                         Buttons buttons) = 0;
  // Empty result: the operator cancelled.
  virtual QString OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) = 0;
  virtual QString SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) = 0;
  virtual QString Folder(QWidget* parent, const QString& caption, const QString& dir) = 0;
};

// The service in use; the production one unless a test installed another.
Service& Current();
void Install(Service* s);  // nullptr restores the production service

// Shorthands.
inline Answer Message(QWidget* parent, const QString& text, const QString& caption,
                      Icon icon = Icon::Information, Buttons buttons = Buttons::Ok) {
  return Current().Message(parent, text, caption, icon, buttons);
}
inline bool AskYesNo(QWidget* parent, const QString& text, const QString& caption,
                     Icon icon = Icon::Question) {
  return Current().Message(parent, text, caption, icon, Buttons::YesNo) == Answer::Yes;
}

// The start-up font check of every program: the text of each of the two fonts the windows are
// laid out for that is missing (neither the family nor its metric-compatible stand-in is
// installed), to be shown with kMissingFontCaption in the program's own way.
inline constexpr const char* kMissingFontCaption = "WARNING: Missing Font";
QStringList MissingFontMessages();

// A question about the parent window itself (the program's exit question over the transfer
// under way): the box belongs to that window, not to the innermost window that stays on top,
// so the window manager raises no other window over it for the question.
bool AskYesNoAbout(QWidget* parent, const QString& text, const QString& caption,
                   Icon icon = Icon::Question);

// Production side: QMessageBox and QFileDialog.
class QtService final : public Service {
 public:
  Answer Message(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                 Buttons buttons) override;
  QString OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                   const QString& filter) override;
  QString SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                   const QString& filter) override;
  QString Folder(QWidget* parent, const QString& caption, const QString& dir) override;
};

// Test side: answers from a script, in order, and records every question. With the
// script empty, a message gets the first button of its set (Ok or Yes or Retry or Abort)
// and a picker gets an empty answer (cancel).
class ScriptedService final : public Service {
 public:
  ScriptedService();   // installs itself
  ~ScriptedService() override;  // restores the previous service

  void PushAnswer(Answer a) { answers_.push_back(a); }
  void PushPath(const QString& p) { paths_.push_back(p); }
  const std::vector<Asked>& asked() const { return asked_; }
  void Clear() { asked_.clear(); }

  Answer Message(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                 Buttons buttons) override;
  QString OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                   const QString& filter) override;
  QString SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                   const QString& filter) override;
  QString Folder(QWidget* parent, const QString& caption, const QString& dir) override;

 private:
  QString NextPath();
  std::deque<Answer> answers_;
  std::deque<QString> paths_;
  std::vector<Asked> asked_;
  Service* previous_ = nullptr;
};

}  // namespace dlg
