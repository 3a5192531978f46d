#pragma once
// A tool window's place in its settings section: "left" and "top" are the
// window's outer corner (its frame included, as x() and y() give it),
// "width" and "height" its inner size. Reading and writing use the same
// measure, so that a window closed and opened again comes back exactly
// where it was.
#include <QRect>
#include <QString>

class QWidget;

namespace zorvo {

class IniFile;

// Moves and sizes `window` from the section; a missing key takes its part
// of `defaults` (left, top, width, height in the same measure).
void restoreWindowBounds(QWidget *window, const IniFile &ini, const QString &section, const QRect &defaults);

// Writes the window's "left", "top", "width" and "height" to the section.
void storeWindowBounds(const QWidget *window, IniFile &ini, const QString &section);

} // namespace zorvo
