/*
 * Shows a grid of images in a modal dialog and hands back the index of the one picked.
 * IconChooserPicture paints the grid from a cached pixmap, turns a mouse press into an index
 * through icongrid and emits it. IconChooserDialog::choose() receives that index and keeps
 * m_chosen, the red frame and the preview in step. selectIcon() runs prepare() before exec(),
 * because the dialog object can serve many calls and would otherwise still hold the last choice.
 */
#include "shell/item_params/icon_chooser_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/bgr_color.h"
#include "shell/data/tree_image_list.h"
#include "shell/item_params/icon_grid.h"

namespace zorvo {

namespace {

// QPointer turns null when the dialog is destroyed, for instance together with the parent that
// chooseIcon() gave it, so instance() then makes a new one.
QPointer<IconChooserDialog> g_iconChooserDialog;

QColor infoColor()
{
    return bgrToQColor(clInfoBk);
}

// The image on its 19-by-19 square of the info colour.
QPixmap imageSquare(const QPixmap &image)
{
    QPixmap square(19, 19);
    square.fill(infoColor());
    if (!image.isNull()) {
        QPainter p(&square);
        p.drawPixmap(0, 0, image);
    }
    return square;
}

// Keeps the list's order, so a position in the result is also the image's index in the shared
// list; the index selectIcon() returns relies on this.
QVector<QPixmap> sharedImages()
{
    const TreeImageList &list = TreeImageList::shared();
    QVector<QPixmap> images;
    images.reserve(list.count());
    for (int i = 0; i < list.count(); ++i)
        images.append(list.pixmap(i));
    return images;
}

} // namespace

IconChooserPicture::IconChooserPicture(const QVector<QPixmap> &images, QWidget *parent)
    : QWidget(parent), m_images(images)
{
    setObjectName(QStringLiteral("iconPicture"));
    setFixedSize(icongrid::pictureSize(int(m_images.size())));
}

QSize IconChooserPicture::sizeHint() const
{
    return icongrid::pictureSize(int(m_images.size()));
}

void IconChooserPicture::render()
{
    m_picture = QPixmap(icongrid::pictureSize(int(m_images.size())));
    m_picture.fill(infoColor());
    QPainter p(&m_picture);
    for (int k = 0; k < m_images.size(); ++k)
        p.drawPixmap(icongrid::imageOrigin(k), imageSquare(m_images[k]));
}

void IconChooserPicture::setFramed(int index)
{
    m_framed = index;
    update();
}

// With no images the picture is 400 by 0 pixels and its pixmap stays null, so the emptiness check
// keeps render() from painting on a null pixmap.
void IconChooserPicture::paintEvent(QPaintEvent *)
{
    // Drawn once; only the frame changes afterwards.
    if (m_picture.isNull() && !m_images.isEmpty())
        render();
    QPainter p(this);
    p.fillRect(rect(), infoColor());
    p.drawPixmap(0, 0, m_picture);
    if (m_framed >= 0 && m_framed < m_images.size()) {
        p.setPen(Qt::red);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen makes drawRect() cover one pixel more than the given width and height,
        // hence the shrinking by one: the frame of image 21 covers pixels 20 to 39 both ways and
        // stays inside its cell.
        p.drawRect(icongrid::cellRect(m_framed).adjusted(0, 0, -1, -1));
    }
}

void IconChooserPicture::mousePressEvent(QMouseEvent *event)
{
    // A press on an unused cell gives -1 and emits nothing: with 45 images, point (105, 43) is row
    // 2, column 5, so k = 45, which is past the last image.
    const int k = icongrid::indexAt(event->position().toPoint(), int(m_images.size()));
    if (k >= 0)
        emit pressed(k);
}

IconChooserDialog::IconChooserDialog(const QVector<QPixmap> &images, QWidget *parent)
    : QDialog(parent), m_images(images.isEmpty() ? sharedImages() : images)
{
    setObjectName(QStringLiteral("iconChooserDialog"));
    setWindowTitle(QStringLiteral("Associated Icon"));

    picture = new IconChooserPicture(m_images, this);
    connect(picture, &IconChooserPicture::pressed, this, &IconChooserDialog::choose);

    fileNameLabel = new QLabel;
    fileNameLabel->setObjectName(QStringLiteral("fileNameLabel"));
    fileNameLabel->setAlignment(Qt::AlignCenter);
    fileNameLabel->setMinimumWidth(40);
    // Ignored keeps the text out of the width calculation, so a long caption cannot widen the
    // dialog; the label takes the room left in the row and the text is cut to fit.
    fileNameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    preview = new QLabel;
    preview->setObjectName(QStringLiteral("preview"));
    preview->setFixedSize(19, 19);

    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *pictureBox = new QWidget;
    pictureBox->setAutoFillBackground(true);
    QPalette pal = pictureBox->palette();
    pal.setColor(QPalette::Window, infoColor());
    pictureBox->setPalette(pal);
    auto *pictureLayout = new QVBoxLayout(pictureBox);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->addWidget(picture, 0, Qt::AlignLeft | Qt::AlignTop);
    pictureLayout->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(fileNameLabel, 1);
    bottom->addWidget(preview);
    bottom->addSpacing(8);
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pictureBox, 1);
    layout->addLayout(bottom);
}

IconChooserDialog *IconChooserDialog::instance()
{
    if (!g_iconChooserDialog)
        g_iconChooserDialog = new IconChooserDialog;
    return g_iconChooserDialog;
}

IconChooserDialog *IconChooserDialog::existing()
{
    return g_iconChooserDialog;
}

int IconChooserDialog::rowCount() const
{
    return icongrid::rowCount(imageCount());
}

void IconChooserDialog::prepare(int index, const QString &caption)
{
    m_caption = caption;
    updateFileNameLabel();
    // Cleared before choose(), which ignores an index outside the list: after an earlier choice of
    // 7, a call with index -1 would otherwise leave 7 chosen, and OK would return it.
    m_chosen = -1;
    picture->setFramed(-1);
    preview->clear();
    choose(index);
}

void IconChooserDialog::choose(int k)
{
    if (k < 0 || k >= imageCount())
        return;
    m_chosen = k;
    picture->setFramed(k);
    preview->setPixmap(imageSquare(m_images[k]));
}

bool IconChooserDialog::selectIcon(int &index, const QString &caption)
{
    prepare(index, caption);
    if (exec() != QDialog::Accepted)
        return false;
    // With nothing chosen (an index handed in outside the list) OK keeps it.
    if (m_chosen >= 0)
        index = m_chosen;
    return true;
}

bool IconChooserDialog::chooseIcon(int &index, const QString &caption, QWidget *parent)
{
    IconChooserDialog *d = instance();
    // setParent() hides a widget, so a dialog already on screen is left alone. The window flags
    // are passed on because setParent() without them resets the window type and would embed the
    // dialog in its parent.
    if (parent && d->parentWidget() != parent && !d->isVisible())
        d->setParent(parent, d->windowFlags());
    return d->selectIcon(index, caption);
}

void IconChooserDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    updateFileNameLabel();
}

void IconChooserDialog::updateFileNameLabel()
{
    // Long paths lose their middle, so the file name stays readable.
    const int width = qMax(fileNameLabel->width() - 4, 20);
    fileNameLabel->setText(fileNameLabel->fontMetrics().elidedText(m_caption, Qt::ElideMiddle, width));
    fileNameLabel->setToolTip(m_caption);
}

} // namespace zorvo
