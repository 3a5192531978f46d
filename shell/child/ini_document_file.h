#pragma once
// The file behind a document that a window keeps in an INI file and writes
// key by key (the acquisition settings, the signal workbench): the window
// says which keys it writes, this decides whether that changes anything and
// writes the file through its owner. The file is written only when its text
// would change, in the encoding and with the line ends it was read with,
// keeping the previous version under the owner's backup name.
#include <QString>

#include <functional>

#include "shell/child/document_file.h"

namespace zorvo {

class IniFile;

class IniDocumentFile : public DocumentFile
{
public:
    // Writes the window's keys into the file's entries.
    using Writer = std::function<void(IniFile &ini)>;

    using DocumentFile::DocumentFile;

    // After the window read `path` (IniFile): what it read is the
    // unmodified document from now on, and the file is watched.
    void noteRead(const QString &path);

    // Whether `write` changes the document as it was last read or written
    // here (an edit of the user's, or keys the file lacked).
    bool modified(const Writer &write) const;

    // The owner's save (DocumentFile::save) of the text `write` makes of
    // the file's present entries, for the reason its caller gives:
    // NothingToWrite when the file already holds it; Reloaded when the user
    // chose to read another program's version (the window reads it again).
    // A failure or refusal is told as `failureText` words it (the owner's
    // words without one).
    using FailureText = std::function<QString(const QString &name, const QString &reason)>;
    using DocumentFile::save;
    Outcome save(const QString &name, Occasion occasion, const Writer &write, const FailureText &failureText = {});

private:
    QString m_readText; // the document as last read or written here
};

} // namespace zorvo
