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

bool writeEditorBookmarks(CodeEditorWindow *editor, QString *error)
{
    QList<DocumentBookmark> set;
    for (int n = 0; n < TextMarks::BookmarkCount; ++n) {
        DocumentBookmark b;
        b.number = n;
        if (editor->marks().bookmark(n, &b.line, &b.column))
            set << b;
    }
    // No empty project files beside documents that never had a bookmark,
    // and no folder made again that has gone away meanwhile.
    const QFileInfo file(projectFileOf(editor->fileName));
    if (editor->fileName.isEmpty() || !file.absoluteDir().exists())
        return true;
    IniFile ini(file.filePath());
    if (set.isEmpty() && !ini.sectionExists(kBookmarksSection))
        return true;
    const QString before = ini.toText();
    writeDocumentBookmarks(ini, set);
    if (ini.toText() == before)
        return true;
    if (!ini.updateFile()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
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
    if (writeEditorBookmarks(m_editor, &error)) {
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
