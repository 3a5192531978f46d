#pragma once
// Plain arithmetic of the movie control: where the picture goes inside the
// control, and the English texts of the movie error codes.
#include <QRect>
#include <QSize>
#include <QString>

namespace zorvo {

struct MovieDisplayBox {
    QRect box;          // where the picture is drawn
    int barOffset = 0;  // > 0: bars left and right that wide; <= 0: bars at top and bottom -barOffset high
};

// The display box for a control of `client` size and a picture of `natural`
// size. Without a picture, or without keeping the scale, the picture fills
// the control; otherwise it keeps its aspect ratio between two equal bars
// (integer arithmetic, so an odd remainder goes to the bar after the picture).
MovieDisplayBox movieDisplayBox(QSize client, QSize natural, bool keepScale, bool hasPicture);

// The text of a movie error code: "" for 0, the table's text for -2000 to
// -2049, otherwise "Unknown error".
QString movieErrorText(int code);

} // namespace zorvo
