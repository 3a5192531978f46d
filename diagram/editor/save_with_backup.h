#pragma once
// Writing a diagram or palette over a user's file: the new file is written
// completely first; only then does the old one become the ".bak" copy and
// the new one take its name. A failure at any step leaves the file and its
// ".bak" as they were.
#include <QString>

namespace zorvo {

namespace diagram {

class StreamClass;

// Raises EInOutError when anything fails; a failed write names the file and
// the system's reason.
void saveWithBackup(StreamClass &object, const QString &fileName);

} // namespace diagram

} // namespace zorvo
