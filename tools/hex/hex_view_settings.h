#pragma once
// Everything a hex view can be set to, with its text form: a property list
// of name=value lines. The hex editor windows keep this list in their shared
// settings section and the options dialog edits it, so each property is
// applied and read back by its name.
#include <QString>
#include <QStringList>

#include "platform/bgr_color.h"

namespace zorvo {

struct HexColors {
    BgrColor background = 15790320;          // $F0F0F0
    BgrColor changedBackground = 11075583;   // $A8FFFF
    BgrColor changedText = clMaroon;
    BgrColor cursorFrame = clNavy;
    BgrColor offset = clGray;
    BgrColor oddColumn = clBlue;
    BgrColor evenColumn = clNavy;
    BgrColor currentOffsetBackground = clGray;
    BgrColor offsetBackground = clSkyBlue;
    BgrColor currentOffset = clWhite;
    BgrColor grid = clBtnFace;
    BgrColor nonFocusCursorFrame = clAqua;
    BgrColor activeFieldBackground = clWhite;
};

// Bits of the print flags, in this order.
enum HexPrintFlag : int {
    pfSelectionOnly = 1 << 0,
    pfSelectionBold = 1 << 1,
    pfMonochrome = 1 << 2,
    pfUseBackgroundColor = 1 << 3,
    pfCurrentViewOnly = 1 << 4,
    pfIncludeRuler = 1 << 5,
};

struct HexPrintOptions {
    int marginLeft = 20; // millimetres
    int marginTop = 15;
    int marginRight = 25;
    int marginBottom = 25;
    QString pageHeader = QStringLiteral("%F|(%<)|%P pages");
    QString pageFooter = QStringLiteral("%d %t||%p");
    int flags = pfSelectionBold;
};

struct HexFontSetting {
    QString name = QStringLiteral("Courier New");
    int height = 15; // pixels
    BgrColor color = clBlack;
    bool bold = false;
    bool italic = false;
};

struct HexViewSettings {
    int bytesPerRow = 16;      // 4 .. 20
    int bytesPerColumn = 1;    // 1, 2 or 4
    int bytesPerUnit = 1;      // 1, 2 or 4
    int bytesPerBlock = 1;
    QString offsetFormat = QStringLiteral("-!10:0x|");
    bool readOnlyView = true;
    bool insertMode = false;
    bool allowInsertMode = true;
    bool showRuler = true;
    bool hexLowerCase = true;
    bool drawGridLines = true;
    bool drawGutter3D = false;
    bool oleDragDrop = true;
    bool focusFrame = true;
    bool graySelectionIfNotFocused = true;
    int maskChar = 183;
    QString backupExtension = QStringLiteral(".bak");
    bool createBackup = true;
    QString translation = QStringLiteral("tkAsIs");
    bool noSizeChange = false;
    bool swapNibbles = false;
    bool clipboardAsHexText = false;
    bool flushClipboardAtShutDown = true;
    bool supportsOtherClipFormats = true;
    bool zoomOnWheel = true;
    qint64 maxUndo = 16 * 1024 * 1024;
    HexColors colors;
    HexFontSetting font;
    HexPrintOptions print;
    HexFontSetting printFont;
    bool useEditorFontForPrinting = false;

    // Every property as "name=value", in a fixed order.
    QStringList propertyList() const;
    // Applies the lines it knows; returns false when a line was not
    // understood (the others are applied anyway). Names compare without case.
    bool applyPropertyList(const QStringList &lines);
    bool applyProperty(const QString &name, const QString &value);
};

} // namespace zorvo
