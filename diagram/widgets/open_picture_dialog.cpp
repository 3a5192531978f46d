/*
 * Shows a picture preview inside Qt's file dialog and returns the chosen names to the caller. A
 * change of selection asks a worker thread for the file; its result comes back on the GUI thread
 * through previewLoaded(), which keeps a picture scaled to the box and, for larger files, the full
 * bitmap too. The preview box is a plain widget: the dialog's event filter paints it and turns a
 * click into the enlarged view. That view borrows the full bitmap, so the dialog has to keep it
 * while the view is open. The worker's callback holds a pointer to the dialog, so stopPreview()
 * has to run before the dialog goes.
 */
#include "diagram/widgets/open_picture_dialog.h"

#include "diagram/widgets/panel_frame.h"
#include "diagram/widgets/preview_loader.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace zorvo {

namespace diagram {

namespace {

// The enlarged view: the picture scaled into the window, aspect kept,
// centred; Escape closes it.
class PreviewView : public QDialog
{
public:
    // The bitmap is borrowed and has to outlive the view. Null means that picture already holds
    // the image at full size.
    PreviewView(const QString &caption, const LinearBitmap *bitmap, const QImage &picture, const Metafile &metafile,
                QWidget *parent)
        : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), full(bitmap),
          shown(picture), vector(metafile)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowTitle(caption);
        const QSize image = bitmap ? QSize(bitmap->width, bitmap->height) : picture.size();
        QSize client = image;
        const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                            : QRect(0, 0, 1024, 768);
        // The window takes the image's own size unless the screen area less 40 x 60 is smaller.
        // With 1880 x 980 free, a 4000 x 2000 image is first cut to 1880 x 980; its ratio 2.0 is
        // wider than 1.92, so the width stays and the height becomes 940.
        client = client.boundedTo(area.size() - QSize(40, 60));
        if (client != image) {
            // Limited by the screen: the other side follows the aspect ratio.
            if (double(image.width()) / image.height() >= double(client.width()) / client.height())
                client.setHeight(std::max(1, int(std::lround(double(client.width()) / image.width() * image.height()))));
            else
                client.setWidth(std::max(1, int(std::lround(double(client.height()) / image.height() * image.width()))));
        }
        resize(client);
        move(area.center() - QPoint(client.width() / 2, client.height() / 2));
        imageSize = image;
    }

    QRect pictureRect() const
    {
        // Fits the width first and falls back to the height. For a 400 x 200 image, a 600 x 500
        // window gives 600 x 300 at (0, 100); a 600 x 200 window would need 300 rows, so the
        // result is 400 x 200 at (100, 0).
        const double r = double(imageSize.height()) / imageSize.width();
        QSize s(width(), int(std::lround(width() * r)));
        if (s.height() > height())
            s = QSize(int(std::lround(height() / r)), height());
        return QRect(QPoint((width() - s.width() + 1) / 2, (height() - s.height() + 1) / 2), s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = pictureRect();
        // Qt does not clear an opaque-paint widget, so the margins around the picture must be
        // filled here or old pixels would stay after a resize.
        QRegion rest(rect());
        rest -= r;
        for (const QRect &part : rest)
            p.fillRect(part, palette().window());
        // The metafile is tested first because a large one has a full bitmap as well, and drawing
        // it anew keeps its lines sharp. The rendering is kept until the size changes, so a plain
        // repaint does not draw the metafile again.
        if (!vector.isEmpty()) {
            // A metafile is drawn at the size shown, as the diagram canvas does.
            if (drawn.size() != r.size())
                drawn = vector.toImage(r.size());
            p.drawImage(r.topLeft(), drawn);
        } else if (full)
            full->paintToCanvas(p, r, true);
        else
            p.drawImage(r, shown);
    }

private:
    const LinearBitmap *full;
    QImage shown;
    Metafile vector;
    QImage drawn; // the metafile at the size last shown
    QSize imageSize;
};

} // namespace

OpenPictureDialog::OpenPictureDialog(QWidget *parent) : QFileDialog(parent)
{
    // The preview is added to the dialog's own widget layout, which a native dialog would not
    // show.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PreviewPanel"));
    panel->setFixedWidth(169);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    label = new QLabel(panel);
    label->setObjectName(QStringLiteral("PreviewLabel"));
    label->setFixedHeight(23);
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    box = new QWidget(panel);
    box->setObjectName(QStringLiteral("PreviewBox"));
    box->setMinimumSize(157, 145);
    box->installEventFilter(this);
    column->addWidget(box, 1);
    // The panel goes into a new column after the existing ones and spans all the rows.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
    connect(this, &QFileDialog::currentChanged, this, &OpenPictureDialog::selectionChanged);
}

OpenPictureDialog::~OpenPictureDialog()
{
    // Needed even though done() stops the worker, since a dialog can be destroyed without having
    // been closed. A second call does no harm: the pointer is null by then and close() ignores
    // null.
    stopPreview();
}

QString OpenPictureDialog::previewText() const
{
    return label->text();
}

void OpenPictureDialog::stopPreview()
{
    PreviewLoader::close(previewLoader);
    previewLoader = nullptr;
}

void OpenPictureDialog::done(int result)
{
    // Stopping first means that no result is handed to a dialog that is already closing.
    stopPreview();
    QFileDialog::done(result);
}

