#pragma once
// The file behind one open document: its path, its text format (or none,
// for a document kept as bytes), its backup name, why it cannot be written,
// and what the disk held when it was last read or written here. It opens,
// saves and reloads the file and answers the questions a window has about
// it (at activation, before a save, at close); the window only gives and
// takes the content.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/text_document.h"
#include "shell/child/disk_file_guard.h"

class QObject;
class QWidget;

namespace zorvo {

class DocumentFile;

// The window a document is shown in, as its owner sees it: the owner holds
// the document's path and tells the window each new one.
class DocumentWindow
{
public:
    virtual ~DocumentWindow() = default;
    // The owner of the window's document, if it has one.
    virtual DocumentFile *documentFile() = 0;
    // The document now stands for `path`: opened, or with `moved` saved
    // under another name (the window shows the new name and extension).
    virtual void documentPathChanged(const QString &path, bool moved) = 0;
};

// Whether two names are the same document: exact absolute paths (case
// kept); an empty name is no document.
bool sameDocumentPath(const QString &a, const QString &b);

class DocumentFile
{
public:
    // Why a save happens, as its caller knows it: the user asked for it
    // (Save or Ctrl+S, Save As, the close of the window), it is a step of
    // another command (compile, tree refresh), the file is made as its
    // window opens (a new page), or the program makes it by itself (the
    // window is left, the save timer). A save the program makes by itself
    // asks nothing it already asked about the same change and changes no
    // encoding; whatever the occasion, only one the user asked for tells
    // again a failure or refusal of a file the user was already told. A
    // failure met as the window opens is told once the window stands in
    // front (tellWhenInFront).
    enum class Occasion { Save, SaveAs, Close, Step, Open, Leave, Timer };
    static bool byItself(Occasion occasion) { return occasion == Occasion::Leave || occasion == Occasion::Timer; }
    static bool askedByUser(Occasion occasion)
    {
        return occasion == Occasion::Save || occasion == Occasion::SaveAs || occasion == Occasion::Close;
    }
    enum class Outcome {
        Saved,          // written
        NothingToWrite, // unmodified, the file already holds it, or a document that is never written
        Reloaded,       // the file changed on disk; the user chose to read it again
        Cancelled,      // the user said no: nothing written, still modified
        Failed,         // the write failed (the user was told why): nothing changed
    };

    // `window` is the parent of every question and message.
    explicit DocumentFile(QWidget *window = nullptr);
    ~DocumentFile();
    DocumentFile(const DocumentFile &) = delete;
    DocumentFile &operator=(const DocumentFile &) = delete;

    // The file's path, held here: a window's fileName follows it.
    QString path() const { return m_path; }
    // The name of the file's previous version ("led.c" gives "led.c.bak");
    // `extension` as the hex editor's settings give it, ".bak" when empty.
    void setBackupExtension(const QString &extension) { m_backupExtension = extension; }
    QString backupPath() const;
    QString backupPathOf(const QString &path) const;

    const TextFileFormat &format() const { return m_format; }

    // Why the file cannot be written, in words for the user; empty when it
    // can. Its bytes cannot come back the same from the editor (invalid
    // UTF-16, or what the editor reported through setUnwritable), the file
    // system refuses the write, or the file is marked read-only.
    QString readOnlyReason() const;
    // Only the last: why the file system would refuse a write.
    static QString writeRefusalOf(const QString &path);
    // The editor cannot give back the bytes it was given: the document
    // shows read-only, for this reason.
    void setUnwritable(const QString &reason) { m_unwritable = reason; }

    // ---- opening ----
    // Reads `path` as text for an editor: the format is kept for the save.
    // A missing file opens empty. A file that cannot be read is told to the
    // user ("Cannot read <path>: <reason>"), false; nothing is then watched.
    // `declaredEncodingOf`: the encoding the file's bytes name (an XML
    // declaration), read in when the whole file reads in it.
    bool openText(const QString &path, QByteArray &utf8,
                  const std::function<QByteArray(QByteArrayView bytes)> &declaredEncodingOf = {});
    // The same, handed over in pieces (readDocumentTextInPieces).
    bool openTextInPieces(const QString &path, const std::function<void(qsizetype)> &reserve,
                          const std::function<void(const char *, qsizetype)> &take);
    // The window read the file itself (a document kept as bytes, read
    // where it lies): the file is watched from now on.
    void openedAsBytes(const QString &path);
    // The window then read the file as text in `format`: a save of its text
    // writes it back so (the reason to keep it read-only is the window's).
    void readAsText(const TextFileFormat &format);
    // A document with no readable file behind it (nothing is written over).
    void openNothing(const QString &path);
    // Shows "<path> is opened read-only: <reason>" when there is a reason,
    // once the window stands in front (tellWhenInFront).
    void tellReadOnly();
    // Shows `text`, a message about this document, once the window stands
    // in front: the window its area shows, its tab selected, with what the switch
    // to it changed painted, so that the message is not seen over an empty
    // tab strip or over another document. A window opened behind another
    // tells it when it next comes to the front. Messages wait in the order
    // given; without a window there is nothing to wait for.
    void tellWhenInFront(const QString &text);

