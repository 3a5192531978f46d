/*
 * Edits a hex view's print settings beside a scaled page preview and sends a range of pages to a
 * printer. A changed print setting is read from the editor, altered and written back, after which
 * refresh refills the controls, records the page as a QPicture and scales it into the scroll area.
 * m_updating is set while the controls are refilled, so that their signals do not start that round
 * again. Printing picks a page range and a printer, then runs a modal progress dialog whose page
 * loop is started by its first show event. Preview and print both get their layout from layoutFor,
 * so they follow the same settings.
 */
#include "tools/hex/hex_print_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "tools/hex/hex_print_layout.h"
#include "tools/hex/hex_view.h"

namespace zorvo {

namespace {

// The full sheet, without the printer's own margins taken off. A printer that reports an empty
// page size counts as A4, so the layout does not have to work on a zero page.
QSizeF paperMm(const QPrinter &printer)
{
    const QSizeF s = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    return s.isEmpty() ? QSizeF(210, 297) : s;
}

// Takes the editor's state as it is at the call: settings, selection and visible rows. Which of
// them limits the printed bytes is decided later by the print flags inside the layout. Without a
// selection none is passed on, and the layout then falls back to a wider range.
HexPrintLayout layoutFor(HexView *editor, const QString &fileName, const QPrinter &printer)
{
    HexPrintLayout l(editor->document(), editor->settings(), fileName, paperMm(printer));
    if (editor->selectionCount() > 0)
        l.setSelection(editor->selectionStart(), editor->selectionEnd());
    l.setViewRows(editor->topRow(), editor->visibleRowCount());
    return l;
}

} // namespace

HexPrintHooks &hexPrintHooks()
{
    // One shared object, made on first use and handed out by reference, so a hook set by one
    // caller is seen by the whole program until it is replaced.
    static HexPrintHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// Progress

HexPrintProgressDialog::HexPrintProgressDialog(HexView *editor, const QString &fileName, qint64 fromPage,
                                               qint64 toPage, QPrinter &printer, QWidget *parent)
    : QDialog(parent), m_editor(editor), m_fileName(fileName), m_from(fromPage), m_to(toPage), m_printer(printer)
{
    setObjectName(QStringLiteral("hexPrintProgress"));
    setWindowTitle(QStringLiteral("Printing..."));
    auto *layout = new QVBoxLayout(this);
    printingLabel = new QLabel(QStringLiteral("From:"));
    printingLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(printingLabel);
    progress = new QProgressBar;
    layout->addWidget(progress);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(cancelButton, 0, Qt::AlignCenter);
    // The flag stops the page loop, which sees it after its next processEvents; reject alone would
    // only hide the dialog while the loop went on printing.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        cancelled = true;
        reject();
    });
    resize(227, 81);
}

// m_started keeps a second show of the dialog, for example after it was hidden, from printing the
// pages again.
void HexPrintProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        // Once the dialog is on screen.
        QTimer::singleShot(0, this, &HexPrintProgressDialog::startPrinting);
    }
}

