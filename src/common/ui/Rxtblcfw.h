#pragma once
// RINEX site table window: edits the .RXH site table (the default record and one header
// record per 4-character site) and the program's RINEX file naming setting. Each showing
// reads the table afresh; only OK writes it back.
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>

#include "common/Rxhdrmgr.h"
#include "common/ui/Menudlg.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TPromptForm;
class TSensorPosWin;

class TRinexTblCfgWin : public TMenuHoldDialog {
  Q_OBJECT

 public:
  enum class Variant {
    Manager,  // Tolvamir: always editable; opened by the main window or the files window
    Batch,    // Drelk: "Create RINEX Files" switch, read-only while processing runs
  };

  // The limits the header file keeps on reading: a value beyond them would make the
  // saved table unreadable, so the window refuses it.
  static constexpr double kPositionLimit = 1e23;
  static constexpr double kOffsetLimit = 2000.0;
  static constexpr double kAccuracyLimit = 100.0;
  static constexpr long kMinDuration = 31;
  static constexpr long kMaxDuration = 3600;  // the AUTO_RINEX setting's own limit

  // sensorPosWin: the program's sensor position window (may be null: the position
  // buttons then do nothing). It must not be a child of this window.
  explicit TRinexTblCfgWin(TSensorPosWin* sensorPosWin, Variant variant = Variant::Manager,
                           QWidget* parent = nullptr);
  ~TRinexTblCfgWin() override;

  // Host set-up.
  void SetActivityCallback(std::function<void()> routine);
  void SetHeaderFilePath(const std::filesystem::path& path);
  // The window that opens this one; null or the host's main window means the main window.
  void SetOpener(QWidget* opener);
  // Drelk: asked on every showing whether processing runs (editing is then off).
  void SetProcessingActiveQuery(std::function<bool()> query);
  // The prompt used for new and renamed sites (default: the program's PromptForm, or a
  // prompt of this window's own).
  void SetPromptForm(TPromptForm* prompt);
  void EnableEditing();
  void DisableEditing();

  // Handlers.
  // Takes the menus (or its opener) until the window ends, however it ends.
  bool OnFormShow();  // false: the table could not be loaded and the window closes
  // What the window's end gives back (run once, from the end of the window).
  void OnFormClose();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  void OnGeneralMouseMove();
  void OnRx83RadioButtonClick();
  void OnRx103RadioButtonClick();
  bool OnRx103DurEditExit();
  void OncbRinexConversionClick();
  void OnRINEXOptPageControlChange();
  void OnSiteComboBoxChange();
  void OnNewSiteBtnClick();
  void OnRenameSiteBtnClick();
  void OnDeleteSiteBtnClick();
  void OnUseBFilePosCheckBoxClick();
  bool OnSiteXEditExit();
  bool OnSiteYEditExit();
  bool OnSiteZEditExit();
  void OnSitePosButtonClick();
  bool OnAntOffsetEditExit();
  bool OnStaNumEditExit();
  bool OnObserverEditExit();
  bool OnObservAgencyEditExit();
  bool OnCreateAgencyEditExit();
  bool OnRcvrTypeEditExit();
  bool OnRcvrSNEditExit();
  bool OnAntTypeEditExit();
  bool OnAntSNEditExit();
  bool OnComment0EditExit();
  bool OnComment1EditExit();
  bool OnComment2EditExit();
  void OnEpochIntervalCheckBoxClick();
  void OnNewFmtCheckBoxClick();
  void OnOutputSiteChangesCheckBoxClick();
  void OnOutputDopplerCheckBoxClick();
  void OnApplySmoothingCheckBoxClick();

  // Meteorological pages.
  bool OnMetCommentEdit0Exit();
  bool OnMetCommentEdit1Exit();
  bool OnMetCommentEdit2Exit();
  bool OnPressModelEditExit();
  bool OnPressTypeEditExit();
  bool OnPressAccEditExit();
  void OnUseObsPosCheckBoxClick();
  bool OnPressXEditExit();
  bool OnPressYEditExit();
  bool OnPressZEditExit();
  void OnPressPosButtonClick();
  bool OnTempModelEditExit();
  bool OnTempTypeEditExit();
  bool OnTempAccEditExit();
  void OnTempUsePressPosCheckBoxClick();
  bool OnTempXEditExit();
  bool OnTempYEditExit();
  bool OnTempZEditExit();
  void OnTempPosButtonClick();
  bool OnHumidModelEditExit();
  bool OnHumidTypeEditExit();
  bool OnHumidAccEditExit();
  void OnHumidUsePressPosCheckBoxClick();
  bool OnHumidXEditExit();
  bool OnHumidYEditExit();
  bool OnHumidZEditExit();
  void OnHumidPosButtonClick();