    // ---- saving ----
    // A text that names its own encoding (an XML declaration): `toUtf8`
    // makes it name UTF-8 (false when it names no encoding, or UTF-8).
    // When the user converts the file to UTF-8, the text so changed is
    // written, the question says so beforehand, and `renamed` is set.
    struct EncodingLabel {
        std::function<bool(QByteArray &utf8)> toUtf8;
        bool renamed = false;
    };
    // What a save asks of the window: whether its document is modified,
    // and its content, either as text or written by the window itself.
    struct Content {
        bool modified = true;
        // The text (UTF-8), written in the file's encoding; it stays valid
        // until the save returns.
        std::function<QByteArrayView()> text;
        EncodingLabel *label = nullptr;
        // Why this content may not be written anywhere (a text shown other
        // than the file holds it), told as any refusal is; empty when it may.
        QString refusal;
        // For a document the window writes in its own form (one file or
        // several: a page with its style sheet, logo and script file):
        // writes `name`, keeping the file's previous version as `backup`;
        // false with the reason in `error`.
        std::function<bool(const QString &name, const QString &backup, QString *error)> write;
        // The file already holds this content (read back as it would be
        // written): nothing is asked or written, the file counts as written
        // (NothingToWrite).
        bool onDisk = false;
        // A failure in the window's own words (naming the file and the
        // reason); "ERROR: cannot save <name>" and the reason otherwise.
        std::function<QString(const QString &name, const QString &reason)> failureText;
    };
    // The whole save of `name`: the file on disk is checked (see checkDisk),
    // a file that may not be written is refused (see refusalOf), the content
    // is written with the backup, the disk state noted; a failure or a
    // refusal is told (once, for a save the program makes by itself).
    // Nothing to write for an unmodified document whose file is refused; a
    // content with neither text nor writer only has the disk checked.
    Outcome save(const QString &name, Occasion occasion, const Content &content);
    // The text now names another encoding (its XML declaration was edited):
    // the file is written in it from now on. False, and nothing changed, for
    // a name the program cannot write or a file whose encoding is not known.
    bool setEncoding(QByteArrayView name);
    // The document now stands for another file (Save As): that file is
    // watched and written from now on, and its window shows its name.
    void moveTo(const QString &path);

    // ---- questions ----
    // When the window is activated: true when the user wants the changed
    // file read again (only for an unmodified document).
    bool reloadOnActivation(bool modified);
    // Runs `check` (the window's call of reloadOnActivation and its reload)
    // once the activation is over: the window is then the current one of
    // its area, its tab selected, and what the switch changed is painted,
    // so that the question stands in front of the document it is about.
    // One check waits at most per document; it is dropped when the window
    // is no longer the current one of its area by then (closed, or left
    // again). Whether the document is modified is read by `check` then.
    void checkAfterActivation(std::function<void()> check);
    // The save a window makes by itself as it is left (`save` runs it).
    // When that save would ask about the file (another program changed it,
    // and the user was not asked about this change yet), it waits until the
    // switch to the other window is over, so that the question comes over a
    // settled picture instead of a half-switched one; otherwise it runs at
    // once. At most one such save waits; it goes with the window. With
    // `asksAgain` the save asks about every change it meets, answered or not.
    void saveWhenLeft(bool modified, std::function<void()> save, bool asksAgain = false);
    // ---- closing ----
    // What the window's close does with a modified document: saved without
    // asking (no question), or after the window's own question ("Save the
    // changes?"), Yes saving, No closing without a write and, with Cancel
    // offered, Cancel keeping the window and its changes.
    struct CloseQuestion {
        QString text;
        bool withCancel = true;
        // A failure in the window's own words, as its saves tell it (see
        // Content::failureText); saveFailureText when not given.
        std::function<QString(const QString &name, const QString &reason)> failureText;
    };
    // The save run at close: what it gives back, with, for a failure, the
    // text naming the file and the reason ("ERROR: cannot save ..."); a
    // failure the save tells through this file comes here instead.
    using CloseSave = std::function<Outcome(QString &failure)>;
    // Whether the window may close now. Nothing is asked for an unmodified
    // document. Over a file known to be refused, a window's own question is
    // not asked: the close anyway question comes alone. Whenever the save does not write (Cancelled or Failed: a
    // refusal, a failure, a question about the file or its encoding answered
    // Cancel) the user is asked once whether to close anyway, with the
    // failure given or told, else notSavedText ("... Close it anyway and
    // lose the changes ?"): Yes closes, No keeps the window and its changes.
    bool mayClose(bool modified, const CloseQuestion &question, const CloseSave &save);
    // "<name> is opened read-only: <reason>", as tellReadOnly says it.
    static QString readOnlyText(const QString &name, const QString &reason);
    // "ERROR: cannot save <name>" and the reason, as a failed save is told.
    static QString saveFailureText(const QString &name, const QString &reason);
    // "The changes to <name> are not saved.": the close question's words
    // for a save the user stopped.
    static QString notSavedText(const QString &name);

