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

    // Writes `name` when `write` changes its present text. A file another
    // program changed since it was read here is asked about first (Reloaded:
    // the window reads it again; Cancelled: nothing written). A file that
    // cannot be written is left as it is: Failed, with the reason in
    // `reason` (the window tells it, see tellFailure). NothingToWrite when
    // the file already holds what would be written.
    Outcome save(const QString &name, const Writer &write, Occasion occasion, QString *reason);
    // save() for a window that reads the file again itself (`reread`, when
    // the user chose to): true when the file holds the document after it.
    // False with `reason` empty when the user kept the file from being
    // written over another program's change, else with the reason the
    // write failed.
    bool saveOrReread(const QString &name, const Writer &write, Occasion occasion,
                      const std::function<void()> &reread, QString *reason);

private:
    QString m_readText; // the document as last read or written here
};

} // namespace zorvo
