#pragma once
// The receiver settings dialogs, made once at program start and shown and hidden by the
// main window's menus by class name.
#include <string>
#include <utility>
#include <vector>

class QWidget;

std::vector<std::pair<std::string, QWidget*>> CreateSettingsDialogs(QWidget* parent);
