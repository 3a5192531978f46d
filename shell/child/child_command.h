#pragma once
// The command codes that the main window, its document windows, the trees and
// the small tool windows exchange over the command bus, and the class codes
// of the document windows. The numbers are part of the protocol: codes 1..121
// double as the main menu's item tags and as the bits of a child's command
// set, so they must never change.
#include <bitset>
#include <QtGlobal>

#include "platform/command_bus.h"

namespace zorvo {

enum ChildCommand : int {
    ccFileMenu = 1,
    ccEditMenu = 2,
    ccFormatMenu = 3,
    ccSettingsMenu = 4,
    ccToolsMenu = 5,
    ccWindowsMenu = 6,
    ccHelp = 7,
    ccOpen = 12,
    ccSave = 13,
    ccSaveAs = 14,
    ccPrint = 15,
    ccPrintPreview = 16,
    ccPageSetup = 18,
    ccExport = 19,
    ccUndo = 31,
    ccRedo = 32,
    ccCut = 33,
    ccCopy = 34,
    ccPaste = 35,
    ccPasteAs = 36,
    ccInsertFile = 37,
    ccDelete = 38,
    ccSelectAll = 39,
    ccFind = 40,
    ccReplace = 41,
    ccGoTo = 42,
    ccGotoLine = 43,
    ccGotoLineSearch = 44,
    ccReloadGotoLine = 45,
    ccSelectWordAtLine = 46,
    ccFindText = 47,
    ccFindTextMatchCase = 48,
    ccReloadKeepLine = 49,
    ccTreePanelWidth = 50,
    ccInsertAnchorLink = 51,
    ccInsertTemplate = 52,
    ccAudioFinished = 81,
    ccPlayTreeItem = 82,
    ccReserved91 = 91,
    ccModuleSettings = 92,
    ccClose = 99,
    ccEncryptedTimeout = 100,
    ccCompile = 101,
    ccCompile2 = 102,
    ccShowTemplates = 103,
    ccAnchorBookmark = 121,
    ccChildCreated = 256,
    ccChildActivated = 257,
    ccOpenWithOwnKind = 258,
    ccOpenAndReload = 259,
    ccOpenByExtension = 262,
    ccTreeShowTab = 263,
    ccTreeOpen = 264,
    ccTreeOpenAlternative = 265,
    ccTreeView = 266,
    ccTreeHexEdit = 267,
    ccTreeExplore = 268,
    ccTreeGenerateDoc = 269,
    ccGenerateJalDoc = 270,
    ccTreeExternalOpened = 271,
    ccTreeShellOpen = 272,
    ccShowMainNode = 275,
    ccOpenHtmlDoc = 276,
    ccOpenLink = 278,
    ccSetBookmark0 = 280,
    ccSetBookmark9 = 289,
    ccGotoBookmark0 = 290,
    ccGotoBookmark9 = 299,
    ccAssignShortcut = 300,
    ccDropsArrived = 301,
    ccOpenScript = 302,
    ccAcquisitionLink = 303,
    ccAcqRecalculate = 304,
    ccAcqArm = 305,
    ccOpenRichTextAtLine = 306,
    ccSetSpecialMark = 311,
    ccGotoSpecialMark = 312,
    ccSelectLink = 313,
    ccLinkSelected = 314,
    ccRemoveLink = 315,
    ccAddToTree = 501,
    ccSettingsChanged = 1002,
    ccReloadSettings = 1003,
    ccRefreshMenus = 1004,
    ccChildClosing = 1005,
};

// The argument of ccSave when the save timer sends it: a save the program
// makes by itself, which asks the user nothing (a question it would need is
// left for a save the user asks for, and the document stays modified).
constexpr int SaveByTimer = 1;

// Class code of a document window: single-instance windows are found and
// released by it, and ccSettingsChanged groups children by it.
enum TChildType : int {
    ctWebBrowser = 1000,
    ctCodeEditor = 1001,
    ctStackAnalyzer = 1002,
    ct2kViewer = 1003,
    ctGeneralViewer = 1004,
    ctRichText = 1005,
    ctVectorEditor = 1006,
    ctMainNode = 1007,
    ctHexEditor = 1008,
    ctGraphicViewer = 1009,
    ctOleContainer = 1010,
    ctTimeSeries = 1011,
    ctXmlEditor = 1012,
    ctTemplate = 1013,
    ctAcquisition = 1014,
};

// Bit n set: command n can run now.
using CommandSet = std::bitset<256>;

// {1, 4, 5, 6, 7, 91}: what every child offers unless it says otherwise.
CommandSet baseCommandSet();
CommandSet makeCommandSet(std::initializer_list<int> codes);

// The whole command word as one number: argument * 65536 + code. Computed in
// 64 bits because arguments travel as full ints here.
constexpr qint64 commandWord(int code, int arg) { return qint64(arg) * 65536 + code; }

// Codes the main window takes from any sender (trees, audio player, drop
// tool, main-page button); every other request must come from one of its
// own document windows.
bool acceptsAnySender(int code);
bool isTreeCommand(int code);

// The sender rule in one place: a request is carried out when it comes from
// one of the main window's own document windows or is one of the codes above.
inline bool acceptRequest(int code, bool senderIsOwnChild)
{
    return senderIsOwnChild || acceptsAnySender(code);
}

} // namespace zorvo