void HexPrintProgressDialog::startPrinting()
{
    m_printer.setDocName(QStringLiteral("TMPHexEditorEx Print Job"));
    // One layout serves the whole job, so settings changed in the editor meanwhile do not affect
    // the later pages.
    const HexPrintLayout layout = layoutFor(m_editor, m_fileName, m_printer);
    // QProgressBar works with int, so page numbers are cut at INT_MAX. The upper end is never
    // below the lower one, even when the range is reversed and the loop does not run.
    progress->setRange(int(std::min<qint64>(m_from, INT_MAX)), int(std::min<qint64>(std::max(m_from, m_to), INT_MAX)));
    QPainter painter;
    QString error;
    // The job begins with its first page, so that a range without pages
    // sends nothing to the printer (and writes no empty PDF file).
    for (qint64 p = m_from; p <= m_to; ++p) {
        progress->setValue(int(std::min<qint64>(p, INT_MAX)));
        printingLabel->setText(QStringLiteral("Printing page %1 of %2").arg(p).arg(m_to));
        // The loop blocks the event loop, so this call is what repaints the label and bar and lets
        // a click on Cancel arrive. The flag is tested straight after it, before the page is
        // started.
        QCoreApplication::processEvents();
        if (cancelled)
            break;
        // begin already opens the first page; newPage is called for the later ones only, or the
        // job would start with a blank sheet.
        if (!painter.isActive()) {
            if (!painter.begin(&m_printer)) {
                error = QStringLiteral("The printer could not be started.");
                break;
            }
        } else if (!m_printer.newPage()) {
            error = QStringLiteral("The printer stopped after page %1.").arg(p - 1);
            break;
        }
        // The scale is set anew for each page. Without save and restore it would multiply with
        // that of the page before.
        painter.save();
        // The layout draws in tenths of a millimetre, 254 to the inch. At 1200 dots per inch the
        // scale is about 4.72, so a page width of 2100 units becomes about 9921 dots.
        const double scale = m_printer.resolution() / 254.0;
        painter.scale(scale, scale);
        layout.drawPage(painter, p);
        painter.restore();
        ++printedPages;
        if (hexPrintHooks().afterPage)
            hexPrintHooks().afterPage(*this, p);
    }
    // Reached also when the afterPage hook sets the flag on the last page, where the loop ends
    // without testing it again. Such a job still counts as cancelled.
    if (cancelled) {
        if (painter.isActive()) {
            // The abort has to come before end, because end would finish the job and hand it over.
            m_printer.abort();
            painter.end();
            // An aborted PDF is no document: nothing is left of it.
            if (m_printer.outputFormat() == QPrinter::PdfFormat && !m_printer.outputFileName().isEmpty())
                QFile::remove(m_printer.outputFileName());
        }
        // After a click on Cancel the dialog is rejected already; this call closes it when only
        // the flag was set, as the hook may do.
        reject();
        return;
    }
    if (painter.isActive())
        painter.end();
    if (!error.isEmpty())
        DialogService::showMessage(error, this);
    accept();
}

// The printer is held by reference and has to outlive the call. exec shows the dialog, the show
// event queues startPrinting, and the result comes back once that has closed the dialog.
bool printHexPages(HexView *editor, const QString &fileName, qint64 fromPage, qint64 toPage, QPrinter &printer,
                   QWidget *parent)
{
    HexPrintProgressDialog dialog(editor, fileName, fromPage, toPage, printer, parent);
    const int result = dialog.exec();
    return result == QDialog::Accepted && !dialog.cancelled;
}

// ---------------------------------------------------------------------------
// The print window

