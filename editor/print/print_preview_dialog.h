#pragma once
// "Print Preview": the pages the print object would print, at page width or
// one whole page at a time, with the printer, paper size and page shown, and
// a "Print" button that goes through the print dialog.
#include <QDialog>
#include <functional>

class QButtonGroup;
class QGraphicsView;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QToolButton;
namespace zorvo {

class CodePrinter;

class PrintPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    enum ScaleMode { PageWidth, WholePage };

    // `paint` paints the document onto the printer it is given (the preview's
    // or, after "Print", the real one).
    PrintPreviewDialog(CodePrinter &printer, std::function<void(QPrinter *)> paint, QWidget *parent = nullptr);

    QPrintPreviewWidget *preview = nullptr;
    QToolButton *pageWidthButton = nullptr, *fullPageButton = nullptr;
    QLabel *printerLabel = nullptr, *paperSizeLabel = nullptr, *pageLabel = nullptr;
    QPushButton *closeButton = nullptr, *printButton = nullptr;

    ScaleMode scaleMode() const { return m_mode; }
    void setScaleMode(ScaleMode mode);
    void toggleScaleMode();
    int pageCount() const;
    int currentPage() const;
    // Page Up/Down, Home, End as the scale mode has them.
    void navigate(int key);
    // "Print": the print dialog and, on OK, the printout; nothing without pages.
    void printPages();
    // Rebuilds the pages and shows the first one (done on every show).
    void refresh();

    // The print dialog "Print" shows; replaceable by tests. True on OK.
    static std::function<bool(QWidget *parent, QPrinter &printer)> &printDialog();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updatePageLabel();
    QGraphicsView *view() const;

    CodePrinter &m_printer;
    std::function<void(QPrinter *)> m_paint;
    QButtonGroup *m_scaleGroup = nullptr;
    ScaleMode m_mode = WholePage;
};

} // namespace zorvo
