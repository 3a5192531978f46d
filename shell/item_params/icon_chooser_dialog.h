#pragma once
// "Associated Icon": picks one image of the shared tree image list for a tree
// item, an association row or the program icon. The picture shows every
// image on the info colour, the chosen one framed in red, and a preview below.
#include <QDialog>
#include <QPixmap>
#include <QVector>

class QLabel;
class QPushButton;
namespace zorvo {

class IconChooserPicture;

class IconChooserDialog : public QDialog
{
    Q_OBJECT
public:
    // `images`: the images to offer (the shared tree image list when empty).
    explicit IconChooserDialog(const QVector<QPixmap> &images = {}, QWidget *parent = nullptr);

    // The program's one dialog, made on first use.
    static IconChooserDialog *instance();
    static IconChooserDialog *existing();

    // Shows the dialog modally with `index` chosen and `caption` in the
    // bottom panel. OK: `index` becomes the chosen image; Cancel leaves it.
    bool selectIcon(int &index, const QString &caption);
    // The same with the program's dialog.
    static bool chooseIcon(int &index, const QString &caption, QWidget *parent = nullptr);

    // Prepares the dialog for a choice without showing it (selectIcon does
    // this first); tests drive the dialog from here.
    void prepare(int index, const QString &caption);

    int imageCount() const { return int(m_images.size()); }
    int rowCount() const;
    int chosenIndex() const { return m_chosen; }
    // Chooses image k, as a click on its cell does; ignored outside the list.
    void choose(int k);

    IconChooserPicture *picture = nullptr;
    QLabel *fileNameLabel = nullptr;
    QLabel *preview = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateFileNameLabel();

    QVector<QPixmap> m_images;
    QString m_caption;
    int m_chosen = -1;
};

// The picture of all images; a press on a cell chooses its image.
class IconChooserPicture : public QWidget
{
    Q_OBJECT
public:
    explicit IconChooserPicture(const QVector<QPixmap> &images, QWidget *parent = nullptr);
    void setFramed(int index);
    int framed() const { return m_framed; }
    QSize sizeHint() const override;

signals:
    void pressed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void render();

    QVector<QPixmap> m_images;
    QPixmap m_picture;
    int m_framed = -1;
};

} // namespace zorvo
