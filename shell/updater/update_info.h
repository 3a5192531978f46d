#pragma once
// The version list the update check downloads and the update tool reads: an
// INI file with the installed program (section "program"), the newest update
// number (section "version") and the files an update brings (section
// "downloads").
#include <QString>
#include <QStringList>
#include <vector>

namespace zorvo {

struct UpdateEntry {
    int update = 0;       // the update that brought the file
    QString name;         // caption
    bool checked = true;  // pre-selected
    int sizeKB = 100;     // for the progress
    QString source;       // an internet address, an absolute path or a "file:" URL
    QString destination;  // relative to the target folder
};

class UpdateInfo
{
public:
    // Entries past this number are not read (the count comes from outside).
    static constexpr int MaxEntries = 1000;

    static UpdateInfo read(const QString &infoFile);

    int installedUpdate = 0;
    QString program;
    QStringList parameters;
    int newestUpdate = 0;
    QString memoAddress;
    std::vector<UpdateEntry> entries;

    // The entries newer than the installed update, in file order.
    std::vector<UpdateEntry> offered() const;
};

// Whether a version list may name this source: only "http" and "https"
// addresses are fetched. A local path or "file:" URL from a downloaded list
// would let whoever wrote the list copy or show any file of this machine.
bool isWebUpdateSource(const QString &source);

// The file a destination names below the target folder, or "" when the
// destination is absolute, empty, or leads out of that folder.
QString updateDestinationPath(const QString &targetFolder, const QString &destination);

} // namespace zorvo
