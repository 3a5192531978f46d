/*
 * Shows a document page by page as laid out for the printer, and prints it through a dialog.
 * preparePreview() lays out the document for the shared printer and keeps the result in
 * m_pagination. The page widget draws page m_page from it, and layoutPage() sets that widget's
 * size, from which the drawing scale follows. Printing does not use m_pagination: it lays out
 * again for the printer as the dialog left it.
 */
#include "richtext/print/print_preview_window.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "richtext/model/rich_document.h"

// The page on screen: the current page drawn at the widget's size.
namespace zorvo {

class PreviewPageWidget : public QWidget
{
public:
    explicit PreviewPageWidget(PrintPreviewWindow *window) : m_window(window)
    {
        // Qt then does not clear the background, so paintEvent() has to fill the whole widget, and
        // does so before its early return too.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const RichPagination *pages = m_window->pagination();
        if (!pages || pages->pageCount() == 0)
            return;
        // One factor serves both axes, because layoutPage() sizes the widget in the paper's
        // proportions.
        const double scale = width() / pages->paperSize().width();
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // From here on coordinates are the paper's. The margin pen has width 0, which Qt draws one
        // pixel thick at any scale.
        painter.scale(scale, scale);
        pages->drawPage(painter, m_window->currentPage(), m_window->decoration(*pages));
        // The margins as dotted lines.
        painter.setPen(QPen(Qt::gray, 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(pages->printArea());
    }

private:
    PrintPreviewWindow *m_window;
};

namespace {

QToolButton *previewToolButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Without focus on the buttons, a click on one leaves the keys with the preview area.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

PrintPreviewWindow::PrintPreviewWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(800, 600);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("toolPanel"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    pageWidthButton = previewToolButton(QStringLiteral("pageWidthButton"), QStringLiteral("Page Width"), panel);
    fullPageButton = previewToolButton(QStringLiteral("fullPageButton"), QStringLiteral("Full Page"), panel);
    pageWidthButton->setCheckable(true);
    fullPageButton->setCheckable(true);
    // Checking one of the two unchecks the other, so layoutPage() needs to ask only
    // pageWidthButton.
    pageWidthButton->setAutoExclusive(true);
    fullPageButton->setAutoExclusive(true);
    printButton = previewToolButton(QStringLiteral("printButton"), QStringLiteral("Print"), panel);
    closeButton = previewToolButton(QStringLiteral("closeButton"), QStringLiteral("Close"), panel);
    pageLabel = new QLabel(panel);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    printerLabel = new QLabel(panel);
    printerLabel->setObjectName(QStringLiteral("label_printer"));
    paperSizeLabel = new QLabel(panel);
    paperSizeLabel->setObjectName(QStringLiteral("label_papersize"));
    row->addWidget(pageWidthButton);
    row->addWidget(fullPageButton);
    row->addSpacing(12);
    row->addWidget(pageLabel);
    row->addSpacing(12);
    row->addWidget(printButton);
    row->addWidget(closeButton);
    row->addStretch();
    row->addWidget(printerLabel);
    row->addSpacing(12);
    row->addWidget(paperSizeLabel);
    outer->addWidget(panel);

    previewArea = new QScrollArea;
    previewArea->setObjectName(QStringLiteral("rvpp"));
    previewArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    previewArea->setBackgroundRole(QPalette::Dark);
    previewArea->verticalScrollBar()->setSingleStep(10);
    m_pageWidget = new PreviewPageWidget(this);
    previewArea->setWidget(m_pageWidget);
    previewArea->setWidgetResizable(false);
    previewArea->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(previewArea, 1);

    connect(pageWidthButton, &QToolButton::clicked, this, &PrintPreviewWindow::zoomPageWidth);
    connect(fullPageButton, &QToolButton::clicked, this, &PrintPreviewWindow::zoomFullPage);
    connect(printButton, &QToolButton::clicked, this, &PrintPreviewWindow::printClicked);
    connect(closeButton, &QToolButton::clicked, this, &QDialog::reject);

    // The window sees the keys before its controls do.
    previewArea->installEventFilter(this);
    previewArea->viewport()->installEventFilter(this);
    installEventFilter(this);
}

PrintPreviewWindow::~PrintPreviewWindow() = default;

PrintPreviewWindow *PrintPreviewWindow::instance()
{
    // The QPointer turns null when the window is deleted, and the next call makes a new one.
    static QPointer<PrintPreviewWindow> window;
    if (!window) {
        window = new PrintPreviewWindow;
        // Freed with the program, like the other program-wide windows.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window.data(), &QObject::deleteLater);
    }
    return window;
}

QPrinter &PrintPreviewWindow::printer()
{
    // Created on the first call, when the application object must already exist. Preview and
    // printing share it, so settings made in the print dialog carry over to the next preview.
    static QPrinter printer;
    return printer;
}

std::function<int(QPrintDialog &)> &PrintPreviewWindow::printDialogRunner()
{
    static std::function<int(QPrintDialog &)> runner;
    return runner;
}

PageDecoration PrintPreviewWindow::decoration(const RichPagination &) const
{
    PageDecoration d;
    d.title = title;
    d.fileName = fileName;
    d.reportMode = reportMode;
    d.date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    if (document)
        d.font = document->styleSet().charFormat(7).font();
    return d;
}

std::unique_ptr<RichPagination> PrintPreviewWindow::paginate(QPrinter &on) const
{
    // Callers treat null like a layout without pages.
    if (!document)
        return nullptr;
    return std::make_unique<RichPagination>(*document->textDocument(), RichPagination::paperOf(on));
}

int PrintPreviewWindow::pageCount() const
{
    return m_pagination ? m_pagination->pageCount() : 0;
}

void PrintPreviewWindow::showPrinterLabels()
{
    QPrinter &p = printer();
    printerLabel->setText(p.printerName());
    // The label shows the printable area, without the margins, in whole millimetres: 190.4 by
    // 277.6 reads "190 x 278".
    const QRectF printable = p.pageLayout().paintRect(QPageLayout::Millimeter);
    paperSizeLabel->setText(QString::number(std::lround(printable.width())) + QStringLiteral(" x ") +
                            QString::number(std::lround(printable.height())));
}

bool PrintPreviewWindow::preparePreview()
{
    showPrinterLabels();
    m_pagination = paginate(printer());
    m_page = 0;
    // The count is 0 both without a document and for an empty layout. The old page is then
    // dropped, and showPreview() returns without opening the window.
    if (pageCount() == 0) {
        m_pagination.reset();
        m_pageWidget->update();
        return false;
    }
    zoomPageWidth();
    updatePageLabel();
    previewArea->setFocus();
    // The last zoom counts, so a new preview starts in Full Page.
    zoomFullPage();
    return true;
}

int PrintPreviewWindow::showPreview()
{
    if (!preparePreview())
        return QDialog::Rejected;
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void PrintPreviewWindow::layoutPage()
{
    if (!m_pagination)
        return;
    const QSizeF paper = m_pagination->paperSize();
    const QSize view = previewArea->viewport()->size();
    double scale;
    if (pageWidthButton->isChecked()) {
        // The scroll bar takes room from the width when the page is taller.
        const int bar = previewArea->verticalScrollBar()->sizeHint().width();
        // The bar's width is held back while the bar is hidden; once it shows, the viewport is
        // already narrower. An 800-pixel view with a 16-pixel bar gives 784 in both states, so the
        // page keeps its width when the bar appears.
        scale = std::max(1, view.width() - (previewArea->verticalScrollBar()->isVisible() ? 0 : bar)) / paper.width();
    } else {
        // The tighter side decides: a view of 800 x 600 and paper of 500 x 750 give min(1.6, 0.8)
        // = 0.8, a page of 400 x 600.
        scale = std::min(view.width() / paper.width(), view.height() / paper.height());
    }
    scale = std::max(scale, 0.01);
    m_pageWidget->resize(std::max(1, int(paper.width() * scale)), std::max(1, int(paper.height() * scale)));
    m_pageWidget->update();
}

void PrintPreviewWindow::zoomPageWidth()
{
    // Must come before layoutPage(), which reads the button. setChecked() does not emit clicked(),
    // so the slot is not called again.
    pageWidthButton->setChecked(true);
    layoutPage();
    previewArea->verticalScrollBar()->setValue(0);
    previewArea->setFocus();
}

void PrintPreviewWindow::zoomFullPage()
{
    fullPageButton->setChecked(true);
    layoutPage();
    previewArea->verticalScrollBar()->setValue(0);
    previewArea->setFocus();
}

void PrintPreviewWindow::goToPage(int page, bool bottom)
{
    if (pageCount() == 0)
        return;
    // Pages count from 0, and a number out of range goes to the nearest end: with 3 pages, 7
    // becomes 2.
    m_page = std::clamp(page, 0, pageCount() - 1);
    m_pageWidget->update();
    QScrollBar *bar = previewArea->verticalScrollBar();
    bar->setValue(bottom ? bar->maximum() : 0);
    updatePageLabel();
}

void PrintPreviewWindow::updatePageLabel()
{
    pageLabel->setText(QStringLiteral("%1 of %2").arg(m_page + 1).arg(pageCount()));
}

bool PrintPreviewWindow::handleKey(int key)
{
    QScrollBar *bar = previewArea->verticalScrollBar();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (pageWidthButton->isChecked())
            zoomFullPage();
        else
            zoomPageWidth();
        break;
    case Qt::Key_PageUp:
        // The first press scrolls to the top, the next one shows the previous page at its bottom.
        // With the whole page in view the bar has no range, so each press turns a page. At the top
        // of the first page nothing moves, but the key still counts as handled.
        if (bar->value() > bar->minimum())
            bar->setValue(bar->minimum());
        else if (m_page > 0)
            goToPage(m_page - 1, true);
        break;
    case Qt::Key_PageDown:
        if (bar->value() < bar->maximum())
            bar->setValue(bar->maximum());
        else if (m_page + 1 < pageCount())
            goToPage(m_page + 1, false);
        break;
    default:
        // Other keys go on to the dialog, so Escape still closes the preview.
        return false;
    }
    updatePageLabel();
    previewArea->setFocus();
    return true;
}

bool PrintPreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(key->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PrintPreviewWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutPage();
}

bool PrintPreviewWindow::printPages(QPrinter &on, int first, int last)
{
    // Laid out afresh for this printer, whose paper may differ from the preview's.
    const std::unique_ptr<RichPagination> pages = paginate(on);
    if (!pages || pages->pageCount() == 0)
        return false;
    on.setDocName(QStringLiteral("Zorvo"));
    on.setCopyCount(1);
    on.setCollateCopies(false);
    return pages->print(on, first, last, decoration(*pages));
}

void PrintPreviewWindow::printClicked()
{
    QPrinter &p = printer();
    // The dialog needs the page count for its range. printPages() lays out again afterwards, since
    // another paper may be chosen in the dialog.
    const std::unique_ptr<RichPagination> pages = paginate(p);
    if (!pages || pages->pageCount() == 0)
        return;
    const int count = pages->pageCount();
    // Printing can start without the preview open; the dialog then belongs to the active window.
    QPrintDialog dialog(&p, isVisible() ? this : QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // Without a configured printer, printing to a file is the only way to paper.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(1, count);
    dialog.setFromTo(1, count);
    // A runner, when set, replaces the modal loop, and its result counts as the dialog's.
    const int result = printDialogRunner() ? printDialogRunner()(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    int first = 1;
    int last = count;
    // Page numbers count from 1 here. The printer's from and to pages are read only when a range
    // was chosen; otherwise the range stays at 1 to count.
    if (p.printRange() == QPrinter::PageRange) {
        first = p.fromPage();
        last = p.toPage();
    }
    // Qt stacks override cursors, so each one set needs its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    printPages(p, first, last);
    QApplication::restoreOverrideCursor();
}

} // namespace zorvo
