#pragma once
// The tree files are the program's own, yet another program may replace one
// while the program runs: a copy from a backup, a sync tool, a second copy
// of the program on the same settings. Such a version is never written over
// unseen: before each write the file's size, time and identity are compared
// with what they were when the file was last read or written here (one stat,
// so the check may run as often as the saves do), and a version another
// program made is copied aside once, under a name of its own beside the file
// (as a damaged tree file is kept), for the user to be told where. The tree
// shown here is not dropped for it either: the tree file gets it at the next
// change made here, and at the latest when the program closes.
#include <QString>

#include "shell/child/disk_file_guard.h"

namespace zorvo {

class OutsideVersionKeeper
{
public:
    struct Check {
        bool changedOutside = false; // the file is not the one read or written here
        QString keptAs;              // where that version is kept ("" while it could not be kept)
        bool keptNow = false;        // kept by this very check: the user is to be told
        QString error;               // why it could not be kept aside
    };

    // The file was read or written here (or found missing): what it is now
    // is this program's own.
    void remember(const QString &path);
    // Before a write of `path`: whether another program changed, replaced
    // or created it since it was read or written here. A version seen for
    // the first time is copied aside; one that could not be copied is tried
    // again at the next check. A file removed meanwhile is no other version.
    Check check(const QString &path);

    // The label of the names that versions of other programs are kept under.
    static QString asideLabel() { return QStringLiteral("other"); }
    // Where the tree shown here is when the user hears of the other version:
    // written to the tree file by the same save, or still only shown (the
    // file keeps the other version until the tree changes here or the
    // program closes, and then gets the tree shown here).
    enum class ShownTree { WrittenLater, WrittenNow };
    // What the user is told once such a version was kept aside: where each
    // of the two versions is.
    static QString keptMessage(const QString &path, const QString &keptAs, ShownTree shownTree);

private:
    QString m_path;
    FileStamp m_own;        // the file as last read or written here
    FileStamp m_other;      // another program's version, last seen
    QString m_otherKeptAs;  // where that version was kept
};

} // namespace zorvo
