/*
 * Puts pictures, drawings, screen captures and formulas into the page open in an editor window.
 * One object hangs on the window as its child, adds buttons and menu entries, and watches the
 * document view for dropped files. A new picture is written to a file beside the page first, or
 * read from its own file, and then insertPicture places it in the text. To change a picture,
 * pictureAtCaret finds it and returns a copy, a dialog or size change alters that copy, and
 * replacePicture swaps it in. Read-only documents are refused before a dialog opens.
 */
#include "richtext/picture/rich_pictures.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTextBlock>
#include <QTextFormat>
#include <QTextDocument>
#include <QToolButton>

#include "platform/picture_reader.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/formula/formula_editor_dialog.h"
#include "richtext/formula/formula_renderer.h"
#include "richtext/model/rich_document.h"
#include "richtext/picture/image_file_naming.h"
#include "richtext/picture/picture_file.h"
#include "richtext/picture/picture_tool_window.h"
#include "richtext/picture/screen_capture_overlay.h"
#include "shell/data/shared_services.h"
#include "shell/opening/tool_registry.h"

namespace zorvo {

namespace {

// Pictures dropped or inserted are refused beyond this size.
constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;

// Encodes in memory, so the same bytes can go both to the file and into the document. A null image
// saves nothing and gives an empty array.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes a picture file unless one of that name exists (the existing file
// stays). On failure `error` gets the file and the system's reason.
bool writeNewPictureFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // True here means that a file of that name is present, not that it holds these bytes.
    // editPictureItem relies on this: a picture already on disk is left as it is, and a missing
    // one is written again from the document's data.
    if (QFileInfo::exists(path))
        return true;
    QString reason;
    if (writeFileAtomically(path, bytes, &reason))
        return true;
    if (error)
        *error = QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + reason;
    return false;
}

// The message for a picture file that got no name or could not be written.
QString pictureWriteError(const QString &path, const QString &error)
{
    // The error is empty when the caller's test for an empty name stopped it before
    // writeNewPictureFile ran, so a message has to be made from the path alone.
    return error.isEmpty() ? QStringLiteral("Cannot write ") + path : error;
}

// A picture file's bytes and kind; false when it holds no readable picture.
bool readPictureFile(const QString &path, QByteArray &bytes, QByteArray &format, QImage &image)
{
    QFile f(path);
    // The size is checked before readAll, so an oversized file is never loaded into memory. A file
    // of exactly 64 MiB still passes.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxPictureFileBytes)
        return false;
    bytes = f.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PictureReader reader(&buffer);
    // Lower case matters, because insertImage compares the format with "gif" and "jpeg" exactly.
    format = reader.format().toLower();
    // The dimensions are asked for before decoding, since a small compressed file can unpack to a
    // huge image. The limit is 100 million pixels: 10000 x 10000 passes, 10001 x 10000 does not.
    // The product is formed in 64 bits because two large int sides could overflow. If the reader
    // gives no valid size, the test is skipped and read() decides.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 100LL * 1000 * 1000)
        return false;
    image = reader.read();
    return !image.isNull();
}

// readPictureFile, naming the file in a message when it cannot be read.
bool readPictureOrSay(const QString &path, QByteArray &bytes, QByteArray &format, QImage &image, QWidget *parent)
{
    if (readPictureFile(path, bytes, format, image))
        return true;
    DialogService::showMessage(QStringLiteral("Cannot read picture from file ") + path, parent);
    return false;
}

QString &lastImageFolder()
{
    static QString folder;
    return folder;
}

} // namespace

// Returns a reference to a function kept for the whole run, so a caller can assign another one and
// have insertImageDialog use it instead of the file dialog. The default starts in the page's
// folder. An empty result means that nothing was chosen.
std::function<QString(RichTextEditorWindow *)> &RichPictures::askImageFile()
{
    static std::function<QString(RichTextEditorWindow *)> ask = [](RichTextEditorWindow *w) {
        return QFileDialog::getOpenFileName(
            w, QStringLiteral("Inserting Image"), QFileInfo(w->fileName).absolutePath(),
            QStringLiteral("Pictures (*.gif *.png *.jpg *.jpeg *.jpe *.bmp *.ico);;All files (*)"));
    };
    return ask;
}

