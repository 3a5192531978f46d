#pragma once
// What an editor knows of its file on disk, so that a file another program
// changed, replaced or deleted is never written over without the user's word.
// An editor remembers the file's stamp each time it reads or writes it, and
// asks the guard before every write and when its window is activated.
#include <QString>
#include <QtGlobal>

class QWidget;

// A file's size, modification time, inode and device: when any of them
// differs the file is not the one the editor read or wrote.
namespace zorvo {

struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    static FileStamp of(const QString &path);
    bool operator==(const FileStamp &other) const = default;
};

class DiskFileGuard
{
public:
    enum class State { Unknown, Unchanged, Changed, Deleted };
    enum class Decision { Write, Reload, Cancel };

    // Answers of the changed-file question (for tests and the dialog service).
    static constexpr int ReloadAnswer = 4;    // mrRetry
    static constexpr int OverwriteAnswer = 6; // mrYes
    static constexpr int CancelAnswer = 2;    // mrCancel

    // After the editor read or wrote `path`.
    void remember(const QString &path);
    // No file behind the document (new, untitled, closed).
    void forget();
    QString path() const { return m_path; }

    // Unknown for a path other than the remembered one.
    State state(const QString &path) const;

    // Before a save the user asked for: a file changed on disk since it was
    // read or written here is reloaded, overwritten or left alone as the
    // user answers. A deleted file is written again without asking.
    Decision beforeSave(const QString &path, QWidget *parent);

    // Before a save that is only a step of another command (compile, run,
    // autosave): an unmodified document never replaces a newer file; Reload
    // is returned and the user is told that the window now shows the file
    // from disk. A modified one is asked about as in beforeSave. With
    // `askAgain` false (a save the window makes by itself, as when it is
    // left) a modified document whose file the user was already asked about
    // in this very state is not asked about again: it is left unwritten and
    // stays modified.
    Decision beforeStepSave(const QString &path, bool modified, QWidget *parent, bool askAgain = true);
    // Whether beforeStepSave would ask the user now.
    bool wouldAskBeforeSave(const QString &path, bool modified, bool askAgain = false) const;

    // When the window is activated: true when the document is unmodified,
    // its file changed on disk and the user wants it read again. A deleted
    // file is reported. Each change is asked about or reported once.
    bool reloadOnActivation(const QString &path, bool modified, QWidget *parent);

    // The texts, for tests.
    static QString changedQuestion(const QString &path);
    static QString reloadedNotice(const QString &path);
    static QString changedOnActivationQuestion(const QString &path);
    static QString deletedNotice(const QString &path);

private:
    QString m_path;
    FileStamp m_stamp;
    FileStamp m_dealtWith; // the disk state last asked about or reported
};

} // namespace zorvo
