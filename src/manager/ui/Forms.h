#pragma once
// Tolvamir's start-up: the main window first, then every long-lived form in the program's
// fixed order (forms of later issues are added here as they land). Each form is kept in
// its form variable and registered with the main window under its class name.
#include <filesystem>
#include <string>
#include <vector>

void CreateTolvamirForms(const std::vector<std::string>& args, const std::filesystem::path& sideDir = {});
void ShowTolvamirMainWindow();
// Frees every form made by CreateTolvamirForms (the main window last).
void DestroyTolvamirForms();
// The main window's exit status (0 when there is none).
int TolvamirExitStatus();