// Replaceable in the same way as askImageFile. insertFreehand and editPictureItem both run the
// tool through it and treat a result other than QDialog::Accepted as giving up.
std::function<int(PictureToolWindow *)> &RichPictures::execPictureTool()
{
    static std::function<int(PictureToolWindow *)> exec = [](PictureToolWindow *t) { return t->exec(); };
    return exec;
}

// The replaceable step that runs the formula dialog for editFormula, which goes on only when the
// result is QDialog::Accepted.
std::function<int(FormulaEditorDialog *)> &RichPictures::execFormulaEditor()
{
    static std::function<int(FormulaEditorDialog *)> exec = [](FormulaEditorDialog *d) { return d->exec(); };
    return exec;
}

// Empty unless somebody assigns it. captureScreen tests for that and then grabs the primary screen
// itself.
std::function<QImage()> &RichPictures::grabScreen()
{
    static std::function<QImage()> grab;
    return grab;
}

// Both tests are needed: a program running through XWayland reports "xcb" as its platform name
// although the session is a Wayland one, and only the environment variable tells.
bool RichPictures::screenCaptureAvailable()
{
    // A Wayland session lets no program read the screen.
    return QGuiApplication::platformName() != QLatin1String("wayland")
           && qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland");
}

// Connects this class to the editor windows. onCreated gains one more entry with each call, while
// the other two hooks are simply overwritten, so it is meant to run once.
void RichPictures::install()
{
    RichTextEditorWindow::Hooks &h = RichTextEditorWindow::hooks();
    // The pointer is not kept, because the constructor makes the window the parent, which deletes
    // the object with itself and lets of() find it again.
    h.onCreated.push_back([](RichTextEditorWindow *w) { new RichPictures(w); });
    h.editPicture = [](RichTextEditorWindow *w) {
        if (RichPictures *p = of(w))
            p->editPictureItem(false);
    };
    // False tells the caller that no picture was inserted: the window has no RichPictures, the
    // clipboard holds no image, the document is read-only or the file could not be written.
    h.pastePicture = [](RichTextEditorWindow *w) {
        RichPictures *p = of(w);
        return p && p->pasteBitmap(QApplication::clipboard()->image());
    };
}