HexPrintWindow::HexPrintWindow(HexView *editor, const QString &fileName, QWidget *parent)
    : QDialog(parent), m_editor(editor), m_fileName(fileName), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("hexPrintWindow"));
    setWindowTitle(QStringLiteral("HexPrint ") + fileName);
    setSizeGripEnabled(true);
    setMinimumSize(600, 470);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Puts the painter's origin at the corner of the sheet instead of the printable area, so the
    // margins of the layout are measured from the paper's edge.
    m_printer->setFullPage(true);

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    pageLabel = new QLabel(QStringLiteral("Page:"));
    top->addWidget(pageLabel);
    pageSpin = new QSpinBox;
    // A start value only; updateControls sets the real maximum from the page count.
    pageSpin->setRange(1, 1);
    top->addWidget(pageSpin);
    pageCountLabel = new QLabel;
    top->addWidget(pageCountLabel);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("Zoom")));
    zoomSpin = new QSpinBox;
    zoomSpin->setRange(50, 500);
    zoomSpin->setSingleStep(50);
    zoomSpin->setValue(100);
    zoomSpin->setSuffix(QStringLiteral(" %"));
    top->addWidget(zoomSpin);
    top->addStretch();
    printButton = new QPushButton(QStringLiteral("Print"));
    closeButton = new QPushButton(QStringLiteral("Close"));
    top->addWidget(printButton);
    top->addWidget(closeButton);
    outer->addLayout(top);

    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *rangeBox = new QGroupBox(QStringLiteral("Print"));
    auto *rangeLayout = new QGridLayout(rangeBox);
    rangeGroup = new QButtonGroup(this);
    // The position in this list becomes the button's id and is compared with PrintRange, so both
    // must keep the same order.
    const char *const items[5] = {"All Pages", "Current Pages", "Range of Pages", "Selection", "Editor View"};
    for (int i = 0; i < 5; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(items[i]));
        rangeGroup->addButton(b, i);
        rangeLayout->addWidget(b, i, 0, 1, 4);
    }
    rangeGroup->button(CurrentPage)->setChecked(true);
    startPageSpin = new QSpinBox;
    endPageSpin = new QSpinBox;
    for (QSpinBox *s : {startPageSpin, endPageSpin}) {
        s->setRange(1, 10);
        s->setValue(1);
        s->setEnabled(false);
    }
    rangeLayout->addWidget(new QLabel(QStringLiteral("form")), 5, 0);
    rangeLayout->addWidget(startPageSpin, 5, 1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("to")), 5, 2);
    rangeLayout->addWidget(endPageSpin, 5, 3);
    left->addWidget(rangeBox);

    auto *marginBox = new QGroupBox(QStringLiteral("Margins (Millimeters):"));
    auto *ml = new QGridLayout(marginBox);
    marginTopEdit = new QLineEdit;
    marginLeftEdit = new QLineEdit;
    marginRightEdit = new QLineEdit;
    marginBottomEdit = new QLineEdit;
    ml->addWidget(marginTopEdit, 0, 1);
    ml->addWidget(marginLeftEdit, 1, 0);
    ml->addWidget(marginRightEdit, 1, 2);
    ml->addWidget(marginBottomEdit, 2, 1);
    left->addWidget(marginBox);
    colorsCheck = new QCheckBox(QStringLiteral("Print colors"));
    backgroundCheck = new QCheckBox(QStringLiteral("Use background color"));
    selectionBoldCheck = new QCheckBox(QStringLiteral("Highlight selection"));
    rulerCheck = new QCheckBox(QStringLiteral("Print ruler"));
    for (QCheckBox *c : {colorsCheck, backgroundCheck, selectionBoldCheck, rulerCheck})
        left->addWidget(c);
    left->addWidget(new QLabel(QStringLiteral("Page Header:")));
    headerEdit = new QLineEdit;
    left->addWidget(headerEdit);
    left->addWidget(new QLabel(QStringLiteral("Page Footer:")));
    footerEdit = new QLineEdit;
    left->addWidget(footerEdit);
    fontButton = new QPushButton(QStringLiteral("Font..."));
    left->addWidget(fontButton);
    left->addStretch();
    body->addLayout(left);

    previewArea = new QScrollArea;
    previewArea->setBackgroundRole(QPalette::Dark);
    previewArea->setFrameShape(QFrame::NoFrame);
    previewArea->setAlignment(Qt::AlignCenter);
    previewImage = new QLabel;
    // The scroll area does not resize its widget by default, so showPreview gives the label its
    // size itself.
    previewArea->setWidget(previewImage);
    body->addWidget(previewArea, 1);
    outer->addLayout(body, 1);

    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(printButton, &QPushButton::clicked, this, &HexPrintWindow::printPages);
    // Lowering the maximum in updateControls can change the page and fire this signal; m_updating
    // holds it back, since refresh renders the page itself right afterwards.
    connect(pageSpin, &QSpinBox::valueChanged, this, [this] {
        if (m_updating)
            return;
        // After a page change a page that cannot be drawn is passed over.
        if (renderPage())
            showPreview();
    });
    // Zoom only rescales the recorded picture; the page is not laid out again.
    connect(zoomSpin, &QSpinBox::valueChanged, this, [this] { showPreview(); });
    // The box is the inverse of the stored flag: checked means pfMonochrome is cleared.
    connect(colorsCheck, &QCheckBox::toggled, this, [this](bool on) { setFlag(pfMonochrome, !on); });
    connect(backgroundCheck, &QCheckBox::toggled, this, [this](bool on) { setFlag(pfUseBackgroundColor, on); });
    connect(selectionBoldCheck, &QCheckBox::toggled, this, [this](bool on) { setFlag(pfSelectionBold, on); });
    connect(rulerCheck, &QCheckBox::toggled, this, [this](bool on) { setFlag(pfIncludeRuler, on); });
    // idClicked comes from the user's clicks only. Checking a button in code, as the constructor
    // does, does not run rangeChanged and leaves the flags alone.
    connect(rangeGroup, &QButtonGroup::idClicked, this, &HexPrintWindow::rangeChanged);
    for (QLineEdit *e : {marginTopEdit, marginLeftEdit, marginRightEdit, marginBottomEdit})
        connect(e, &QLineEdit::textChanged, this, [this, e] { marginChanged(e); });
    for (QLineEdit *e : {headerEdit, footerEdit})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (m_updating)
                return;
            // Both texts are stored whichever field changed; the other one still equals its
            // setting, so writing it changes nothing.
            HexViewSettings s = m_editor->settings();
            s.print.pageHeader = headerEdit->text();
            s.print.pageFooter = footerEdit->text();
            m_editor->setSettings(s);
            if (!refresh())
                DialogService::showMessage(QStringLiteral("The page cannot be laid out."), this);
        });
    connect(fontButton, &QPushButton::clicked, this, &HexPrintWindow::chooseFont);

    // As the window opens.
    if (m_editor->settings().print.flags & pfSelectionOnly)
        rangeGroup->button(Selection)->setChecked(true);
    // Fills the controls and records the first page. The scroll area has no final size yet, so
    // showEvent scales the preview once more.
    refresh();
    resize(760, 560);
}

