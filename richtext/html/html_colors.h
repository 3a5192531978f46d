#pragma once
// Colours of pages as browsers read them. Pages name colours in two ways
// that read differently: style sheets and style attributes hold CSS values
// ("#fff" is white, "rgb(255 255 255 / 50%)", "hsl(120, 100%, 25%)", a
// named colour), whose unknown forms a browser ignores; the old attributes
// ("bgcolor", "color", "text", "link") follow HTML's rules for a legacy
// colour value, which give a colour for nearly any text ("#f00" is red,
// "ff0000" too, "rgb(0,128,0)" is navy). Reading one like the other turns
// white pages blue and red text green, and a save writes the wrong colour.
//
// Outside input: values longer than MaxColorText characters are no colour
// (CSS) or cut as HTML cuts them (legacy); every loop runs over the text once.
#include <QRgb>
#include <QStringView>
#include <optional>

#include "platform/bgr_color.h"

namespace zorvo {

struct CssColor {
    enum Kind {
        Invalid,      // no colour a browser knows: the declaration is dropped
        Value,        // rgba (transparent is a value with alpha 0)
        CurrentColor, // the element's text colour
        Inherit,      // the parent's value
        Initial,      // the property's first value ("initial", "unset", "revert")
    };
    Kind kind = Invalid;
    QRgb rgba = 0;

    bool isValid() const { return kind != Invalid; }
};

// The colour a CSS value names: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// rgb()/rgba(), hsl()/hsla() and hwb() in comma or space syntax with
// numbers, percentages, angles, "none" and an alpha, the named colours,
// "transparent", "currentColor" and the CSS-wide keywords. Comments are
// passed over; case does not matter. Colour spaces beyond sRGB (lab(),
// color()), mixtures and variables are no colour here.
CssColor cssColor(QStringView value);

// The colour an HTML attribute gives by the rules for parsing a legacy
// colour value; none for an empty value and "transparent".
std::optional<QRgb> legacyColor(QStringView value);

// The background colour a CSS declaration block gives ("color: red;
// background: #fff url(a.png)"): its last valid "background-color" or
// "background", an important one before any other. Invalid when none.
struct CssBackground {
    CssColor color;
    bool important = false;
};
CssBackground cssBackground(QStringView declarations);

// A colour as the editor keeps it: opaque as it is, partly transparent as
// it shows over white, clNone when fully transparent.
BgrColor shownColor(QRgb rgba);

constexpr qsizetype MaxColorText = 1024;

} // namespace zorvo
