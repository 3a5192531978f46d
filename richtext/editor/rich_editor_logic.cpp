#include "richtext/editor/rich_editor_logic.h"

#include <QFile>
#include <QFileInfo>

TCommandSet richEditorCommandSet(const RichEditorCommandState &state)
{
    TCommandSet s = makeCommandSet({1, 2, 4, 6, 7, 12, 13, 14, 18, 19, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 91, 92,
                                    101, 102, 103});
    if (state.canPrint) {
        s.set(ccPrint);
        s.set(ccPrintPreview);
    }
    if (state.hasAnchors)
        s.set(ccAnchorBookmark);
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
    if (!state.canPaste)
        s.reset(ccPaste);
    return s;
}

QString richWordListFile(const QString &folder, const QString &programBaseName)
{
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
    const QString file = textStyle > 11 ? codeListFile : wordListFile;
    if (word.isEmpty() || file.isEmpty() || !QFileInfo::exists(file))
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) {
        if (error)
            *error = QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + f.errorString();
        return {};
    }
    // The word goes on a line of its own, also after a last line without its line end.
    QByteArray add;
    if (f.size() > 0) {
        f.seek(f.size() - 1);
        char last = 0;
        f.getChar(&last);
        if (last != '\n' && last != '\r')
            add += '\n';
    }
    add += word.toUtf8() + '\n';
    f.seek(f.size());
    if (f.write(add) != add.size()) {
        if (error)
            *error = QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + f.errorString();
        return {};
    }
    return file;
}

int richWheelLines(int clientHeight, int scrollStep)
{
    if (scrollStep <= 0)
        return 1;
    return qMax(1, clientHeight / (4 * scrollStep));
}