  // Page refreshers (also run by the sensor position window after its OK).
  void ShowHeaderPage();
  void ShowMetPages();
  void ShowMetComments();
  void ShowPressureSensor();
  void ShowTemperatureSensor();
  void ShowHumiditySensor();

  // Steps.
  bool LoadHeaderFile();
  bool SaveHeaderFile();
  void FillSiteList(const QString& name);
  void ShowSelectedSite();
  void StoreWorkingRecord();
  void ClearSFileOverride();
  void ShowFileNameModes();
  void ShowCommonHeader();
  void ShowAntennaOffsets();
  bool ValidateAntennaOffsets();
  void OnNewSitePromptDone(TPromptForm& prompt);
  void OnRenameSitePromptDone(TPromptForm& prompt);

  // State, for the host and tests.
  const RinexHeaderRec& WorkingRecord() const { return working_; }
  C_RINEXHeaderMgr* HeaderManager() const { return mgr_.get(); }
  int SelectedEntry() const { return selectedEntry_; }
  bool Naming103() const { return use103_; }
  long FileDuration() const { return duration_; }
  bool EditingAllowed() const { return editingAllowed_; }

  // Controls.
  QTabWidget* RINEXOptPageControl = nullptr;
  QWidget *FileNameModesPage = nullptr, *SitePage = nullptr, *CommonHeaderPage = nullptr,
          *ObservationsPage = nullptr, *RxMetHeadTabSheet = nullptr;
  QTabWidget* ObsPageControl = nullptr;
  QWidget *PositionalDataPage = nullptr, *HeaderDataPage = nullptr, *OptionsPage = nullptr;

  QCheckBox* cbRinexConversion = nullptr;  // Drelk only
  QGroupBox* FileNamingGroup = nullptr;
  QRadioButton *Rx83RadioButton = nullptr, *Rx103RadioButton = nullptr;
  QLabel* Rx103DurLabel = nullptr;
  QLineEdit* Rx103DurEdit = nullptr;

  QPlainTextEdit* SelectSiteMemo = nullptr;
  QComboBox* SiteComboBox = nullptr;
  QPushButton *NewSiteBtn = nullptr, *RenameSiteBtn = nullptr, *DeleteSiteBtn = nullptr;

  QLabel *StaNumLabel = nullptr, *ObserverLabel = nullptr, *ObservAgencyLabel = nullptr,
         *CreateAgencyLabel = nullptr;
  QLineEdit *StaNumEdit = nullptr, *ObserverEdit = nullptr, *ObservAgencyEdit = nullptr,
            *CreateAgencyEdit = nullptr;

  QCheckBox* UseBFilePosCheckBox = nullptr;
  QLabel *SitePosLabel = nullptr, *SiteXLabel = nullptr, *SiteYLabel = nullptr,
         *SiteZLabel = nullptr;
  QLineEdit *SiteXEdit = nullptr, *SiteYEdit = nullptr, *SiteZEdit = nullptr;
  QPushButton* SitePosButton = nullptr;
  QLabel *NorthOffsetLabel = nullptr, *EastOffsetLabel = nullptr, *AntSlantLabel = nullptr,
         *RadiusAntLabel = nullptr, *DeltaVertAntLabel = nullptr;
  QLineEdit *NorthOffsetEdit = nullptr, *EastOffsetEdit = nullptr, *AntSlantEdit = nullptr,
            *RadiusAntEdit = nullptr, *DeltaVertAntEdit = nullptr;

  QLabel *RcvrTypeLabel = nullptr, *RcvrSNLabel = nullptr, *AntTypeLabel = nullptr,
         *AntSNLabel = nullptr, *CommentsLabel = nullptr;
  QLineEdit *RcvrTypeEdit = nullptr, *RcvrSNEdit = nullptr, *AntTypeEdit = nullptr,
            *AntSNEdit = nullptr;
  QLineEdit *Comment0Edit = nullptr, *Comment1Edit = nullptr, *Comment2Edit = nullptr;

  QCheckBox *EpochIntervalCheckBox = nullptr, *NewFmtCheckBox = nullptr,
            *OutputSiteChangesCheckBox = nullptr, *OutputDopplerCheckBox = nullptr,
            *ApplySmoothingCheckBox = nullptr;

