#pragma once
// The file-open dialog for pictures: Qt's own file dialog with a preview at
// its right that a worker thread fills (PreviewLoader), so browsing stays
// responsive while large pictures load. A click on the preview opens an
// enlarged view of the full picture.
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"
#include "diagram/widgets/message_form.h"

#include <QFileDialog>
#include <QImage>

#include <functional>
#include <memory>

class QLabel;

namespace zorvo {

namespace diagram {

class PreviewLoader;

class OpenPictureDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit OpenPictureDialog(QWidget *parent = nullptr);
    ~OpenPictureDialog() override;

    // Called with the size text ("W x H") before it is shown; may change it.
    std::function<void(const LinearBitmap &, QString &)> onPreviewLoaded;
    // How the worker loads a file (tests block it); the registry by default.
    std::function<void(const QString &, LinearBitmap &)> loadFunction;

    // What the preview shows now.
    QString previewText() const;
    const QImage &previewPicture() const { return picture; }
    // The full picture when the preview is scaled down, else null.
    const LinearBitmap *previewBitmap() const { return fullBitmap.get(); }
    QString previewFileName() const { return previewFile; }
    QWidget *previewBox() const { return box; }
    PreviewLoader *loader() const { return previewLoader; }

    // Shows a selection in the preview (what a change of the selected file does).
    void selectionChanged(const QString &path);
    // Opens the enlarged view (what a click on the preview does); the view
    // is passed to viewHook (tests) instead of being run modally.
    void showEnlargedView();
    std::function<void(QDialog &)> viewHook;

    // Stops the worker (also done when the dialog closes or goes).
    void stopPreview();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void previewLoaded(LinearBitmap &image, const QString &errorText);

    QWidget *panel;
    QLabel *label;
    QWidget *box;
    QImage picture;
    std::unique_ptr<LinearBitmap> fullBitmap;
    // The file's picture when it is a metafile: drawn at each size shown.
    Metafile vector;
    QString previewFile;
    PreviewLoader *previewLoader = nullptr;
};

// Runs the dialog: a fileName ending in "/" opens that folder, another
// non-empty one its folder with the name proposed. On OK fileName gets the
// chosen file (with ofAllowMultiSelect: the chosen files, one per line).
// Through the file-dialog hook of message_form.h when one is set.
bool executeOpenPictureDialog(QString &fileName, const QString &filter, FileDialogOptions options,
                              QWidget *parent = nullptr);

} // namespace diagram

} // namespace zorvo
