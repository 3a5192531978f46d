#pragma once
// Joins the main window, its two trees and the parts that open documents,
// answer requests, keep the settings and run the timers. app/main.cpp calls
// these at the first activation and at the close; tests call them the same
// way.
class QWidget;

namespace zorvo {

class MainWindow;
class HistoryTreeWindow;
class DocumentTreeWindow;

// Makes the opener, the request dispatch, the timers and the settings keeper
// of `mainWindow` and connects them with the trees (either may be null).
void connectWorkbench(MainWindow *mainWindow, DocumentTreeWindow *documentTree, HistoryTreeWindow *historyTree);

// The close: writes the main window's settings and the open windows, closes
// both trees (each saves its file), then finishWorkbenchWrites.
void saveWorkbench(MainWindow *mainWindow, DocumentTreeWindow *documentTree, HistoryTreeWindow *historyTree);
// The end of the close: writes the settings every open window keeps
// (CloseWriters), the global settings and the page set-up, removes the lock
// file, then tells the user once, in one message, which files of the close
// could not be written or removed and why.
void finishWorkbenchWrites(QWidget *parent);

} // namespace zorvo