    // Another program deleted the document's file since it was read or
    // written here (a Save writes it again, even unmodified).
    bool deletedOnDisk() const { return diskState() == DiskFileGuard::State::Deleted; }
    // A file kept beside `document` (a node tree beside its workbench
    // document): what keeps it from being written while that document
    // closes is told in the document's close question, with its own.
    void setBeside(DocumentFile *document) { m_beside = document; }

private:
    // What became of the document's file since it was read or written here.
    DiskFileGuard::State diskState() const { return m_guard.state(path()); }
    // Before any write of `name`: when it is this document's file and
    // another program changed it since it was read or written here, the
    // user is asked (Reload, Overwrite, Cancel); an unmodified document is
    // read again instead. Saved means: go on and write.
    Outcome checkDisk(const QString &name, bool modified, Occasion occasion);
    // The first two steps of save: Saved means go on and write; a refusal
    // is not told but given in `refusal`, Failed.
    Outcome mayWrite(const QString &name, bool modified, Occasion occasion, QString *refusal);
    // After `name` was written (or found to hold what would be written).
    void noteWritten(const QString &name);
    // Tells a failure of `name` (`text` names the file and the reason); a
    // save the program makes by itself does not tell the same failure of a
    // file twice. Failed.
    Outcome tellFailure(const QString &name, const QString &text, Occasion occasion);
    // Why `name` may not be written: the document's own file as
    // readOnlyReason says, another as writeRefusalOf says; empty when it may.
    QString refusalOf(const QString &name) const;
    // Tells why a save of `name` failed ("ERROR: cannot save <name>" and the
    // reason); a save the program makes by itself does not tell the same
    // failure twice. Failed.
    Outcome tellSaveFailure(const QString &name, const QString &reason, Occasion occasion);
    // The window whose document this is (not one beside it, as a node tree).
    DocumentWindow *documentWindow() const;
    void setPath(const QString &path);
    void opened(const QString &path);
    // The write of a text: in the file's encoding or, with the user's word,
    // in UTF-8; a failure told with `tell`.
    Outcome writeText(const QString &name, const char *utf8, qsizetype size, Occasion occasion, EncodingLabel *label,
                      const std::function<Outcome(const QString &reason)> &tell);
    // Removes what saves of this file that never finished left beside it.
    void lookForAbandonedTemporaries();

    QWidget *m_window = nullptr;
    QString m_path;
    QString m_backupExtension;
    TextFileFormat m_format;
    QString m_unwritable;
    // The failure last shown for each file, until a save of it succeeds.
    QHash<QString, QString> m_failuresShown;
    DiskFileGuard m_guard;
    // Whether the window is the one its area shows (the current one); a
    // window made for an area but not in it yet is not.
    bool windowInFront() const;
    // Asks for settle() once the switch of windows going on is over.
    void settleAfterSwitch();
    // Runs what waited for the switch: the save made as the window was left,
    // then, when the window is in front, its messages and its check.
    void settle();

    // Asks whether to close without the changes, after `failure` (the file
    // and the reason the save did not write): true for Yes.
    bool closeAnyway(QString failure);

    // Receives the event posted for settle(); made at the first one.
    std::unique_ptr<QObject> m_switchReceiver;
    bool m_settlePosted = false;
    std::function<void()> m_activationCheck; // the check waiting, if any
    std::function<void()> m_leftSave;        // the save waiting, if any
    QStringList m_messagesWaiting;
    // While the close runs its save: a failure told meanwhile is kept for
    // the close question instead of being shown.
    bool m_closing = false;
    QString m_closeFailure;
    DocumentFile *m_beside = nullptr; // the document this file is kept beside
};

} // namespace zorvo