HexPrintWindow::~HexPrintWindow() = default;

// Built anew on each call and not kept, so it cannot lag behind a change in the editor or the
// printer.
HexPrintLayout HexPrintWindow::layout() const
{
    return layoutFor(m_editor, m_fileName, *m_printer);
}

qint64 HexPrintWindow::pageCount() const
{
    return layout().pageCount();
}

// Copies the editor's settings into the controls. m_updating stays set from start to end, because
// setChecked, setText and setMaximum emit the signals that would otherwise write half-filled
// controls back to the editor.
void HexPrintWindow::updateControls()
{
    m_updating = true;
    HexViewSettings s = m_editor->settings();
    int &flags = s.print.flags;
    colorsCheck->setChecked(!(flags & pfMonochrome));
    backgroundCheck->setEnabled(colorsCheck->isChecked());
    // Without colours the box is shown unchecked, yet the stored flag stays, because setFlag
    // returns early during the update. Switching colours on again brings the old choice back. The
    // bold box works likewise when the range is Selection.
    backgroundCheck->setChecked(colorsCheck->isChecked() && (flags & pfUseBackgroundColor));
    const bool selection = rangeGroup->checkedId() == Selection;
    selectionBoldCheck->setEnabled(!selection);
    selectionBoldCheck->setChecked(!selection && (flags & pfSelectionBold));
    rulerCheck->setEnabled(s.showRuler);
    // Unlike the flags above, this one is really removed from the settings: when the view shows no
    // ruler, the print flag goes and does not return with the view's ruler.
    if (!s.showRuler && (flags & pfIncludeRuler)) {
        flags &= ~pfIncludeRuler;
        m_editor->setSettings(s);
    }
    rulerCheck->setChecked(flags & pfIncludeRuler);
    marginTopEdit->setText(QString::number(s.print.marginTop));
    marginLeftEdit->setText(QString::number(s.print.marginLeft));
    marginRightEdit->setText(QString::number(s.print.marginRight));
    marginBottomEdit->setText(QString::number(s.print.marginBottom));
    qint64 pages = pageCount();
    // A page without room for a row gives 0 pages. The spinner still needs a maximum of at least
    // its minimum of 1.
    if (pages < 1)
        pages = 1;
    const int maxPage = int(std::min<qint64>(pages, INT_MAX));
    // A page beyond the new maximum is pulled back to it, so renderPage afterwards asks for a page
    // inside the range.
    pageSpin->setMaximum(maxPage);
    const bool several = pages > 1;
    for (QWidget *w : {static_cast<QWidget *>(pageLabel), static_cast<QWidget *>(pageSpin),
                       static_cast<QWidget *>(pageCountLabel)})
        w->setEnabled(several);
    pageCountLabel->setText(QStringLiteral("of %1").arg(pages));
    headerEdit->setText(s.print.pageHeader);
    footerEdit->setText(s.print.pageFooter);
    m_updating = false;
}

