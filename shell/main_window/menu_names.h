/*
 * Gives each menu and item name one spelling as a compile-time string. A misspelt constant stops
 * the build, where a misspelt literal would only show when the lookup runs. Each constant's text
 * equals its identifier, and no two values are the same. Being inline, the constants can be
 * included by many source files and still be one object each.
 */
#pragma once
// The object names of the main window's menus and menu items: code that looks
// a menu or an item up (MainWindow::menu, menuItem, setMenuHandler) names it
// by one of these.

namespace zorvo::MenuNames {

// The menus stand first and end in Menu; the items after them end in Action. Keeping the suffix
// for a new entry means that a menu and an item cannot get the same name.
inline constexpr char editMenu[] = "editMenu";
inline constexpr char fileMenu[] = "fileMenu";
inline constexpr char formatMenu[] = "formatMenu";
inline constexpr char helpMenu[] = "helpMenu";
inline constexpr char settingsMenu[] = "settingsMenu";
inline constexpr char toolsMenu[] = "toolsMenu";
inline constexpr char windowsMenu[] = "windowsMenu";
// The items are sorted by character code, not by menu, so their place here does not tell which
// menu holds them. compile2Action precedes compileAction because a digit sorts before a letter.
inline constexpr char aboutAction[] = "aboutAction";
inline constexpr char anchorBookmarkAction[] = "anchorBookmarkAction";
inline constexpr char arrangeIconsAction[] = "arrangeIconsAction";
inline constexpr char calculatorAction[] = "calculatorAction";
inline constexpr char cascadeAction[] = "cascadeAction";
inline constexpr char compile2Action[] = "compile2Action";
inline constexpr char compileAction[] = "compileAction";
inline constexpr char copyAction[] = "copyAction";
inline constexpr char cutAction[] = "cutAction";
inline constexpr char deleteAction[] = "deleteAction";
inline constexpr char documentListAction[] = "documentListAction";
inline constexpr char exitAction[] = "exitAction";
inline constexpr char exportAction[] = "exportAction";
inline constexpr char fileManagerAction[] = "fileManagerAction";
inline constexpr char findAction[] = "findAction";
inline constexpr char generalViewerAction[] = "generalViewerAction";
inline constexpr char globalSettingsAction[] = "globalSettingsAction";
inline constexpr char goToAction[] = "goToAction";
inline constexpr char helpZorvoAction[] = "helpZorvoAction";
inline constexpr char iconManagerAction[] = "iconManagerAction";
inline constexpr char insertFileAction[] = "insertFileAction";
inline constexpr char jalMultiplyAction[] = "jalMultiplyAction";
inline constexpr char languageAction[] = "languageAction";
inline constexpr char moduleSettingsAction[] = "moduleSettingsAction";
inline constexpr char openAction[] = "openAction";
inline constexpr char pageSetupAction[] = "pageSetupAction";
inline constexpr char pasteAction[] = "pasteAction";
// Shares its beginning with pasteAction, as saveAsAction does with saveAction, so a search has to
// compare whole names.
inline constexpr char pasteAsAction[] = "pasteAsAction";
inline constexpr char pictureManagerAction[] = "pictureManagerAction";
inline constexpr char printAction[] = "printAction";
inline constexpr char printPreviewAction[] = "printPreviewAction";
inline constexpr char printerSetupAction[] = "printerSetupAction";
inline constexpr char redoAction[] = "redoAction";
inline constexpr char replaceAction[] = "replaceAction";
inline constexpr char saveAction[] = "saveAction";
inline constexpr char saveAsAction[] = "saveAsAction";
inline constexpr char selectAllAction[] = "selectAllAction";
inline constexpr char sendBugReportAction[] = "sendBugReportAction";
inline constexpr char showTemplatesAction[] = "showTemplatesAction";
inline constexpr char testingAction[] = "testingAction";
inline constexpr char tileHorizontalAction[] = "tileHorizontalAction";
inline constexpr char tileVerticalAction[] = "tileVerticalAction";
inline constexpr char undoAction[] = "undoAction";
// This name and the next differ from generalViewerAction and pictureManagerAction by their prefix,
// so each of the four names an object of its own.
inline constexpr char windowsGeneralViewerAction[] = "windowsGeneralViewerAction";
inline constexpr char windowsPictureManagerAction[] = "windowsPictureManagerAction";

} // namespace zorvo::MenuNames
