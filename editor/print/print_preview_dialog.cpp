/*
 * Shows the pages a paint callback produces and prints them with that same callback. Showing the
 * dialog triggers a refresh, which has the preview widget ask for the pages through the callback
 * and then fits them again. One stored scale mode decides both how the pages are fitted and what
 * the paging keys do, so buttons, right click and refresh all change the scale through a single
 * setter. An event filter on the child widgets catches the keys and the right click before the
 * widgets see them. Printing asks a replaceable print dialog first and then paints straight to the
 * printer.
 */
#include "editor/print/print_preview_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/print/code_printer.h"

namespace zorvo {

// Hands out a reference to one function shared by all dialogs, so assigning to the result replaces
// the print dialog until it is assigned again. False from the function means that nothing gets
// printed.
std::function<bool(QWidget *, QPrinter &)> &PrintPreviewDialog::printDialog()
{
    static std::function<bool(QWidget *, QPrinter &)> dialog = [](QWidget *parent, QPrinter &printer) {
        QPrintDialog dlg(&printer, parent);
        return dlg.exec() == QDialog::Accepted;
    };
    return dialog;
}

// The printer is used by address in the preview and again when printing, and neither takes
// ownership, so it has to outlive the dialog.
PrintPreviewDialog::PrintPreviewDialog(CodePrinter &printer, std::function<void(QPrinter *)> paint, QWidget *parent)
    : QDialog(parent)
    , m_printer(printer)
    , m_paint(std::move(paint))
{
    setObjectName(QStringLiteral("TestPrintPreviewDlg"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QHBoxLayout;
    pageWidthButton = new QToolButton(this);
    pageWidthButton->setObjectName(QStringLiteral("pageWidthButton"));
    pageWidthButton->setText(QStringLiteral("Page width"));
    pageWidthButton->setCheckable(true);
    fullPageButton = new QToolButton(this);
    fullPageButton->setObjectName(QStringLiteral("fullPageButton"));
    fullPageButton->setText(QStringLiteral("Whole page"));
    fullPageButton->setCheckable(true);
    m_scaleGroup = new QButtonGroup(this);
    // Checking one button unchecks the other, which is why setScaleMode only ever sets a check.
    m_scaleGroup->setExclusive(true);
    m_scaleGroup->addButton(pageWidthButton);
    m_scaleGroup->addButton(fullPageButton);
    // clicked comes from the user and not from setChecked, so setScaleMode can check the button
    // without a beep or a second call.
    connect(pageWidthButton, &QToolButton::clicked, this, [this] {
        QApplication::beep();
        setScaleMode(PageWidth);
    });
    connect(fullPageButton, &QToolButton::clicked, this, [this] {
        QApplication::beep();
        setScaleMode(WholePage);
    });
    printerLabel = new QLabel(this);
    printerLabel->setObjectName(QStringLiteral("Label_printer"));
    paperSizeLabel = new QLabel(this);
    paperSizeLabel->setObjectName(QStringLiteral("Label_papersize"));
    pageLabel = new QLabel(this);
    pageLabel->setObjectName(QStringLiteral("Label_page"));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise; with this off on both,
    // Enter neither closes the dialog nor prints.
    closeButton->setAutoDefault(false);
    printButton = new QPushButton(QStringLiteral("Print"), this);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(printButton, &QPushButton::clicked, this, &PrintPreviewDialog::printPages);
    panel->addWidget(pageWidthButton);
    panel->addWidget(fullPageButton);
    panel->addSpacing(12);
    panel->addWidget(printerLabel);
    panel->addSpacing(12);
    panel->addWidget(paperSizeLabel);
    panel->addSpacing(12);
    panel->addWidget(pageLabel);
    panel->addStretch(1);
    panel->addWidget(printButton);
    panel->addWidget(closeButton);
    layout->addLayout(panel);

    preview = new QPrintPreviewWidget(&m_printer, this);
    preview->setObjectName(QStringLiteral("SynEditPrintPreview"));
    // The right click switches the scale here, so no context menu may come up with it.
    preview->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(preview, 1);
    connect(preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *p) {
        if (m_paint)
            m_paint(p);
    });
    connect(preview, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewDialog::updatePageLabel);
    // The paging keys work wherever the focus is in the dialog (the buttons
    // included), and the right click anywhere on the preview.
    preview->installEventFilter(this);
    // Only widgets that exist by now are found, so a control added to the dialog later needs its
    // own installEventFilter. The search is recursive and reaches the view inside the preview too.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    setScaleMode(WholePage);
}

// The preview widget does not expose its view, so it is looked up by type; callers check for null.
QGraphicsView *PrintPreviewDialog::view() const
{
    return preview->findChild<QGraphicsView *>();
}

// Keeps the mode, the fit and the checked button in step. Calling the preview's fit functions
// directly would leave navigate working by the old mode.
void PrintPreviewDialog::setScaleMode(ScaleMode mode)
{
    m_mode = mode;
    if (mode == PageWidth)
        preview->fitToWidth();
    else
        preview->fitInView();
    (mode == PageWidth ? pageWidthButton : fullPageButton)->setChecked(true);
    updatePageLabel();
}

void PrintPreviewDialog::toggleScaleMode()
{
    setScaleMode(m_mode == PageWidth ? WholePage : PageWidth);
}

int PrintPreviewDialog::pageCount() const
{
    return preview->pageCount();
}

int PrintPreviewDialog::currentPage() const
{
    return preview->currentPage();
}

void PrintPreviewDialog::navigate(int key)
{
    // Without pages there is no valid page number to clamp to.
    const int count = pageCount();
    if (count <= 0)
        return;
    QScrollBar *bar = view() ? view()->verticalScrollBar() : nullptr;
    if (m_mode == WholePage) {
        int page = currentPage();
        switch (key) {
        case Qt::Key_PageUp: page = std::max(1, page - 1); break;
        // Stops at the last page: with 5 pages, page 5 gives min(5, 6) = 5.
        case Qt::Key_PageDown: page = std::min(count, page + 1); break;
        case Qt::Key_Home: page = 1; break;
        case Qt::Key_End: page = count; break;
        default: return;
        }
        preview->setCurrentPage(page);
    } else if (bar) {
        // The pages lie one below the other: scrolling by a window height
        // passes from one page to the next at its edge.
        switch (key) {
        // The scroll bar limits the value to its own range, so going past either end needs no
        // check here.
        case Qt::Key_PageUp: bar->setValue(bar->value() - bar->pageStep()); break;
        case Qt::Key_PageDown: bar->setValue(bar->value() + bar->pageStep()); break;
        case Qt::Key_Home: bar->setValue(bar->minimum()); break;
        case Qt::Key_End: bar->setValue(bar->maximum()); break;
        default: return;
        }
    }
    updatePageLabel();
}

void PrintPreviewDialog::updatePageLabel()
{
    // An empty preview reads "Page 0 / 0", whatever current page the widget reports.
    pageLabel->setText(QStringLiteral("Page ") + QString::number(pageCount() > 0 ? currentPage() : 0)
                       + QStringLiteral(" / ") + QString::number(pageCount()));
}

void PrintPreviewDialog::refresh()
{
    const QString name = m_printer.printerName();
    printerLabel->setText(QStringLiteral("printer: ") + (name.isEmpty() ? QStringLiteral("none") : name));
    // The full sheet without regard to margins, rounded to whole millimetres: A4 reads 210 x 297.
    const QRectF paper = m_printer.pageLayout().fullRect(QPageLayout::Millimeter);
    paperSizeLabel->setText(QStringLiteral("papersize: ") + QString::number(qRound(paper.width()))
                            + QStringLiteral(" x ") + QString::number(qRound(paper.height())));
    // Runs the paint callback through paintRequested, so the page count below is that of the new
    // pages.
    preview->updatePreview();
    if (pageCount() > 0)
        preview->setCurrentPage(1);
    // The pages were just rebuilt, so the current mode is applied to them again.
    setScaleMode(m_mode);
}

// Pages are built here and not in the constructor, so each show paints them anew and returns to
// page 1.
void PrintPreviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    refresh();
    // The pages have the keyboard from the start, not the first button.
    if (QGraphicsView *pages = view())
        pages->setFocus(Qt::OtherFocusReason);
}

bool PrintPreviewDialog::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The filter sits on the buttons as well, so the watched widget must be the preview or lie
        // inside it; a right click elsewhere passes through.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton
            && (watched == preview || preview->isAncestorOf(qobject_cast<QWidget *>(watched)))) {
            toggleScaleMode();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Modifiers are not looked at, so Ctrl+Home acts like Home. Returning true keeps the
        // focused widget from handling the key a second time.
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End) {
            navigate(key);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void PrintPreviewDialog::printPages()
{
    if (pageCount() < 1)
        return;
    // Gets the same printer that is painted to below, so choices made on it apply to the output.
    // On cancel nothing is painted and the preview stays open.
    if (!printDialog()(this, m_printer))
        return;
    if (m_paint)
        m_paint(&m_printer);
}

} // namespace zorvo
