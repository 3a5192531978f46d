#pragma once
// A document outside any project keeps its own bookmarks in its own project
// file ("notes_txt.jpr"), which the close of its window writes. A crash, a
// kill or a power cut would take every bookmark set since the document was
// opened, so they are also written a couple of seconds after a change (and
// after each save of the text, which may have moved them), through the
// checked write routine, and only when the file would change. A write that
// fails leaves the old file, is told once, and is tried again at the next
// change and at the close.
#include <QObject>
#include <QList>
#include <QPointer>
#include <QString>

#include "editor/marks/project_bookmarks.h"

class QTimer;

namespace zorvo {

class CodeEditorWindow;

class DocumentBookmarkKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 2000; // after the first unwritten change

    // The keeper of the editor's bookmarks, made on first use.
    static DocumentBookmarkKeeper *of(CodeEditorWindow *editor);

    // A bookmark changed: written once the delay has passed.
    void noteChange();
    bool hasPendingChange() const;
    // Writes the bookmarks when the project file would change; false when it
    // could not be written (told once until a write succeeds again).
    bool writeNow();
    // The close writes the bookmarks itself: nothing is left to do.
    void stop();
    // Writes the bookmarks that differ from what the project file stands
    // for, leaving every other key as it is; the file is not touched when
    // none differs. False, with the reason, when it could not be written.
    bool writeToFile(QString *error = nullptr);

private:
    explicit DocumentBookmarkKeeper(CodeEditorWindow *editor);

    QPointer<CodeEditorWindow> m_editor;
    QTimer *m_delay;
    QString m_toldFailure; // the file whose failure the user was told of
    QString m_storedFile;  // the project file the bookmarks were read from or written to
    QList<DocumentBookmark> m_asStored; // the bookmarks that file stands for
};

// Writes a single document's bookmarks to [Bookmarks] of its project file
// where they changed (no file is made for a document that never had a
// bookmark, and none in a folder that has gone); see writeToFile.
bool writeEditorBookmarks(CodeEditorWindow *editor, QString *error = nullptr);

} // namespace zorvo
