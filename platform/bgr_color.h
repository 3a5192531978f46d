#pragma once
// Colours as the stored files hold them: 32-bit $00BBGGRR, system colours
// $FF0000nn (a system colour index, shown here with the matching palette
// role), and the two special values clNone and clDefault.
#include <QColor>
#include <QPalette>
#include <QString>

namespace zorvo {

using BgrColor = qint32;

constexpr BgrColor bgrColorFromRaw(quint32 raw) { return static_cast<BgrColor>(raw); }

constexpr BgrColor clSystemColor = bgrColorFromRaw(0xFF000000u);
constexpr BgrColor clNone = 0x1FFFFFFF;
constexpr BgrColor clDefault = 0x20000000;

constexpr BgrColor clBlack = 0x000000;
constexpr BgrColor clMaroon = 0x000080;
constexpr BgrColor clGreen = 0x008000;
constexpr BgrColor clOlive = 0x008080;
constexpr BgrColor clNavy = 0x800000;
constexpr BgrColor clPurple = 0x800080;
constexpr BgrColor clTeal = 0x808000;
constexpr BgrColor clGray = 0x808080;
constexpr BgrColor clSilver = 0xC0C0C0;
constexpr BgrColor clRed = 0x0000FF;
constexpr BgrColor clLime = 0x00FF00;
constexpr BgrColor clYellow = 0x00FFFF;
constexpr BgrColor clBlue = 0xFF0000;
constexpr BgrColor clFuchsia = 0xFF00FF;
constexpr BgrColor clAqua = 0xFFFF00;
constexpr BgrColor clWhite = 0xFFFFFF;
constexpr BgrColor clLtGray = clSilver;
constexpr BgrColor clDkGray = clGray;
constexpr BgrColor clMoneyGreen = 0xC0DCC0;
constexpr BgrColor clSkyBlue = 0xF0CAA6;
constexpr BgrColor clCream = 0xF0FBFF;
constexpr BgrColor clMedGray = 0xA4A0A0;

constexpr BgrColor clScrollBar = clSystemColor | 0;
constexpr BgrColor clBackground = clSystemColor | 1;
constexpr BgrColor clActiveCaption = clSystemColor | 2;
constexpr BgrColor clInactiveCaption = clSystemColor | 3;
constexpr BgrColor clMenu = clSystemColor | 4;
constexpr BgrColor clWindow = clSystemColor | 5;
constexpr BgrColor clWindowFrame = clSystemColor | 6;
constexpr BgrColor clMenuText = clSystemColor | 7;
constexpr BgrColor clWindowText = clSystemColor | 8;
constexpr BgrColor clCaptionText = clSystemColor | 9;
constexpr BgrColor clActiveBorder = clSystemColor | 10;
constexpr BgrColor clInactiveBorder = clSystemColor | 11;
constexpr BgrColor clAppWorkSpace = clSystemColor | 12;
constexpr BgrColor clHighlight = clSystemColor | 13;
constexpr BgrColor clHighlightText = clSystemColor | 14;
constexpr BgrColor clBtnFace = clSystemColor | 15;
constexpr BgrColor clBtnShadow = clSystemColor | 16;
constexpr BgrColor clGrayText = clSystemColor | 17;
constexpr BgrColor clBtnText = clSystemColor | 18;
constexpr BgrColor clInactiveCaptionText = clSystemColor | 19;
constexpr BgrColor clBtnHighlight = clSystemColor | 20;
constexpr BgrColor cl3DDkShadow = clSystemColor | 21;
constexpr BgrColor cl3DLight = clSystemColor | 22;
constexpr BgrColor clInfoText = clSystemColor | 23;
constexpr BgrColor clInfoBk = clSystemColor | 24;
constexpr BgrColor clHotLight = clSystemColor | 26;
constexpr BgrColor clGradientActiveCaption = clSystemColor | 27;
constexpr BgrColor clGradientInactiveCaption = clSystemColor | 28;
constexpr BgrColor clMenuHighlight = clSystemColor | 29;
constexpr BgrColor clMenuBar = clSystemColor | 30;

inline bool isSystemColor(BgrColor c) { return (static_cast<quint32>(c) & 0xFF000000u) == 0xFF000000u; }

// The palette colour that stands for system colour index n (0..30).
bool systemColorRole(int index, QPalette::ColorGroup &group, QPalette::ColorRole &role);

// To a QColor: plain colours by their RGB bytes; system colours from the
// palette (the application palette when none is given); clNone gives a fully
// transparent colour, clDefault an invalid QColor (the caller's default).
QColor bgrToQColor(BgrColor color, const QPalette *palette = nullptr);
// From a QColor: its RGB as $00BBGGRR; invalid or fully transparent gives clNone.
BgrColor qcolorToBgr(const QColor &color);

// The 52 named colours (16 basic, 4 extra, clNone, clDefault, 30 system).
// Names match ignoring case on reading.
bool colorToIdent(BgrColor color, QString &ident);
bool identToColor(const QString &ident, BgrColor &color);
bool identToColor(QLatin1String ident, BgrColor &color);  // the same on 8-bit text
// A named colour's identifier, else "$" and eight hexadecimal digits.
QString colorToString(BgrColor color);
// An identifier or an integer ("$FF", "0xFF", decimal).
bool stringToColor(const QString &text, BgrColor &color);

} // namespace zorvo
