#pragma once
// How pictures enter a rich-text editor window and get their files beside the
// page: Insert Image, a pasted clipboard bitmap, a captured part of the
// screen, a freehand drawing, a formula rendered by mimetex, files dropped
// on the document; and "Edit Item Properties..." (the picture tool), "Edit
// Formula" and "Image Orginal Size" of the context menu.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTextCursor>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QImage;
class QToolButton;

namespace zorvo {

class FormulaEditorDialog;
class PictureToolWindow;
class RichTextEditorWindow;
struct RichPicture;

class RichPictures : public QObject
{
    Q_OBJECT
public:
    explicit RichPictures(RichTextEditorWindow *window);

    // Gives every new rich-text window its picture tools.
    static void install();
    static RichPictures *of(RichTextEditorWindow *window);

    QToolButton *insertImageButton = nullptr;
    QToolButton *captureButton = nullptr;
    QCheckBox *captureOwnCheck = nullptr;
    QToolButton *freehandButton = nullptr;
    QToolButton *formulaButton = nullptr;
    QToolButton *photoButton = nullptr;
    QAction *editFormulaAction = nullptr;
    QAction *originalSizeAction = nullptr;

    // The picture at the caret (the character after it, else before it),
    // selected in `selection`; null when there is none.
    std::shared_ptr<const RichPicture> pictureAtCaret(QTextCursor *selection = nullptr) const;

    // Insert Image with the file dialog, or of a file.
    void insertImageDialog();
    bool insertImage(const QString &file);
    // A clipboard bitmap as a picture file beside the page; false when empty.
    bool pasteBitmap(const QImage &bitmap);
    // Inserts a captured picture (screen capture); false when empty.
    bool insertCapture(const QImage &capture);
    // The capture button: minimises a window and lets the user mark a rectangle.
    void captureScreen();
    // The picture tool on a blank drawing beside the page; on OK the drawing
    // goes in at the caret, otherwise its file goes again.
    void insertFreehand();
    // The picture tool on the picture at the caret; false when nothing changed.
    bool editPictureItem(bool freehand);
    // The formula editor; with `tex` and `pictureName` for a formula edited again.
    bool editFormula(const QString &tex, const QString &pictureName);
    // "Edit Formula" on a formula picture at the caret.
    void editFormulaAtCaret();
    void imageOriginalSize();
    // Files dropped on the document; true when they were all taken here.
    bool dropFiles(const QStringList &files);
    // The photo button: the Image Manager.
    void grabPhoto();

    // Test hooks: the Insert Image file ("" cancels), the picture tool's and
    // the formula editor's modal loops.
    static std::function<QString(RichTextEditorWindow *)> &askImageFile();
    static std::function<int(PictureToolWindow *)> &execPictureTool();
    static std::function<int(FormulaEditorDialog *)> &execFormulaEditor();
    // The screen of a capture (tests give a picture; empty: the real screen).
    static std::function<QImage()> &grabScreen();

    // Whether this session can read the screen (no under Wayland).
    static bool screenCaptureAvailable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString pageFolder() const;
    void insertPicture(const std::shared_ptr<RichPicture> &picture, QTextCursor cursor);
    void replacePicture(QTextCursor selection, const std::shared_ptr<RichPicture> &picture);
    // The picture the tool left in `absolute`, named `relative` at its own
    // size; false, having said why, when the file cannot be read.
    bool readToolResult(const QString &absolute, const QString &relative, RichPicture &picture);
    void updateMenu();

    RichTextEditorWindow *m_window;
};

} // namespace zorvo
