#pragma once
// Joins the main window, its two trees and the parts that open documents,
// answer requests, keep the settings and run the timers. app/main.cpp calls
// these at the first activation and at the close; tests call them the same
// way.
class TForm8;
class TForm_history_list;
class TForm_test_list;

// Makes the opener, the request dispatch, the timers and the settings keeper
// of `mainWindow` and connects them with the trees (either may be null).
void ConnectWorkbench(TForm8 *mainWindow, TForm_test_list *documentTree, TForm_history_list *historyTree);

// The close: writes the main window's settings and the open windows, then
// closes both trees (each saves its file).
void SaveWorkbench(TForm8 *mainWindow, TForm_test_list *documentTree, TForm_history_list *historyTree);
