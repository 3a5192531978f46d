#pragma once
// Links and anchors in a rich-text editor window: following a Ctrl+clicked
// link, addresses dropped or pasted as links, "Edit Link" for a link,
// "Edit/Insert Anchor ...", the anchors window ("Show Anchors") and links to
// anchors. One per window, made by install()'s creation hook.
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QDialog;
class QMimeData;
namespace zorvo {

class AnchorsWindow;
class CheckpointDialog;
class EditLinkDialog;
class RichTextEditorWindow;

class LinkTools : public QObject
{
    Q_OBJECT
public:
    explicit LinkTools(RichTextEditorWindow *window);

    static void install();
    static LinkTools *of(RichTextEditorWindow *window);
    // Scrolls the window's document to the checkpoint `name`; false when there is none.
    static bool scrollToCheckpoint(RichTextEditorWindow *window, const QString &name);

    // Tests answer the dialogs here instead of showing them modally: the
    // runner returns the dialog's result.
    static std::function<int(QDialog *)> &dialogRunner();

    void followLink(const QString &tag);
    bool editLink();
    void editCheckpoint();
    void showAnchors();
    void insertAnchorLink(const QString &name);
    // An address in `source` (URL format) inserted as a link; false when none.
    bool insertUrl(const QMimeData *source);

    AnchorsWindow *anchorsWindow() const;
    EditLinkDialog *editLinkDialog() const;
    CheckpointDialog *checkpointDialog() const;

    QAction *editAnchorAction = nullptr;  // "Edit/Insert Anchor ..."
    QAction *showAnchorsAction = nullptr; // "Show Anchors"

private:
    int run(QDialog *dialog);

    RichTextEditorWindow *m_window;
    QPointer<AnchorsWindow> m_anchors;
    QPointer<EditLinkDialog> m_editLink;
    QPointer<CheckpointDialog> m_checkpoint;
};

} // namespace zorvo