// Looks the object up among the window's direct children, so no separate table of windows has to
// be kept in step. A null window gives null.
RichPictures *RichPictures::of(RichTextEditorWindow *window)
{
    return window ? window->findChild<RichPictures *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Builds the buttons and menu entries and wires them up. It uses the window's style layout,
// context menu, document view and Insert File button at once, so these must exist before the
// object is made.
RichPictures::RichPictures(RichTextEditorWindow *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("pictures"));
    auto button = [window](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        // Beside Insert File, before the stretch of the panel.
        FlowLayout *layout = window->paraStyleLayout;
        layout->insertWidget(layout->indexOf(window->insertFileButton) + 1, b);
        return b;
    };
    // In reverse: each goes right after Insert File.
    photoButton = button("sb_grab_photo", QStringLiteral("Photo"), QStringLiteral("Capture Part of Screen"));
    // Every insertion takes the slot right after Insert File and pushes the earlier ones along.
    // The finished order is Insert File, Image, Capture, Capture Self, Freehand, Formula, Photo.
    formulaButton = button("sb_insert_formula", QStringLiteral("Formula"), QStringLiteral("Insert Formula"));
    freehandButton = button("sb_freehand", QStringLiteral("Freehand"), QStringLiteral("Insert Freehand Drawing"));
    captureOwnCheck = new QCheckBox(QStringLiteral("Capture Self"));
    captureOwnCheck->setObjectName(QStringLiteral("cb_capture_own"));
    window->paraStyleLayout->insertWidget(window->paraStyleLayout->indexOf(window->insertFileButton) + 1,
                                          captureOwnCheck);
    captureButton = button("sb_capture", QStringLiteral("Capture"), QStringLiteral("Capture Part of Screen"));
    insertImageButton = button("sb_insert_image", QStringLiteral("Image"), QStringLiteral("Insert Image"));
    // The controls stay visible but disabled, with a hint that gives the reason. captureScreen
    // makes the same test again, since it can be called without the button.
    if (!screenCaptureAvailable()) {
        for (QWidget *w : {static_cast<QWidget *>(captureButton), static_cast<QWidget *>(captureOwnCheck)}) {
            w->setEnabled(false);
            w->setToolTip(QStringLiteral("Screen capture is not available in a Wayland session"));
        }
    }
    // Gives the view the same route into the document that the pastePicture hook uses for the
    // clipboard, including the new PNG file beside the page.
    window->documentView->pictureInserter = [this](const QImage &picture) { return pasteBitmap(picture); };
    connect(insertImageButton, &QToolButton::clicked, this, &RichPictures::insertImageDialog);
    connect(captureButton, &QToolButton::clicked, this, &RichPictures::captureScreen);
    connect(freehandButton, &QToolButton::clicked, this, &RichPictures::insertFreehand);
    // Two empty strings ask for a new formula: the editor's text is not replaced, and the picture
    // gets a fresh file name.
    connect(formulaButton, &QToolButton::clicked, this, [this] { editFormula(QString(), QString()); });
    connect(photoButton, &QToolButton::clicked, this, &RichPictures::grabPhoto);

    QMenu *menu = window->contextMenu;
    editFormulaAction = new QAction(QStringLiteral("Edit Formula"), menu);
    editFormulaAction->setObjectName(QStringLiteral("menu_EditFormula"));
    originalSizeAction = new QAction(QStringLiteral("Image Orginal Size"), menu);
    originalSizeAction->setObjectName(QStringLiteral("menu_ImageOrginalSize"));
    // Under "Edit Item Properties...".
    const QList<QAction *> actions = menu->actions();
    // value() gives null when the properties entry is the last one, and insertAction with a null
    // position appends, so the new entries then go to the end. Both are inserted before the same
    // action, which keeps Edit Formula above the size entry.
    QAction *before = actions.value(actions.indexOf(window->editPropertiesAction) + 1);
    menu->insertAction(before, editFormulaAction);
    menu->insertAction(before, originalSizeAction);
    connect(editFormulaAction, &QAction::triggered, this, &RichPictures::editFormulaAtCaret);
    connect(originalSizeAction, &QAction::triggered, this, &RichPictures::imageOriginalSize);
    // The enabled state depends on the caret, so it is worked out each time the menu is about to
    // open.
    connect(menu, &QMenu::aboutToShow, this, &RichPictures::updateMenu);

    // Files dropped on the document.
    window->documentView->viewport()->installEventFilter(this);
}