bool HexPrintWindow::renderPage()
{
    const HexPrintLayout l = layout();
    // Tested before m_preview is touched, so on failure the last good picture stays on screen.
    if (!l.isValid())
        return false;
    m_preview = l.picture(pageSpin->value());
    m_hasPreview = true;
    return true;
}

// Scales the recorded page to the window and zoom without laying it out again, which makes it
// cheap enough for each resize.
void HexPrintWindow::showPreview()
{
    if (!m_hasPreview)
        return;
    const QSizeF mm = paperMm(*m_printer);
    const QSize size = hexPreviewSize(mm, previewArea->size(), zoomSpin->value());
    // A scroll area no larger than the 16 pixels of border leaves nothing to draw on; the old
    // pixmap stays.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From tenths of a millimetre to pixels: a sheet 210 mm wide shown 420 pixels wide gives 420 /
    // 2100 = 0.2.
    p.scale(size.width() / (mm.width() * 10.0), size.height() / (mm.height() * 10.0));
    p.drawPicture(0, 0, m_preview);
    p.end();
    previewImage->setPixmap(QPixmap::fromImage(image));
    previewImage->resize(size);
}

bool HexPrintWindow::refresh()
{
    // Must come first: it corrects the ruler flag and the page number that renderPage then uses.
    updateControls();
    if (!renderPage())
        return false;
    showPreview();
    return true;
}

void HexPrintWindow::setFlag(int flag, bool on)
{
    if (m_updating)
        return;
    HexViewSettings s = m_editor->settings();
    s.print.flags = on ? (s.print.flags | flag) : (s.print.flags & ~flag);
    m_editor->setSettings(s);
    if (!refresh())
        DialogService::showMessage(QStringLiteral("The page cannot be laid out."), this);
}

void HexPrintWindow::rangeChanged(int id)
{
    if (m_updating)
        return;
    HexViewSettings s = m_editor->settings();
    // Both limits are cleared before one is set, so they exclude each other. All Pages, Current
    // Pages and Range of Pages leave both off, and the layout then covers the whole document.
    s.print.flags &= ~(pfSelectionOnly | pfCurrentViewOnly);
    const bool range = id == RangeOfPages;
    startPageSpin->setEnabled(range);
    endPageSpin->setEnabled(range);
    if (range) {
        const int pages = int(std::clamp<qint64>(pageCount(), 1, INT_MAX));
        startPageSpin->setMaximum(pages);
        endPageSpin->setMaximum(pages);
    }
    if (id == Selection)
        s.print.flags |= pfSelectionOnly;
    if (id == EditorView)
        s.print.flags |= pfCurrentViewOnly;
    m_editor->setSettings(s);
    if (!refresh())
        DialogService::showMessage(QStringLiteral("The page cannot be laid out."), this);
}

