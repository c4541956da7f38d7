#include "converter/ui/Forms.h"

#include <QBoxLayout>
#include <QPushButton>

#include "common/ui/Snsrposw.h"
#include "converter/ui/Hdredwin.h"
#include "converter/ui/Mainform.h"
#include "converter/ui/Mhdedwin.h"
#include "converter/ui/Mtoptwin.h"
#include "converter/ui/Rxoptwin.h"
#include "converter/ui/Sitepos.h"

void CreateJobForms(TMainfrm& main, THeaderDataWin*& hdr, TRINEXMetFileOptWin*& metSel,
                    TRINEXFileOptWin*& obsSel, TSitePosDialog*& sitePos,
                    TSensorPosWin*& sensorPos, TMetHeadWin*& metHdr) {
  hdr = new THeaderDataWin(&main);
  metSel = new TRINEXMetFileOptWin(&main);
  obsSel = new TRINEXFileOptWin(&main);
  sitePos = new TSitePosDialog(&main);
  sitePos->SetHeaderEditor(hdr);
  sensorPos = new TSensorPosWin(&main.SpecialPaste(), TSensorPosWin::Variant::Converter, nullptr);
  metHdr = new TMetHeadWin(&main);
}

void DeleteForms(TMainfrm& main) {
  delete main.HeaderEditor();
  delete main.MetSelection();
  delete main.ObsSelection();
  delete main.SitePosition();
  delete main.SensorPosition();
  delete main.MetHeaderEditor();
}

void HideJobForms(TMainfrm& main) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           main.HeaderEditor(), main.MetSelection(), main.ObsSelection(), main.SitePosition(),
           main.SensorPosition(), main.MetHeaderEditor()})
    if (w && w->isVisible()) w->hide();
}

void ShowObsSelection(TMainfrm& main) { main.ObsSelection()->show(); }
void ShowMetSelection(TMainfrm& main) { main.MetSelection()->show(); }
void ShowHeaderEditor(TMainfrm& main) { main.HeaderEditor()->show(); }
void ShowMetHeaderEditor(TMainfrm& main) { main.MetHeaderEditor()->show(); }
void ShowSitePosition(TMainfrm& main) { main.SitePosition()->show(); }

void AddOkCancelRow(QWidget* owner, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
  auto* row = new QHBoxLayout;
  ok = new QPushButton("OK", owner);
  cancel = new QPushButton("Cancel", owner);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
}
