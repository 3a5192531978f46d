#pragma once
// The hex editor's print window (settings with a live page preview) and the
// progress dialog that prints a range of pages. The print settings belong to
// the hex view: the window changes them there, so they reach the shared
// settings with the view's property list.
#include <QDialog>
#include <QPicture>
#include <QPrinter>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace zorvo {

class HexView;
class HexPrintLayout;

// "Printing...": prints pages from .. to of the editor on the printer.
class HexPrintProgressDialog : public QDialog
{
    Q_OBJECT
public:
    HexPrintProgressDialog(HexView *editor, const QString &fileName, qint64 fromPage, qint64 toPage,
                           QPrinter &printer, QWidget *parent = nullptr);

    QLabel *printingLabel = nullptr;
    QProgressBar *progress = nullptr;
    QPushButton *cancelButton = nullptr;
    bool cancelled = false;
    // Pages sent to the printer so far.
    qint64 printedPages = 0;

    // The page loop; runs once the dialog is shown.
    void startPrinting();

protected:
    void showEvent(QShowEvent *event) override;

private:
    HexView *m_editor;
    QString m_fileName;
    qint64 m_from;
    qint64 m_to;
    QPrinter &m_printer;
    bool m_started = false;
};

class HexPrintWindow : public QDialog
{
    Q_OBJECT
public:
    HexPrintWindow(HexView *editor, const QString &fileName, QWidget *parent = nullptr);
    ~HexPrintWindow() override;

    enum PrintRange { AllPages, CurrentPage, RangeOfPages, Selection, EditorView };

    // The page layout under the editor's present settings and this printer.
    HexPrintLayout layout() const;
    qint64 pageCount() const;
    void updateControls();
    // The page in the page spinner as the preview; false (and the old
    // preview kept) when it cannot be laid out.
    bool renderPage();
    void showPreview();
    // A change of the print settings: updateControls, renderPage, showPreview;
    // false when the page cannot be rendered.
    bool refresh();
    // Print: the pages chosen by the range group, through printHexPages.
    void printPages();
    QPrinter &printer() { return *m_printer; }

    QSpinBox *pageSpin = nullptr;
    QLabel *pageLabel = nullptr;
    QLabel *pageCountLabel = nullptr;
    QSpinBox *zoomSpin = nullptr;
    QPushButton *printButton = nullptr;
    QPushButton *closeButton = nullptr;
    QButtonGroup *rangeGroup = nullptr;
    QSpinBox *startPageSpin = nullptr;
    QSpinBox *endPageSpin = nullptr;
    QLineEdit *marginTopEdit = nullptr;
    QLineEdit *marginLeftEdit = nullptr;
    QLineEdit *marginRightEdit = nullptr;
    QLineEdit *marginBottomEdit = nullptr;
    QCheckBox *colorsCheck = nullptr;
    QCheckBox *backgroundCheck = nullptr;
    QCheckBox *selectionBoldCheck = nullptr;
    QCheckBox *rulerCheck = nullptr;
    QLineEdit *headerEdit = nullptr;
    QLineEdit *footerEdit = nullptr;
    QPushButton *fontButton = nullptr;
    QScrollArea *previewArea = nullptr;
    QLabel *previewImage = nullptr;
    bool printImmediately = false;
    bool hasPreview() const { return m_hasPreview; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setFlag(int flag, bool on);
    void rangeChanged(int id);
    void marginChanged(QLineEdit *edit);
    void chooseFont();

    HexView *m_editor;
    QString m_fileName;
    std::unique_ptr<QPrinter> m_printer;
    QPicture m_preview;
    bool m_hasPreview = false;
    bool m_updating = false;
};

// Shows the print window modally ("HexPrint " + the file name); with
// `printImmediately` it prints the pages at once and closes.
void executeHexPrint(HexView *editor, const QString &fileName, bool printImmediately, QWidget *parent = nullptr);
// Prints pages from .. to with the progress dialog; true when printed to
// the end and not cancelled. A range whose start lies after its end prints
// nothing and starts no job.
bool printHexPages(HexView *editor, const QString &fileName, qint64 fromPage, qint64 toPage, QPrinter &printer,
                   QWidget *parent = nullptr);

// Tests drive the windows through these instead of modal boxes.
struct HexPrintHooks {
    std::function<int(HexPrintWindow &)> printWindow;
    // Chooses the printer before printing (the print dialog); false cancels.
    std::function<bool(QPrinter &)> choosePrinter;
    // Runs after each printed page (a test may cancel there).
    std::function<void(HexPrintProgressDialog &, qint64 page)> afterPage;
};
HexPrintHooks &hexPrintHooks();

} // namespace zorvo
