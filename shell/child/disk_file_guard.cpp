/*
 * Detects whether a file differs from what the editor last read or wrote, and turns that into a
 * decision to write, reload or cancel. Two stamps carry the memory: m_stamp is the version the
 * editor knows, m_dealtWith the disk state the user last heard about. A question or notice updates
 * only m_dealtWith, so the file still counts as changed until the editor calls remember() after
 * reading or writing it. The guard itself neither reads nor writes the document; the caller acts
 * on the decision.
 */
#include "shell/child/disk_file_guard.h"

#include "platform/custom_dialog.h"
#include "platform/dialog_service.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>

namespace zorvo {

FileStamp FileStamp::of(const QString &path)
{
    FileStamp s;
    struct stat st {};
    // An empty path and a failed stat both give the default stamp, with exists false. A symbolic
    // link is followed, so the stamp describes its target.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = qint64(st.st_size);
    // Whole seconds and the remainder are joined into one number: 5 s and 250 ns become
    // 5000000250.
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.inode = quint64(st.st_ino);
    s.device = quint64(st.st_dev);
    return s;
}

void DiskFileGuard::remember(const QString &path)
{
    m_path = path;
    m_stamp = FileStamp::of(path);
    // Both stamps start equal, so nothing is pending for the version just read or written.
    m_dealtWith = m_stamp;
}

void DiskFileGuard::forget()
{
    m_path.clear();
    m_stamp = FileStamp();
    m_dealtWith = FileStamp();
}

DiskFileGuard::State DiskFileGuard::state(const QString &path) const
{
    // If the file did not exist when it was remembered, there is no version to compare with, and
    // even the remembered path gives Unknown.
    if (m_path.isEmpty() || path != m_path || !m_stamp.exists)
        return State::Unknown;
    const FileStamp now = FileStamp::of(path);
    if (!now.exists)
        return State::Deleted;
    // All fields are compared, so a file replaced by another of equal size and time still shows as
    // changed through its inode.
    return now == m_stamp ? State::Unchanged : State::Changed;
}

QString DiskFileGuard::changedQuestion(const QString &path)
{
    return path + QStringLiteral("\nhas been changed by another program since it was read here.\n\n"
                                 "Reload: read the file again (the changes in this window are dropped).\n"
                                 "Overwrite: replace the file with the text of this window.\n"
                                 "Cancel: write nothing.");
}

QString DiskFileGuard::reloadedNotice(const QString &path)
{
    return path + QStringLiteral("\nhas been changed by another program; "
                                 "it was read again and this window now shows it as it is on disk.");
}

QString DiskFileGuard::changedOnActivationQuestion(const QString &path)
{
    return path + QStringLiteral("\nhas been changed by another program.\nRead it again?");
}

QString DiskFileGuard::deletedNotice(const QString &path)
{
    return path + QStringLiteral("\nhas been deleted or moved by another program.\n"
                                 "The text stays in this window; saving it writes the file again.");
}

namespace {

int askReloadOverwriteCancel(const QString &path, QWidget *parent)
{
    ShownDialog d;
    d.kind = ShownDialog::Question;
    d.text = DiskFileGuard::changedQuestion(path);
    d.caption = DialogService::captionFor(DlgType::Warning);
    d.type = DlgType::Warning;
    d.buttons = mbRetry | mbYes | mbCancel;
    return runCustomDialog(d, [&] {
        QMessageBox box(QMessageBox::Warning, d.caption, d.text, QMessageBox::NoButton, parent);
        QPushButton *reload = box.addButton(QStringLiteral("Reload"), QMessageBox::AcceptRole);
        QPushButton *overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QMessageBox::Cancel);
        // Cancel is both the default and the escape button, so pressing Enter at once or Escape
        // writes nothing.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == reload)
            return DiskFileGuard::ReloadAnswer;
        if (box.clickedButton() == overwrite)
            return DiskFileGuard::OverwriteAnswer;
        return DiskFileGuard::CancelAnswer;
    });
}

} // namespace

DiskFileGuard::Decision DiskFileGuard::beforeSave(const QString &path, QWidget *parent)
{
    if (state(path) != State::Changed)
        return Decision::Write;
    // Recorded before the dialog opens, so that an activation of the window around the dialog does
    // not raise the same change again. A later save by the user still asks, since m_stamp is
    // untouched.
    m_dealtWith = FileStamp::of(path);
    switch (askReloadOverwriteCancel(path, parent)) {
    case ReloadAnswer:
        return Decision::Reload;
    case OverwriteAnswer:
        return Decision::Write;
    default:
        return Decision::Cancel;
    }
}

DiskFileGuard::Decision DiskFileGuard::beforeStepSave(const QString &path, bool modified, QWidget *parent,
                                                      bool askAgain)
{
    if (state(path) != State::Changed)
        return Decision::Write;
    // If version A was remembered and the user cancelled at version B, a save with askAgain false
    // is cancelled quietly while B is on disk; a version C differs from m_dealtWith and is asked
    // about.
    if (modified && !askAgain && FileStamp::of(path) == m_dealtWith)
        return Decision::Cancel;
    if (modified)
        return beforeSave(path, parent);
    m_dealtWith = FileStamp::of(path);
    DialogService::showMessage(reloadedNotice(path), parent);
    return Decision::Reload;
}

bool DiskFileGuard::wouldAskBeforeSave(const QString &path, bool modified, bool askAgain) const
{
    // Mirrors the conditions in beforeStepSave without changing anything; the two must be altered
    // together.
    return modified && state(path) == State::Changed && (askAgain || FileStamp::of(path) != m_dealtWith);
}

bool DiskFileGuard::reloadOnActivation(const QString &path, bool modified, QWidget *parent)
{
    const State s = state(path);
    if (s == State::Unknown || s == State::Unchanged)
        return false;
    const FileStamp now = FileStamp::of(path);
    if (now == m_dealtWith)
        return false; // already asked about or reported
    // A modified document is asked about at its next save, whatever saves
    // it (the user, or the window as it is left): the change is not taken
    // as dealt with before the user has seen it.
    if (s == State::Changed && modified)
        return false;
    // Set ahead of the message for the same reason as in beforeSave. Answering No leaves the state
    // Changed, so the next save by the user asks before overwriting.
    m_dealtWith = now;
    if (s == State::Deleted) {
        DialogService::messageDlg(deletedNotice(path), DlgType::Warning, mbOK, parent);
        return false;
    }
    return DialogService::messageDlg(changedOnActivationQuestion(path), DlgType::Confirmation, mbYesNo, parent) == mrYes;
}

} // namespace zorvo