void OpenPictureDialog::selectionChanged(const QString &path)
{
    const QFileInfo info(path);
    // A folder, an empty path or an unreadable file goes to the else branch, which empties the
    // preview and drops the hand cursor.
    if (!path.isEmpty() && info.isFile() && info.isReadable()) {
        // One loader serves all selections until stopPreview(). It gets loadFunction when it is
        // created, so a function set later takes effect only with the next loader.
        if (!previewLoader)
            previewLoader = new PreviewLoader(
                [this](PreviewLoader &loader, LinearBitmap &image, const QString &error) {
                    // Must be set before previewLoaded(), which chooses by it how to draw. It is
                    // copied now because the worker clears its own metafile after the hand-over.
                    vector = image.present ? loader.metafile() : Metafile();
                    previewLoaded(image, error);
                },
                loadFunction);
        previewLoader->request(info.absoluteFilePath());
        // Setting this after the request cannot overwrite a result: the hand-over is queued to
        // this same thread and runs only after this method has returned.
        label->setText(QStringLiteral("Loading..."));
    } else {
        label->clear();
        picture = QImage();
        fullBitmap.reset();
        vector = Metafile();
        box->unsetCursor();
        box->update();
    }
}

void OpenPictureDialog::previewLoaded(LinearBitmap &image, const QString &)
{
    fullBitmap.reset();
    if (image.present) {
        QString text = QStringLiteral("%1 x %2").arg(image.width).arg(image.height);
        // The callback runs while the image still holds its pixels, before takeOver() below.
        if (onPreviewLoaded)
            onPreviewLoaded(image, text);
        label->setText(text);
        const QSize boxSize = box->size();
        // One side too long is enough to scale, and the smaller ratio makes both fit. With a box
        // of 157 x 145, an 800 x 600 image gives min(0.242, 0.196), so the preview is 157 x 118.
        // The lower limit of 1 keeps a very flat image, such as 1000 x 1, from rounding to no
        // height.
        if (boxSize.width() < image.width || boxSize.height() < image.height) {
            const double s = std::min(double(boxSize.height()) / image.height, double(boxSize.width()) / image.width);
            fullBitmap = std::make_unique<LinearBitmap>();
            // The full bitmap now belongs to the dialog, so it outlasts the hand-over; the sizes
            // below are read from it and no longer from image.
            fullBitmap->takeOver(image);
            const QSize scaled(std::max(int(std::lround(fullBitmap->width * s)), 1),
                               std::max(int(std::lround(fullBitmap->height * s)), 1));
            if (!vector.isEmpty()) {
                // Drawn at the preview's size: a drawing scaled down keeps
                // only dots of thin strokes.
                picture = vector.toImage(scaled);
            } else {
                picture = QImage(scaled, QImage::Format_RGB32);
                QPainter p(&picture);
                fullBitmap->paintToCanvas(p, picture.rect(), false);
            }
        } else {
            // The image fits, so picture is the full image. fullBitmap stays null, which tells the
            // enlarged view to use picture.
            picture = image.toImage();
        }
        box->setCursor(Qt::PointingHandCursor);
        // This is the file just loaded, as the loader hands over only a result whose name is still
        // the requested one. It becomes the title of the enlarged view.
        previewFile = previewLoader ? previewLoader->requestedFile() : QString();
    } else {
        label->setText(QStringLiteral("Preview not available"));
        picture = QImage();
        box->unsetCursor();
    }
    box->update();
}

void OpenPictureDialog::showEnlargedView()
{
    // Without a picture there is nothing to enlarge, and PreviewView divides by the image's width
    // and height.
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
        return;
    // The view lives on the stack, so viewHook must not keep a reference to it after returning.
    PreviewView view(previewFile, fullBitmap.get(), picture, vector, this);
    if (viewHook)
        viewHook(view);
    else
        view.exec();
}

bool OpenPictureDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == box) {
        if (event->type() == QEvent::Paint) {
            QPainter p(box);
            if (!picture.isNull())
                p.drawImage(0, 0, picture);
            // Returning true keeps the event from the box, so this drawing replaces the box's own
            // painting. With no picture only the background shows.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            showEnlargedView();
            return true;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

bool executeOpenPictureDialog(QString &fileName, const QString &filter, FileDialogOptions options, QWidget *parent)
{
    OpenPictureDialog dialog(parent);
    dialog.setNameFilters(qtNameFilters(filter));
    // Replaces the single-file mode set by the constructor when several files may be chosen.
    dialog.setFileMode((options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!fileName.isEmpty()) {
        if (fileName.endsWith(QLatin1Char('/')) || fileName.endsWith(QLatin1Char('\\'))) {
            dialog.setDirectory(fileName);
        } else {
            // A relative name is resolved against the current directory.
            dialog.setDirectory(QFileInfo(fileName).absolutePath());
            dialog.selectFile(QFileInfo(fileName).fileName());
        }
    }
    const bool accepted = runFileDialog(dialog);
    // A hook can answer without closing the dialog, in which case done() has not stopped the
    // worker. On both failure returns below, fileName keeps its old value.
    dialog.stopPreview();
    if (!accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    if (options & ofAllowMultiSelect) {
        fileName.clear();
        // The last name gets a line end too: two files give "/p/a.png\r\n/p/b.png\r\n".
        for (const QString &name : chosen)
            fileName += name + QStringLiteral("\r\n");
    } else {
        fileName = chosen.first();
    }
    return true;
}

} // namespace diagram

} // namespace zorvo
