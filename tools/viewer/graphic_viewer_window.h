#pragma once
// The picture viewer (item kind 21): one picture file scaled to the window,
// as large as the window allows without distortion, recomputed on every
// resize. Pictures come through Qt's image readers.
#include <QImage>
#include <QWidget>

#include "codecs/image/metafile.h"

#include "shell/child/child_window.h"

namespace zorvo {

class StatusPanelBar;

// The area that shows the picture: centred, scaled smoothly to fit.
class PictureView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);
    // A metafile's picture comes with the metafile, which is then drawn at
    // the size shown instead of the picture being scaled.
    void setPicture(const QImage &picture, const diagram::Metafile &metafile = {});
    const QImage &picture() const { return m_picture; }
    // Where the picture is drawn now (empty without one).
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_picture;
    diagram::Metafile m_metafile;
    QImage m_scaled; // m_picture at the size it is drawn, made when needed
};

class GraphicViewerWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit GraphicViewerWindow(QWidget *parent = nullptr);

    // Shows the picture of the file. A file that holds no picture Qt can
    // read is reported and leaves the window empty.
    void openFile(const QString &fileName) override;
    bool hasPicture() const { return !pictureView->picture().isNull(); }

    PictureView *pictureView = nullptr;
    StatusPanelBar *statusBar = nullptr;
};

// Registers the picture viewer for kind 21 and the OLE stand-in for kind 49.
void installViewers();

} // namespace zorvo
