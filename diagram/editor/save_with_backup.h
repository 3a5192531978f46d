#pragma once
// Writing a diagram or palette over a user's file: the new file is written
// completely first; only then does the old one become the ".bak" copy and
// the new one take its name. A failure at any step leaves the file and its
// ".bak" as they were.
#include <QString>

#include "codecs/streams/stream_errors.h"

namespace zorvo {

namespace diagram {

class StreamClass;

// A write of the file itself that failed: the message names the file, and
// `reason` is the system's alone.
class DocumentWriteError : public EInOutError
{
public:
    DocumentWriteError(const QString &message, const QString &reason)
        : EInOutError(message), reason(reason)
    {
    }
    QString reason;
};

// The old content becomes `backupPath` (the name the document's owner
// gives). Raises DocumentWriteError when the file cannot be written, the
// stream's own error when the object cannot be written out.
void saveWithBackup(StreamClass &object, const QString &fileName, const QString &backupPath);

} // namespace diagram

} // namespace zorvo
