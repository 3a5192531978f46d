#pragma once
// Settings read as a number held to a range, so that a value edited by hand
// (or left by an older version) cannot put a window or a count out of bounds.
#include <QString>
#include <limits>

namespace zorvo {

class IniFile;

// IniFile::readInteger held to [min, max]: a value or default outside the
// range gives the nearer bound.
int readIntegerInRange(const IniFile &ini, const QString &section, const QString &key, int def, int min,
                       int max = std::numeric_limits<int>::max());

} // namespace zorvo
