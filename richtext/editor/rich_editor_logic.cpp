/*
 * Holds decisions of the rich-text editor window as plain functions: the window passes in its
 * state and gets back a command set, a file name or a step count. Only appendWordToList touches
 * the disk; it reads the chosen list, adds the word in memory and replaces the file as a whole.
 */
#include "richtext/editor/rich_editor_logic.h"

#include "platform/atomic_file.h"
#include "richtext/spelling/word_list_file.h"

#include <QFile>
#include <QFileInfo>

namespace zorvo {

CommandSet richEditorCommandSet(const RichEditorCommandState &state)
{
    // These codes are the starting set. Printing and anchors are added when their tools exist, and
    // the rest is taken away by state.
    CommandSet s = makeCommandSet({1, 2, 4, 6, 7, 12, 13, 14, 18, 19, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 91, 92,
                                    101, 102, 103});
    if (state.canPrint) {
        s.set(ccPrint);
        s.set(ccPrintPreview);
    }
    if (state.hasAnchors)
        s.set(ccAnchorBookmark);
    // The window also passes modified as true when its writable file was deleted on disk, so Save
    // stays available for an unchanged document.
    if (!state.modified)
        s.reset(ccSave);
    if (!state.canUndo)
        s.reset(ccUndo);
    if (!state.canRedo)
        s.reset(ccRedo);
    if (!state.hasSelection) {
        s.reset(ccCut);
        s.reset(ccCopy);
        s.reset(ccDelete);
    }
    // "Paste As ..." offers the forms of what Paste would insert.
    if (!state.canPaste) {
        s.reset(ccPaste);
        s.reset(ccPasteAs);
    }
    return s;
}

QString richWordListFile(const QString &folder, const QString &programBaseName)
{
    // "/data" and "app" give "/data/app_WordList.cfg"; an empty folder leaves a bare relative
    // name, not one at the root.
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + programBaseName + QStringLiteral("_WordList.cfg");
}

QString richCodeListFile(const QString &folder, const QString &programBaseName)
{
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + programBaseName + QStringLiteral("_CodeList.cfg");
}

QString appendWordToList(const QString &word, int textStyle, const QString &wordListFile,
                         const QString &codeListFile, QString *error)
{
    // Style 11 still goes to the word list, 12 is the first that goes to the code list.
    const QString file = textStyle > 11 ? codeListFile : wordListFile;
    // These cases return empty without setting the error, so the caller shows no message.
    if (word.isEmpty() || file.isEmpty() || !QFileInfo::exists(file))
        return {};
    // The list is written again as a whole: a word added on a full disk
    // never leaves the list cut short.
    QFile f(file);
    // The size is tested before opening, so an oversized list is never loaded into memory.
    if (f.size() > MaxWordListBytes || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write ") + file + QStringLiteral(": ")
                     + (f.size() > MaxWordListBytes ? QStringLiteral("the word list is too large") : f.errorString());
        return {};
    }
    QByteArray bytes = f.readAll();
    f.close();
    // The word goes on a line of its own, also after a last line without its line end.
    if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
        bytes += '\n';
    // A list holding "a\nb" becomes "a\nb\nc\n" when "c" is added.
    bytes += word.toUtf8() + '\n';
    QString reason;
    if (!writeFileAtomically(file, bytes, &reason)) {
        if (error)
            *error = QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + reason;
        return {};
    }
    // The caller compares this path with its code list file to choose which list in memory gets
    // the word.
    return file;
}

int richWheelLines(int clientHeight, int scrollStep)
{
    if (scrollStep <= 0)
        return 1;
    // A height of 600 with step 20 gives 600 / 80 = 7; a height of 50 gives 0, raised to 1 so the
    // wheel still moves.
    return qMax(1, clientHeight / (4 * scrollStep));
}

} // namespace zorvo
