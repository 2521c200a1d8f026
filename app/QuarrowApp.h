#pragma once
// The program's entry: start-up, the main loop and shut-down, in that order.
#include "app/CommandLine.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Creates the main window for the start-up values; null when it cannot be created.
using MainWindowFactory = std::function<std::unique_ptr<QWidget>(const StartupValues&)>;

// Returns the process exit code: 99 after the usage box, -1 without a refresh timer, 0 when
// the main window could not be created, 128 + the signal's number when SIGTERM, SIGHUP or
// SIGINT closed the window, else what the main loop ended with (1 normally).
int RunQuarrow(int argc, char** argv);

// The same inside an existing QApplication, with the arguments after the program name.
int StartQuarrow(const std::vector<std::string>& args, const MainWindowFactory& createMainWindow);

// The main loop part of the start-up: loop, refresh timer, main window, then the reverse.
// SIGTERM, SIGHUP and SIGINT close the window as File > Exit does.
int RunMainLoop(const StartupValues& values, const MainWindowFactory& createMainWindow);

// Closes `window` as File > Exit would, for a request from outside (a signal): first any
// menu or box open over it is dismissed and its loop allowed to return.
void CloseFromOutside(QWidget* window);

class CMainFrame;
// Writes the frame's options and settings when the session manager warns of the end.
void SaveAtSessionEnd(CMainFrame* frame);
