/*
 * Shows a picture file in a child window, scaled to fit, and registers the factories for two kinds
 * of viewer window. Opening a file decodes it to an image, by the program's own loaders or by Qt,
 * and hands it to the picture widget together with the file's metafile. The widget keeps both at
 * full quality and renders a scaled copy only when it paints, reusing that copy until the picture
 * or the size changes. A failed load leaves the widget empty and ends in a message.
 */
#include "tools/viewer/graphic_viewer_window.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>

#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/wmf_loader.h"
#include "codecs/streams/stream_errors.h"
#include "platform/dialog_service.h"
#include "shell/child/child_factory.h"
#include "shell/child/template_child_window.h"
#include "shell/data/tree_image_list.h"
#include "tools/viewer/ole_container_window.h"
#include "tools/viewer/picture_fit.h"

namespace zorvo {

PictureView::PictureView(QWidget *parent)
    : QWidget(parent)
{
}

void PictureView::setPicture(const QImage &picture, const diagram::Metafile &metafile)
{
    m_picture = picture;
    m_metafile = metafile;
    // Painting compares only sizes, so without this reset a new picture that fits the same
    // rectangle would still show the old one's scaled copy.
    m_scaled = QImage();
    update();
}

QRect PictureView::pictureRect() const
{
    // The raster's size sets the proportions even when a metafile is what gets drawn.
    return fitPicture(m_picture.size(), size());
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scaled = QImage();
}

void PictureView::paintEvent(QPaintEvent *)
{
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    // A metafile is rendered afresh at the target size instead of stretching its raster. The
    // aspect ratio can be ignored for a raster because the target rectangle has already been
    // fitted.
    if (m_scaled.size() != target.size())
        m_scaled = m_metafile.isEmpty()
                       ? m_picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       : m_metafile.toImage(target.size());
    QPainter p(this);
    p.drawImage(target.topLeft(), m_scaled);
}

GraphicViewerWindow::GraphicViewerWindow(QWidget *parent)
    : ChildWindow(parent)
{
    setObjectName(QStringLiteral("GraphicViewerWindow"));
    childType = ctGraphicViewer;
    kind = ItemKind::Graphics;
    helpFile.clear();
    languageCaption.clear();
    settingsCaption.clear();
    setWindowIcon(treeIcon(28));
    resize(355, 281);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pictureView = new PictureView(body);
    pictureView->setObjectName(QStringLiteral("pictureView"));
    statusBar = new StatusPanelBar(body);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->panels.push_back({50, QString(), false});
    // The stretch factor gives the picture the spare height when the window grows.
    layout->addWidget(pictureView, 1);
    layout->addWidget(statusBar);
    setWidget(body);
}

namespace {

// An icon file holds one picture at several sizes (and depths): the reader
// is left at the largest, the first of them when sizes are equal. The
// sizes come from the file's directory, so no image is decoded to find it.
void jumpToLargestImage(QImageReader &reader)
{
    int best = -1;
    qint64 bestArea = -1;
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QSize size = reader.size();
        // Widened before multiplying, so that large declared sizes cannot overflow an int.
        const qint64 area = qint64(size.width()) * size.height();
        // An unknown size is -1 x -1, whose area of 1 would beat the starting -1, hence the
        // validity test. With sizes 16, 48 and 48 square the areas are 256, 2304 and 2304, and the
        // strict comparison keeps index 1.
        if (size.isValid() && area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    // The loop leaves the reader at the last image it visited, so it has to move back; with no
    // usable size it goes to index 0.
    reader.jumpToImage(std::max(best, 0));
}

} // namespace

void GraphicViewerWindow::openFile(const QString &fileName)
{
    ChildWindow::openFile(fileName);
    kind = ItemKind::Graphics;
    // The program's own loaders where one takes the extension: they check
    // the sizes a picture declares against the bytes it holds. Qt reads the
    // rest (GIF and the like) and icons, whose own loader would ask which
    // of their images to take.
    QImage picture;
    QString error;
    const QString ext = QFileInfo(fileName).suffix();
    const bool icon = ext.compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0
                      || ext.compare(QLatin1String("cur"), Qt::CaseInsensitive) == 0;
    bool ownLoader = !icon;
    try {
        // Only a probe: the result is dropped, and an exception means that no loader takes the
        // extension, which sends the file to Qt.
        if (ownLoader)
            diagram::BitmapLoaders::instance().findLoader(ext);
    } catch (const diagram::Exception &) {
        ownLoader = false;
    }
    if (ownLoader) {
        try {
            diagram::LinearBitmap bitmap;
            bitmap.loadFromFile(fileName);
            // Assigned last, so an exception in loading or converting leaves the picture null for
            // the check below.
            picture = bitmap.toImage();
        } catch (const diagram::Exception &e) {
            error = e.message();
        } catch (const std::bad_alloc &) {
            error = QStringLiteral("Not enough memory for the picture");
        }
    } else {
        QImageReader reader(fileName);
        if (icon)
            jumpToLargestImage(reader);
        picture = reader.read();
        // Read on success too, but used only when the picture is null.
        error = reader.errorString();
    }
    if (picture.isNull()) {
        // Clears the previous file's picture before the message appears, so it is not taken for
        // the one that failed.
        pictureView->setPicture(QImage());
        DialogService::showMessage(QStringLiteral("Cannot load the picture ") + fileName + QStringLiteral(":\r")
                                       + error,
                                   this);
        return;
    }
    pictureView->setPicture(picture, diagram::metafileOfFile(fileName));
}

void installViewers()
{
    ChildFactoryRegistry::registerFactory(ItemKind::Graphics, [](QWidget *parent) -> ChildWindow * {
        return new GraphicViewerWindow(parent);
    });
    ChildFactoryRegistry::registerFactory(ItemKind::OleContainer, [](QWidget *parent) -> ChildWindow * {
        return new OleContainerWindow(parent);
    });
}

} // namespace zorvo
