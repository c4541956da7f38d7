#pragma once
// Makes a receiver status window by its class name (TEcefPosWin, TGeodPosWin, TRcvrInfoWin,
// TRcvrTrackingStatWin, TVisibilityForm); null for any other name. The options pop-up of
// the information window is made once and lives as long as the program.
#include <QWidget>
#include <string>

class TRcvrOptStatWn;

QWidget* CreateStatusWindow(const std::string& className);
TRcvrOptStatWn* RcvrOptionsWindow();
void DestroyRcvrOptionsWindow();
