#pragma once
// "Print Preview": shows a rich-text document page by page with its header
// and footer and prints it. One window for the whole program (instance()),
// made on first use; the editor and the report generator set its fields and
// show it modally, or only press its Print button.
//
// Keys: Enter switches between page width and the full page; Page Up and Page
// Down scroll to the top or bottom of the page first and then turn the page.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "richtext/print/rich_pagination.h"

class QLabel;
class QPrintDialog;
class QPrinter;
class QScrollArea;
class QToolButton;
namespace zorvo {

class RichDocument;
class PreviewPageWidget;

class PrintPreviewWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PrintPreviewWindow(QWidget *parent = nullptr);
    ~PrintPreviewWindow() override;

    static PrintPreviewWindow *instance();
    // The printer the window paginates for and prints on.
    static QPrinter &printer();

    // ---- fields set by the caller ----
    RichDocument *document = nullptr; // set again before every use
    QString title;       // header, top right
    QString fileName;    // header, top left
    bool reportMode = false; // page 1 without header and footer

    // ---- controls ----
    QToolButton *pageWidthButton = nullptr;
    QToolButton *fullPageButton = nullptr;
    QToolButton *printButton = nullptr;
    QToolButton *closeButton = nullptr;
    QLabel *pageLabel = nullptr;            // "%d of %d"
    QLabel *printerLabel = nullptr;
    QLabel *paperSizeLabel = nullptr;
    QScrollArea *previewArea = nullptr;     // rvpp

    // Binds and paginates the document and shows page 1 in full; false (and
    // nothing shown) when the document has no page.
    bool preparePreview();
    // preparePreview, then the window modally (maximised); Rejected at once
    // for a document without pages.
    int showPreview();
    // The Print button: paginates again and asks for the printer and the pages.
    void printClicked();
    // Prints pages first..last (1-based) on a printer. False when the document
    // has no page.
    bool printPages(QPrinter &printer, int first, int last);

    void zoomPageWidth();
    void zoomFullPage();
    int currentPage() const { return m_page; } // 0-based
    int pageCount() const;
    // Shows page n (0-based, clamped) scrolled to its top or bottom.
    void goToPage(int page, bool bottom = false);
    // The key handling of the window (Enter, Page Up, Page Down); true when handled.
    bool handleKey(int key);

    const RichPagination *pagination() const { return m_pagination.get(); }
    PageDecoration decoration(const RichPagination &pages) const;

    // Runs the print dialog (tests answer it here); empty: the dialog modally.
    static std::function<int(QPrintDialog &)> &printDialogRunner();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<RichPagination> paginate(QPrinter &printer) const;
    void updatePageLabel();
    void layoutPage();
    void showPrinterLabels();

    std::unique_ptr<RichPagination> m_pagination;
    PreviewPageWidget *m_pageWidget = nullptr;
    int m_page = 0;
};

} // namespace zorvo