void HexPrintWindow::marginChanged(QLineEdit *edit)
{
    // An emptied field is taken as a number still being typed. Handling it would make refresh
    // write the old margin back under the user's cursor.
    if (m_updating || edit->text().isEmpty())
        return;
    HexViewSettings s = m_editor->settings();
    const HexPrintOptions kept = s.print;
    // Accepts whole numbers from 0 up. For a text such as "2.5" the margin stays, and refresh puts
    // the stored number back into the field.
    auto take = [](QLineEdit *e, int &margin) {
        bool ok = false;
        const int v = e->text().trimmed().toInt(&ok);
        if (ok && v >= 0)
            margin = v; // a text that is no number keeps the margin
    };
    take(marginTopEdit, s.print.marginTop);
    take(marginLeftEdit, s.print.marginLeft);
    take(marginRightEdit, s.print.marginRight);
    take(marginBottomEdit, s.print.marginBottom);
    m_editor->setSettings(s);
    if (refresh())
        return;
    // Margins that leave no room: back to the previous ones, else to 0.
    s.print = kept;
    // Only the print options were changed in this copy, so restoring them brings back the former
    // state in full. The previous margins can fail too, for instance on a smaller sheet, which is
    // why zero margins are the last resort.
    m_editor->setSettings(s);
    if (!refresh()) {
        s.print.marginLeft = s.print.marginTop = s.print.marginRight = s.print.marginBottom = 0;
        m_editor->setSettings(s);
        refresh();
    }
    DialogService::messageDlg(QStringLiteral("Invalid page margins."), DlgType::Error, mbOK, this);
}

void HexPrintWindow::chooseFont()
{
    HexViewSettings s = m_editor->settings();
    // A reference into s, so it must be used before the fields of printFont are overwritten below.
    const HexFontSetting &start = s.useEditorFontForPrinting ? s.font : s.printFont;
    QFont f(start.name);
    f.setPixelSize(start.height);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, f, this, QStringLiteral("Font"), QFontDialog::MonospacedFonts);
    if (!ok)
        return;
    s.printFont.name = chosen.family();
    // A font given in points has a pixel size of -1 and is converted at 96 per inch: 12 points
    // give 16.5, cut to 16.
    s.printFont.height = chosen.pixelSize() > 0 ? chosen.pixelSize() : int(chosen.pointSizeF() * 96.0 / 72.0 + 0.5);
    s.printFont.bold = chosen.bold();
    s.printFont.italic = chosen.italic();
    // Without this the layout would go on using the editor's font and the choice would have no
    // effect.
    s.useEditorFontForPrinting = false;
    m_editor->setSettings(s);
    refresh();
}

void HexPrintWindow::printPages()
{
    // All pages of the layout. This also serves Selection and Editor View, since their flags
    // already limit the layout to those bytes and its pages are counted from 1.
    qint64 from = 1;
    qint64 to = pageCount();
    switch (rangeGroup->checkedId()) {
    case CurrentPage:
        from = to = pageSpin->value();
        break;
    case RangeOfPages:
        from = startPageSpin->value();
        to = endPageSpin->value();
        break;
    default:
        break;
    }
    if (hexPrintHooks().choosePrinter) {
        if (!hexPrintHooks().choosePrinter(*m_printer))
            return;
    } else {
        QPrintDialog dialog(m_printer.get(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    printHexPages(m_editor, m_fileName, from, to, *m_printer, this);
}

void HexPrintWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only now does the scroll area have its real size; the preview made in the constructor was
    // scaled to a provisional one.
    showPreview();
    if (printImmediately) {
        // Cleared before the timer is set, so another show event cannot print a second time. The
        // timer lets the window appear first; afterwards it closes even if the printing was
        // cancelled.
        printImmediately = false;
        QTimer::singleShot(0, this, [this] {
            printPages();
            accept();
        });
    }
}

void HexPrintWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    showPreview();
}

// The window writes each change straight to the editor, so closing it in whatever way does not
// undo the settings.
void executeHexPrint(HexView *editor, const QString &fileName, bool printImmediately, QWidget *parent)
{
    HexPrintWindow window(editor, fileName, parent);
    window.printImmediately = printImmediately;
    if (hexPrintHooks().printWindow)
        hexPrintHooks().printWindow(window);
    else
        window.exec();
}

} // namespace zorvo
