#pragma once
// Creation and showing of the job windows that the main window owns, kept here so that
// the main window's unit does not depend on every form.
class QBoxLayout;
class QPushButton;
class QWidget;
class TMainfrm;
class THeaderDataWin;
class TRINEXMetFileOptWin;
class TRINEXFileOptWin;
class TSitePosDialog;
class TSensorPosWin;
class TMetHeadWin;

void CreateJobForms(TMainfrm& main, THeaderDataWin*& hdr, TRINEXMetFileOptWin*& metSel,
                    TRINEXFileOptWin*& obsSel, TSitePosDialog*& sitePos,
                    TSensorPosWin*& sensorPos, TMetHeadWin*& metHdr);
void DeleteForms(TMainfrm& main);
void HideJobForms(TMainfrm& main);
void ShowObsSelection(TMainfrm& main);
void ShowMetSelection(TMainfrm& main);
void ShowHeaderEditor(TMainfrm& main);
void ShowMetHeaderEditor(TMainfrm& main);
void ShowSitePosition(TMainfrm& main);

// The OK and Cancel buttons of a dialog, right-aligned in a row at the end of layout.
void AddOkCancelRow(QWidget* owner, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel);
