#pragma once
// Colours as the stored files hold them: 32-bit $00BBGGRR, system colours
// $FF0000nn (a system colour index, shown here with the matching palette
// role), and the two special values clNone and clDefault.
#include <QColor>
#include <QPalette>
#include <QString>

using TColor = qint32;

constexpr TColor tcolorFromRaw(quint32 raw) { return static_cast<TColor>(raw); }

constexpr TColor clSystemColor = tcolorFromRaw(0xFF000000u);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

inline bool isSystemColor(TColor c) { return (static_cast<quint32>(c) & 0xFF000000u) == 0xFF000000u; }

// The palette colour that stands for system colour index n (0..30).
bool systemColorRole(int index, QPalette::ColorGroup &group, QPalette::ColorRole &role);

// To a QColor: plain colours by their RGB bytes; system colours from the
// palette (the application palette when none is given); clNone gives a fully
// transparent colour, clDefault an invalid QColor (the caller's default).
QColor tcolorToQColor(TColor color, const QPalette *palette = nullptr);
// From a QColor: its RGB as $00BBGGRR; invalid or fully transparent gives clNone.
TColor qcolorToTColor(const QColor &color);

// The 52 named colours (16 basic, 4 extra, clNone, clDefault, 30 system).
// Names match ignoring case on reading.
bool colorToIdent(TColor color, QString &ident);
bool identToColor(const QString &ident, TColor &color);
bool identToColor(QLatin1String ident, TColor &color);  // the same on 8-bit text
// A named colour's identifier, else "$" and eight hexadecimal digits.
QString colorToString(TColor color);
// An identifier or an integer ("$FF", "0xFF", decimal).
bool stringToColor(const QString &text, TColor &color);