  QLabel* MetCommentsLabel = nullptr;
  QLineEdit *MetCommentEdit0 = nullptr, *MetCommentEdit1 = nullptr, *MetCommentEdit2 = nullptr;
  QGroupBox* MetInfoGroupBox = nullptr;
  QTabWidget* SensorTabbedNotebook = nullptr;

  // One sensor page; the pressure page's controls are PressModelEdit and so on.
  struct SensorPage {
    QWidget* page = nullptr;
    QLabel *modelLabel = nullptr, *typeLabel = nullptr, *accLabel = nullptr;
    QLineEdit *modelEdit = nullptr, *typeEdit = nullptr, *accEdit = nullptr;
    QCheckBox* posCheckBox = nullptr;
    QGroupBox* posGroup = nullptr;
    QLabel *posLabel = nullptr, *xLabel = nullptr, *yLabel = nullptr, *zLabel = nullptr;
    QLineEdit *xEdit = nullptr, *yEdit = nullptr, *zEdit = nullptr;
    QPushButton* posButton = nullptr;
  };
  SensorPage Press, Temp, Humid;
  QLineEdit *PressModelEdit = nullptr, *PressTypeEdit = nullptr, *PressAccEdit = nullptr,
            *PressXEdit = nullptr, *PressYEdit = nullptr, *PressZEdit = nullptr;
  QLineEdit *TempModelEdit = nullptr, *TempTypeEdit = nullptr, *TempAccEdit = nullptr,
            *TempXEdit = nullptr, *TempYEdit = nullptr, *TempZEdit = nullptr;
  QLineEdit *HumidModelEdit = nullptr, *HumidTypeEdit = nullptr, *HumidAccEdit = nullptr,
            *HumidXEdit = nullptr, *HumidYEdit = nullptr, *HumidZEdit = nullptr;
  QCheckBox *UseObsPosCheckBox = nullptr, *TempUsePressPosCheckBox = nullptr,
            *HumidUsePressPosCheckBox = nullptr;
  QPushButton *PressPosButton = nullptr, *TempPosButton = nullptr, *HumidPosButton = nullptr;

  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

 protected:
  void OnOpening() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  enum class Sensor { Pressure, Temperature, Humidity };

  void BuildForm();
  void BuildMetPage();
  QLineEdit* AddEdit(const char* name, int maxLength, const char* hint, bool enterMoves,
                     std::function<bool()> onExit);
  void Error(const QString& text, const QString& caption);
  void Refocus(QLineEdit* e);
  bool TextExit(QLineEdit* e, char* field, std::size_t size);
  bool CommentExit(QLineEdit* e, char* field, std::size_t size, bool met);
  bool PositionExit(QLineEdit* e, double& field, char axis);
  bool SiteNameUsable(const QString& name, const char* operation);
  void ShowSensor(Sensor s);
  bool AccuracyExit(Sensor s);
  bool SensorPositionExit(Sensor s, char axis);
  void SensorPosButton(Sensor s);
  void OpenSensorWindow(const QString& caption, double& x, double& y, double& z, QLineEdit* xe,
                        QLineEdit* ye, QLineEdit* ze);
  static void CloseUpComments(char* comments[3], std::size_t size);
  bool Editable() const { return editingAllowed_ && metEditingAllowed_; }
  bool OpenedByMainWindow() const;
  void SetFileNamingEnabled();

  TSensorPosWin* sensorPosWin_;
  Variant variant_;
  std::unique_ptr<C_RINEXHeaderMgr> mgr_;
  RinexHeaderRec working_;
  int selectedEntry_ = -1;
  std::filesystem::path headerFilePath_;
  std::function<void()> activity_;
  std::function<bool()> processingActive_;
  QWidget* opener_ = nullptr;
  TPromptForm* prompt_ = nullptr;
  std::unique_ptr<TPromptForm> ownPrompt_;
  bool toRinex_ = false;
  bool use103_ = false;
  long duration_ = 900;
  QString nameBuffer_, oldName_;
  bool updating_ = false;
  bool editingAllowed_ = true;
  bool metEditingAllowed_ = true;
  bool positioned_ = false;
  bool closing_ = false;

  // Exit checks run after the focus change has settled; one still pending when OK is
  // clicked runs first.
  std::unordered_map<QObject*, std::function<bool()>> exitChecks_;
  QLineEdit* pendingExit_ = nullptr;
  QLineEdit* refusedEdit_ = nullptr;
};
