#include "receiver/ui/Setsvwn.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

TRcvrSetSatsWin::TRcvrSetSatsWin(QWidget* parent)
    : TSettingsDlg("Receiver Satellite Tracking Selection Window", sats_, parent) {
  setObjectName("TRcvrSetSatsWin");
  GPSSVGroupBox = new QGroupBox(" GPS Satellites To Be Tracked ", this);
  auto* g = new QGridLayout(GPSSVGroupBox);
  for (int i = 0; i < 32; ++i) {
    SVCheckBox[i] = new QCheckBox(QString::number(i + 1), GPSSVGroupBox);
    SVCheckBox[i]->setObjectName(QString("SV%1CheckBox").arg(i + 1));
    SVCheckBox[i]->setToolTip("Receiver tracks selected satellite");
    g->addWidget(SVCheckBox[i], i % 8, i / 8);  // four columns of eight
  }
  Body()->addWidget(GPSSVGroupBox);
}

void TRcvrSetSatsWin::ShowSettings() {
  for (int i = 0; i < 32; ++i) SVCheckBox[i]->setChecked(sats_.current.tracked[i] != 0);
}

void TRcvrSetSatsWin::SetControlsEnabled(bool on) {
  SendBtn->setEnabled(on);
  CancelBtn->setEnabled(on);
  for (QCheckBox* c : SVCheckBox) c->setEnabled(on);
}

// The boxes have no change handlers: Send reads them.
void TRcvrSetSatsWin::OnSendBtnClick() {
  if (sats_.phase() != C_SettingsSession::kEditing) return;
  for (int i = 0; i < 32; ++i) sats_.current.tracked[i] = SVCheckBox[i]->isChecked() ? 1 : 0;
  TSettingsDlg::OnSendBtnClick();
}
