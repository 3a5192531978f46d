#pragma once
// The files icon libraries come from and go to. Every reader takes its
// offsets and counts from the file and checks each one against the data, so
// a damaged or hostile file answers false and never reads outside the data
// or loops.
#include <QByteArray>
#include <QString>

#include "tools/icons/icon_library.h"

// Files above this size are not read.
namespace zorvo {

constexpr qint64 MaxIconFileBytes = qint64(256) * 1024 * 1024;

// True for a program file with an "MZ" header whose new header (16-bit
// offset at 60) starts with "PE" (`is32` true) or "NE".
bool isIconResourceFile(const QString &file, bool *is32 = nullptr);
bool isIconResourceData(const QByteArray &data, bool *is32 = nullptr);

// A 16-bit resource file (".ICL"): its icon groups with their images,
// named from its names table when that holds one name per group, else
// "<baseName> 001", "002", ... False with the reason for a damaged file.
bool readNeIcons(const QByteArray &data, const QString &baseName, IconList &icons, QString *error = nullptr);

// A 32-bit program or library (PE32 or PE32+): its group icons in resource
// order, named by their resource name or number in decimal, each with its
// images. False with the reason for a file without readable resources.
bool readPeIcons(const QByteArray &data, IconList &icons, QString *error = nullptr);

// The ".ICL" file of the icons. False with the reason (and `out` untouched)
// for an empty list, more than 32767 icons or images, or data too large
// for the format. Names are stored in Windows-1252 ("?" for characters it
// lacks) and cut to 255 bytes.
bool buildIclFile(const IconList &icons, QByteArray &out, QString *error = nullptr);

} // namespace zorvo
