#include "editor/marks/document_bookmark_keeper.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "editor/marks/project_bookmarks.h"
#include "editor/window/code_editor_window.h"
#include "editor/window/text_marks.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

// The bookmarks the editor shows, by number.
QList<DocumentBookmark> editorBookmarks(CodeEditorWindow *editor)
{
    QList<DocumentBookmark> set;
    for (int n = 0; n < TextMarks::BookmarkCount; ++n) {
        DocumentBookmark b;
        b.number = n;
        if (editor->marks().bookmark(n, &b.line, &b.column))
            set << b;
    }
    return set;
}

} // namespace

bool writeEditorBookmarks(CodeEditorWindow *editor, QString *error)
{
    return DocumentBookmarkKeeper::of(editor)->writeToFile(error);
}

DocumentBookmarkKeeper *DocumentBookmarkKeeper::of(CodeEditorWindow *editor)
{
    if (auto *keeper = editor->findChild<DocumentBookmarkKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return keeper;
    return new DocumentBookmarkKeeper(editor);
}

DocumentBookmarkKeeper::DocumentBookmarkKeeper(CodeEditorWindow *editor)
    : QObject(editor), m_editor(editor), m_delay(new QTimer(this))
{
    setObjectName(QStringLiteral("DocumentBookmarkKeeper"));
    m_delay->setObjectName(QStringLiteral("bookmarkWriteTimer"));
    m_delay->setSingleShot(true);
    m_delay->setInterval(DelayMs);
    connect(m_delay, &QTimer::timeout, this, [this] { writeNow(); });
    // A save may have moved bookmarks with the lines around them: the file
    // on disk and the bookmarks stored beside it are kept in step.
    connect(editor, &CodeEditorWindow::saved, this, &DocumentBookmarkKeeper::noteChange);
    editor->marks().setBookmarkChangeHandler([this] { noteChange(); });
    // Made as the document opens, its bookmarks just placed from the file:
    // what they are now is what the file stands for.
    m_storedFile = projectFileOf(editor->fileName);
    m_asStored = editorBookmarks(editor);
}

bool DocumentBookmarkKeeper::writeToFile(QString *error)
{
    if (!m_editor)
        return true;
    // No empty project files beside documents that never had a bookmark,
    // and no folder made again that has gone away meanwhile.
    const QFileInfo file(projectFileOf(m_editor->fileName));
    if (m_editor->fileName.isEmpty() || !file.absoluteDir().exists())
        return true;
    const QList<DocumentBookmark> now = editorBookmarks(m_editor);
    IniFile ini(file.filePath());
    if (file.filePath() != m_storedFile) {
        // Saved under another name: that name's project file stands for
        // its own bookmarks.
        m_storedFile = file.filePath();
        m_asStored = readDocumentBookmarks(ini);
    }
    // Bookmarks as the file has them (placed where the text had room for
    // them) change nothing in it: its keys, ours and others', stay as read.
    if (now == m_asStored)
        return true;
    writeDocumentBookmarks(ini, now, m_asStored);
    if (!ini.updateFile()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    m_asStored = now;
    return true;
}

void DocumentBookmarkKeeper::noteChange()
{
    // From the first unwritten change: a burst of changes waits no longer.
    if (m_editor && !m_editor->isClosing() && !m_delay->isActive())
        m_delay->start();
}

bool DocumentBookmarkKeeper::hasPendingChange() const
{
    return m_delay->isActive();
}

void DocumentBookmarkKeeper::stop()
{
    m_delay->stop();
}

bool DocumentBookmarkKeeper::writeNow()
{
    m_delay->stop();
    if (!m_editor)
        return true;
    QString error;
    const QString file = projectFileOf(m_editor->fileName);
    if (writeToFile(&error)) {
        m_toldFailure.clear();
        return true;
    }
    // Told once: the next changes and the close try again.
    if (m_toldFailure != file) {
        m_toldFailure = file;
        DialogService::messageDlg(QStringLiteral("The bookmarks could not be written to:\n") + file
                                      + QStringLiteral("\n") + error
                                      + QStringLiteral("\nThey are tried again at the next change and when the "
                                                       "document closes; until then a crash would lose them."),
                                  DlgType::Warning, mbOK, m_editor);
    }
    return false;
}

} // namespace zorvo