bool RichPictures::eventFilter(QObject *watched, QEvent *event)
{
    // Drag enter and drag move events both derive from QDropEvent, so one cast serves for both.
    // Here it is enough that the data holds URLs; whether they are local files is looked at on the
    // drop.
    if (watched == m_window->documentView->viewport()
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto *drag = static_cast<QDropEvent *>(event);
        if (drag->mimeData() && drag->mimeData()->hasUrls() && !m_window->documentView->isReadOnly()) {
            drag->acceptProposedAction();
            return true;
        }
    }
    if (watched == m_window->documentView->viewport() && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        QStringList files;
        if (drop->mimeData() && drop->mimeData()->hasUrls())
            for (const QUrl &u : drop->mimeData()->urls())
                if (u.isLocalFile())
                    files << u.toLocalFile();
        // The caret is moved to the drop point first, because dropFiles inserts at the view's
        // caret and knows nothing of the mouse position.
        if (!files.isEmpty() && !m_window->documentView->isReadOnly()) {
            m_window->documentView->setTextCursor(
                m_window->documentView->cursorForPosition(drop->position().toPoint()));
            if (dropFiles(files)) {
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// Worked out from the window's file name on each call, so new pictures follow the page when that
// name changes.
QString RichPictures::pageFolder() const
{
    return QFileInfo(m_window->fileName).absolutePath();
}

void RichPictures::updateMenu()
{
    const std::shared_ptr<const RichPicture> p = pictureAtCaret();
    // The prefix "formula:" in the alternative text is what marks a picture as a formula;
    // editFormula writes it. This entry does not look at the read-only state, which editFormula
    // checks itself.
    editFormulaAction->setEnabled(p && p->altText.startsWith(QLatin1String("formula:")));
    originalSizeAction->setEnabled(bool(p) && !m_window->documentView->isReadOnly());
}

// Finds the picture touching the caret, or the start of the selection. `selection` is written only
// on success and then covers just that picture, which is what replacePicture needs. Null means
// that there is no picture there.
std::shared_ptr<const RichPicture> RichPictures::pictureAtCaret(QTextCursor *selection) const
{
    const QTextCursor caret = m_window->documentView->textCursor();
    const int pos = caret.hasSelection() ? caret.selectionStart() : caret.position();
    // The character after the caret is tried before the one in front of it. With a picture as
    // character 5, a caret at 5 finds it on the first try; a caret at 6 finds it on the second,
    // with start = 5. Between two pictures the right one wins.
    for (int start : {pos, pos - 1}) {
        if (start < 0)
            continue;
        QTextCursor c(m_window->document().textDocument());
        c.setPosition(start);
        // Fails at the end of the document, where no character follows; the one before the caret
        // is then still tried.
        if (!c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor))
            continue;
        // charFormat looks at the character before the cursor's position, which is why the cursor
        // was moved past the character being tested.
        const QTextCharFormat f = c.charFormat();
        if (!f.isImageFormat())
            continue;
        std::shared_ptr<const RichPicture> p = m_window->document().pictureFor(f.toImageFormat().name());
        if (!p)
            continue;
        if (selection)
            *selection = c;
        // The shown size belongs to the place in the text, not to the stored picture, so it is put
        // into a copy and the document's own object stays untouched. Zero stands for a side with
        // no size set; insertPicture then leaves that property out again.
        auto withSize = std::make_shared<RichPicture>(*p);
        const QTextImageFormat imf = f.toImageFormat();
        withSize->width = imf.hasProperty(QTextFormat::ImageWidth) ? int(imf.width()) : 0;
        withSize->height = imf.hasProperty(QTextFormat::ImageHeight) ? int(imf.height()) : 0;
        return withSize;
    }
    return nullptr;
}

// The last step for every picture that goes into the text. A selection in `cursor` is replaced,
// and the document is marked as modified.
void RichPictures::insertPicture(const std::shared_ptr<RichPicture> &picture, QTextCursor cursor)
{
    // In the text at the caret, as a picture of the document's own kind.
    QTextImageFormat format;
    // addPicture returns the name under which pictureFor later finds the picture, so the text
    // holds only this name and the size.
    format.setName(m_window->document().addPicture(picture));
    if (picture->width > 0)
        format.setWidth(picture->width);
    if (picture->height > 0)
        format.setHeight(picture->height);
    format.setProperty(RichDocument::PictureStyleProperty, RichItemStyle::Picture);
    // The edit block joins the removal and the insertion, so a single Undo brings back what was
    // selected.
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    cursor.insertImage(format);
    cursor.endEditBlock();
    // The cursor now stands behind the picture. Making it the view's caret lets several dropped
    // files line up in their order.
    m_window->documentView->setTextCursor(cursor);
    m_window->setModified(true);
}

// Works by letting insertPicture remove the selected text, so `selection` must cover the old
// picture and nothing else, as pictureAtCaret sets it. The inner edit block is absorbed by the
// outer one, which leaves one undo step.
void RichPictures::replacePicture(QTextCursor selection, const std::shared_ptr<RichPicture> &picture)
{
    QTextCursor c = selection;
    c.beginEditBlock();
    insertPicture(picture, c);
    c.endEditBlock();
}

// ---------------------------------------------------------------------------
// Insert Image, paste, capture

void RichPictures::insertImageDialog()
{
    if (m_window->documentView->isReadOnly())
        return;
    const QString file = askImageFile()(m_window);
    if (!file.isEmpty())
        insertImage(file);
}

// Copies a chosen picture into the page's folder under a new name and inserts that copy; the
// chosen file is only read. False means that nothing was inserted and the user has seen a message.
bool RichPictures::insertImage(const QString &file)
{
    QByteArray bytes;
    QByteArray format;
    QImage image;
    if (!readPictureOrSay(file, bytes, format, image, m_window))
        return false;
    // A GIF or JPEG keeps its own bytes under its own extension; every other
    // kind is stored as PNG under ".png", so the file always loads by its name.
    const bool ownBytes = format == "gif" || format == "jpeg";
    if (!ownBytes) {
        bytes = pngOf(image);
        format = "png";
    }
    // The name takes its extension from the format, so it has to be made after a conversion to PNG
    // has changed that format.
    const QString name = newImageFileName(m_window->fileName, format);
    const QString path = QDir(pageFolder()).filePath(name);
    QString error;
    // The empty name must be tested first. The path would then be the page's folder itself, which
    // writeNewPictureFile would accept as an existing file.
    if (name.isEmpty() || !writeNewPictureFile(path, bytes, &error)) {
        DialogService::showMessage(pictureWriteError(path, error), m_window);
        return false;
    }
    auto picture = std::make_shared<RichPicture>();
    picture->data = bytes;
    picture->format = format;
    picture->name = name;
    picture->imageFileName = name;
    insertPicture(picture, m_window->documentView->textCursor());
    return true;
}

// Stores a bitmap that has no file of its own as PNG beside the page and inserts it. Clipboard
// images, pictures handed over by the view and screen captures all come through here. An empty
// bitmap or a read-only document is refused without a message.
bool RichPictures::pasteBitmap(const QImage &bitmap)
{
    if (bitmap.isNull() || bitmap.width() == 0 || bitmap.height() == 0 || m_window->documentView->isReadOnly())
        return false;
    const QString name = newImageFileName(m_window->fileName, "png");
    const QString path = QDir(pageFolder()).filePath(name);
    const QByteArray bytes = pngOf(bitmap);
    QString error;
    if (name.isEmpty() || !writeNewPictureFile(path, bytes, &error)) {
        DialogService::showMessage(pictureWriteError(path, error), m_window);
        return false;
    }
    auto picture = std::make_shared<RichPicture>();
    picture->data = bytes;
    picture->format = "png";
    picture->name = name;
    picture->imageFileName = path;
    insertPicture(picture, m_window->documentView->textCursor());
    return true;
}

// capturePending is raised only while pasteBitmap runs, and is lowered again whether or not the
// picture could be inserted.
bool RichPictures::insertCapture(const QImage &capture)
{
    if (capture.isNull() || capture.width() == 0 || capture.height() == 0)
        return false;
    m_window->capturePending = true;
    const bool ok = pasteBitmap(capture);
    m_window->capturePending = false;
    return ok;
}

void RichPictures::captureScreen()
{
    if (!screenCaptureAvailable() || m_window->documentView->isReadOnly())
        return;
    // With the box checked the editor window itself is minimised, otherwise the top-level window
    // that contains it. The pointer is kept so that the same window is restored afterwards.
    QWidget *minimised = captureOwnCheck->isChecked() ? static_cast<QWidget *>(m_window) : m_window->window();
    minimised->showMinimized();
    // Lets the minimising take effect before the screen is read; without it the window could still
    // be in the image.
    QApplication::processEvents();
    QImage screen;
    if (grabScreen()) {
        screen = grabScreen()();
    } else if (QScreen *s = QGuiApplication::primaryScreen()) {
        screen = s->grabWindow(0).toImage();
    }
    const QImage part = ScreenCaptureOverlay::markRectangle(screen);
    // Restored only after the rectangle has been marked, and before the insertion, so that a
    // message about a failed write appears with the window back in view.
    minimised->showNormal();
    insertCapture(part);
}

// ---------------------------------------------------------------------------
// Freehand and the picture tool

void RichPictures::insertFreehand()
{
    if (m_window->documentView->isReadOnly())
        return;
    // The drawing starts as a white sheet of 200 x 100 pixels. It is written to disk before the
    // tool opens, because the tool saves into the picture's own file.
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QString name = newImageFileName(m_window->fileName, "png");
    const QDir folder(pageFolder());
    const QString path = folder.filePath(name);
    QByteArray bytes;
    QByteArray format;
    QImage loaded;
    QString error;
    if (name.isEmpty() || !writeNewPictureFile(path, pngOf(blank), &error)) {
        DialogService::showMessage(pictureWriteError(path, error), m_window);
        return;
    }
    // The drawing's files exist only for a drawing the user keeps: the page
    // gets its picture on OK, and a drawing given up leaves no file behind
    // (the tool's first save makes a copy of the blank beside it).
    const QString backup = PictureFile::backupPath(path);
    // Must be asked before the tool runs. Only a backup that appeared during this drawing may be
    // deleted; one that was there earlier stays.
    const bool backupWasThere = QFileInfo::exists(backup);
    auto giveUp = [&] {
        QFile::remove(path);
        if (!backupWasThere)
            QFile::remove(backup);
    };
    if (!readPictureFile(path, bytes, format, loaded)) {
        DialogService::showMessage(QStringLiteral("Cannot read picture from file \n\r") + path, m_window);
        giveUp();
        return;
    }
    // Where the caret (or selection) was when the user asked for the drawing.
    const QTextCursor at = m_window->documentView->textCursor();
    PictureToolWindow *tool = PictureToolWindow::instance();
    tool->setPicture(path, loaded, loaded.size(), true, folder.absolutePath());
    if (execPictureTool()(tool) != QDialog::Accepted) {
        giveUp();
        return;
    }
    auto picture = std::make_shared<RichPicture>();
    // readToolResult has already told the user what went wrong, so only the files are cleaned up
    // here.
    if (!readToolResult(path, folder.relativeFilePath(path), *picture)) {
        giveUp();
        return;
    }
    // In place of a selection, as one step that Undo takes back.
    insertPicture(picture, at);
}

// Reads the file again after the tool has saved it and takes over its bytes, format and pixel
// size. `absolute` is the path to read, `relative` the name the document keeps. `picture` is
// changed only after a successful read, and its alternative text is left alone.
bool RichPictures::readToolResult(const QString &absolute, const QString &relative, RichPicture &picture)
{
    QByteArray bytes;
    QByteArray format;
    QImage edited;
    if (!readPictureOrSay(absolute, bytes, format, edited, m_window))
        return false;
    picture.data = bytes;
    picture.format = format;
    picture.name = relative;
    picture.imageFileName = relative;
    picture.width = edited.width();
    picture.height = edited.height();
    return true;
}

// Opens the picture at the caret in the tool and puts the result in its place. True means that the
// document was changed; cancelling, or a failure on the way, leaves the text as it was.
bool RichPictures::editPictureItem(bool freehand)
{
    QTextCursor selection;
    std::shared_ptr<const RichPicture> current = pictureAtCaret(&selection);
    if (!current || m_window->documentView->isReadOnly())
        return false;
    auto picture = std::make_shared<RichPicture>(*current);
    const QDir folder(pageFolder());
    QString name = picture->imageFileName;
    // A picture without a file name exists only as data in the document. The tool needs a file to
    // write into, so a name is made for it here.
    if (name.isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        name = newImageFileName(m_window->fileName, picture->format);
        picture->imageFileName = name;
        const QByteArray f = picture->format.toLower();
        if (f != "gif" && f != "jpeg" && f != "jpg" && f != "png") {
            picture->data = pngOf(picture->image());
            picture->format = "png";
            picture->name = name;
        }
        QApplication::restoreOverrideCursor();
    }
    // absoluteFilePath returns a full path unchanged and resolves a bare name against the page's
    // folder. Both occur: insertImage keeps the bare name, pasteBitmap the full path.
    const QString absolute = QDir::cleanPath(folder.absoluteFilePath(name));
    QString error;
    if (!writeNewPictureFile(absolute, picture->data, &error)) {
        DialogService::showMessage(pictureWriteError(absolute, error), m_window);
        return false;
    }
    const QString relative = folder.relativeFilePath(absolute);

    const QImage image = picture->image();
    const QSize own = image.size();
    // Each side falls back on its own. For a picture of 640 x 480 with no size set the tool gets
    // 640 x 480; with only a width of 300 set it gets 300 x 480.
    const QSize shown(picture->width > 0 ? picture->width : own.width(),
                      picture->height > 0 ? picture->height : own.height());
    PictureToolWindow *tool = PictureToolWindow::instance();
    tool->setPicture(absolute, image, shown, freehand, folder.absolutePath());
    if (execPictureTool()(tool) != QDialog::Accepted)
        return false;

    // Starting from a copy keeps what readToolResult does not set, such as the alternative text.
    // The shown size is replaced by the pixel size of the saved file.
    auto result = std::make_shared<RichPicture>(*picture);
    if (!readToolResult(absolute, relative, *result))
        return false;
    replacePicture(selection, result);
    return true;
}

// Writes the picture's pixel size as its shown size. Data that cannot be decoded gives 0 x 0, and
// insertPicture then sets no size at all.
void RichPictures::imageOriginalSize()
{
    QTextCursor selection;
    std::shared_ptr<const RichPicture> current = pictureAtCaret(&selection);
    if (!current || m_window->documentView->isReadOnly())
        return;
    auto picture = std::make_shared<RichPicture>(*current);
    const QSize own = picture->image().size();
    picture->width = own.width();
    picture->height = own.height();
    replacePicture(selection, picture);
}

// ---------------------------------------------------------------------------
// Formulas

void RichPictures::editFormulaAtCaret()
{
    const std::shared_ptr<const RichPicture> p = pictureAtCaret();
    if (!p || !p->altText.startsWith(QLatin1String("formula:")))
        return;
    // Eight is the length of "formula:", so "formula: x^2" gives "x^2". Passing the file name
    // along makes editFormula overwrite the old picture file instead of adding another.
    editFormula(p->altText.mid(8).trimmed(), p->imageFileName);
}

// Lets the user write a formula and inserts its rendered picture. An empty `pictureName` stands
// for a new formula; otherwise that file is written over. The source text travels in the
// alternative text, so the formula can be opened again later.
bool RichPictures::editFormula(const QString &tex, const QString &pictureName)
{
    if (m_window->documentView->isReadOnly())
        return false;
    if (!FormulaRenderer::available()) {
        DialogService::showMessage(FormulaRenderer::missingMessage(), m_window);
        return false;
    }
    // One editor serves all windows and belongs to the top-level window it was first opened from.
    // When that window deletes it, the QPointer turns null and the next call makes a new one.
    static QPointer<FormulaEditorDialog> editor;
    if (!editor)
        editor = new FormulaEditorDialog(m_window->window());
    // With no text passed in, the editor keeps the formula it held last.
    if (!tex.isEmpty())
        editor->Formula = tex;
    // The formula is given the page's background colour, or white when the page has none.
    const BgrColor background = m_window->document().styleSet().backgroundColor;
    editor->formulaBackground = background == clNone ? QColor(Qt::white) : bgrToQColor(background);
    // The second test covers the dialog being deleted together with its parent window while it was
    // open; reading the formula from it would then fail.
    if (execFormulaEditor()(editor) != QDialog::Accepted || !editor)
        return false;

    const QString formula = editor->Formula;
    QByteArray bytes;
    QByteArray format;
    QImage image;
    if (!readPictureFile(FormulaRenderer::picturePath(), bytes, format, image))
        return false;
    // An existing name is reused, which is why the write below goes straight to
    // writeFileAtomically: writeNewPictureFile would keep the old picture.
    QString name = pictureName.isEmpty() ? newImageFileName(m_window->fileName, "gif") : pictureName;
    if (name.isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir(pageFolder()).absoluteFilePath(name));
    QString reason;
    if (!writeFileAtomically(path, bytes, &reason)) {
        DialogService::showMessage(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + reason, m_window);
        return false;
    }
    auto picture = std::make_shared<RichPicture>();
    picture->data = bytes;
    picture->format = format;
    picture->name = path;
    picture->imageFileName = name;
    picture->altText = QStringLiteral("formula:") + formula;
    // A formula edited again takes the place of its old picture.
    QTextCursor selection;
    // Looked up again after the dialog. The old picture is replaced only if a file name was passed
    // in and the caret still touches a formula; otherwise the new one is inserted at the caret.
    const std::shared_ptr<const RichPicture> old = pictureAtCaret(&selection);
    if (!pictureName.isEmpty() && old && old->altText.startsWith(QLatin1String("formula:")))
        replacePicture(selection, picture);
    else
        insertPicture(picture, m_window->documentView->textCursor());
    return true;
}

// ---------------------------------------------------------------------------
// Drops

bool RichPictures::dropFiles(const QStringList &files)
{
    // Turns false only for an extension that is not handled here. A picture that cannot be read or
    // converted has been reported to the user and still counts as taken, and the remaining files
    // are processed either way.
    bool allTaken = true;
    for (const QString &dropped : files) {
        const QString extension = QFileInfo(dropped).suffix().toLower();
        QString file = dropped;
        if (extension == QLatin1String("wmf") || extension == QLatin1String("emf") || extension == QLatin1String("bmp")
            || extension == QLatin1String("ico")) {
            // Converted beside the page, never in the dropped file's folder.
            const QString name = newImageFileName(m_window->fileName, "png");
            const QString png = QDir(pageFolder()).filePath(name);
            bool ok = false;
            if (!name.isEmpty()) {
                if (extension == QLatin1String("bmp"))
                    ok = bitmapFileToPng(dropped, png);
                else if (extension == QLatin1String("ico"))
                    ok = iconToPng(dropped, png);
                else
                    ok = metafileToPng(dropped, png);
            }
            // Covers a failed conversion as well as an empty name, for which no conversion was
            // tried. The message names the dropped file, not the PNG.
            if (!ok) {
                DialogService::showMessage(QStringLiteral("Cannot read picture from file ") + dropped, m_window);
                continue;
            }
            // From here on the converted file is treated like a dropped PNG and goes through the
            // common reading and inserting below.
            file = png;
        } else if (extension == QLatin1String("htm") || extension == QLatin1String("html")) {
            QString tag;
            makeRelativeLink(dropped, m_window->fileName, tag);
            if (tag.isEmpty())
                continue;
            // The link shows the title of the dropped page, or its full path when it has none.
            QString text = getHtmlTitle(dropped);
            if (text.isEmpty())
                text = dropped;
            QTextCursor c = m_window->documentView->textCursor();
            RichItem lineBreak = RichItem::textItem(QStringLiteral("  "), 0, true);
            RichItem link = RichItem::textItem(text, 4, false);
            link.tag = tag;
            RichItem after = RichItem::textItem(QString(), 0, true);
            // All three items take the paragraph style at the caret, so the link does not bring in
            // another one.
            lineBreak.paraStyle = link.paraStyle = after.paraStyle
                = c.blockFormat().intProperty(RichDocument::ParaStyleProperty);
            m_window->document().insertItems(c, {lineBreak, link, after});
            m_window->documentView->setTextCursor(c);
            m_window->setModified(true);
            continue;
        } else if (extension != QLatin1String("png") && extension != QLatin1String("gif")
                   && extension != QLatin1String("jpg") && extension != QLatin1String("jpeg")
                   && extension != QLatin1String("jpe")) {
            allTaken = false;
            continue;
        }
        QByteArray bytes;
        QByteArray format;
        QImage image;
        if (!readPictureFile(file, bytes, format, image)) {
            DialogService::showMessage(QStringLiteral("Cannot read picture from file ") + file, m_window);
            continue;
        }
        // The picture stays in its own file.
        auto picture = std::make_shared<RichPicture>();
        picture->data = bytes;
        picture->format = format;
        picture->name = file;
        picture->imageFileName = file;
        // insertPicture moves the caret behind the picture, so the next file of the drop lands
        // after this one.
        insertPicture(picture, m_window->documentView->textCursor());
    }
    return allTaken;
}

// ---------------------------------------------------------------------------
// Photos

void RichPictures::grabPhoto()
{
    // The registration is checked first so that the button answers with a message when there is no
    // such tool. Showing the tool is all that happens here; this call inserts nothing into the
    // document.
    if (!ToolRegistry::isRegistered(ToolId::ImageManager)) {
        DialogService::showMessage(QStringLiteral("The Picture Manager is not available"), m_window);
        return;
    }
    ToolRegistry::show(ToolId::ImageManager);
}

} // namespace zorvo
