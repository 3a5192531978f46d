/*
 * Edits a formula as text beside a picture of it. `Formula` carries the value in and out:
 * activate() moves a leading size command into the spin box and the rest into the editor, and
 * render() joins both again and draws the result, with wipe() clearing the picture when there is
 * none. Since showing the dialog runs activate(), `Formula` has to be set before that. Template
 * files 1 to 9 become tabs of buttons that insert text at the caret, and file 0 is the help text,
 * which is saved on closing.
 */
#include "richtext/formula/formula_editor_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <queue>

#include "platform/dialog_service.h"
#include "richtext/formula/formula_renderer.h"
#include "richtext/formula/formula_templates.h"
#include "richtext/spelling/word_list_file.h"

namespace zorvo {

namespace {

// Size of the blank picture that wipe() creates when no formula has been drawn yet.
constexpr QSize PreviewSize(400, 160);

// A file that is absent and one that can't be read both give an empty list. loadTemplatePage()
// takes that as "no page", and the help text stays blank.
QStringList readFormulaTemplate(int n)
{
    QStringList lines;
    const QString file = formulaTemplateFile(n);
    if (!QFileInfo::exists(file) || !readWordListFile(file, lines))
        return {};
    return lines;
}

} // namespace

// The position in this list is the value of the size box, so the order must stay and the count
// must match its range of 0 to 7. The blank at the end belongs to each command: it separates the
// command from the formula, and activate() compares with it included.
const std::array<QString, 8> &FormulaEditorDialog::sizeCommands()
{
    static const std::array<QString, 8> commands{
        QStringLiteral("\\tiny "),  QStringLiteral("\\small "), QStringLiteral("\\normalsize "),
        QStringLiteral("\\large "), QStringLiteral("\\Large "), QStringLiteral("\\LARGE "),
        QStringLiteral("\\huge "),  QStringLiteral("\\Huge ")};
    return commands;
}

FormulaEditorDialog::FormulaEditorDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_edit_formula"));
    setWindowTitle(QStringLiteral("MimeTex  Formula  Editor"));
    resize(640, 360);
    auto *outer = new QHBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal);
    outer->addWidget(split);

    auto *left = new QSplitter(Qt::Vertical);
    formulaEdit = new QPlainTextEdit;
    formulaEdit->setObjectName(QStringLiteral("formulaEdit"));
    QPalette p = formulaEdit->palette();
    p.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1)); // the info-tip background
    formulaEdit->setPalette(p);
    // Key releases in the editor reach eventFilter(), which redraws the picture.
    formulaEdit->installEventFilter(this);
    left->addWidget(formulaEdit);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel_formula"));
    panel->setAutoFillBackground(true);
    auto *panelLayout = new QVBoxLayout(panel);
    preview = new QLabel;
    preview->setObjectName(QStringLiteral("preview"));
    preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panelLayout->addWidget(preview);
    left->addWidget(panel);
    split->addWidget(left);

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("pages"));
    helpEdit = new QPlainTextEdit;
    helpEdit->setObjectName(QStringLiteral("Memo_help"));
    helpEdit->setEnabled(false);
    // Help is tab 0. Placing template pages from index 1 and the test in editClicked() both rely
    // on it.
    pages->addTab(helpEdit, QStringLiteral("Help"));
    rightLayout->addWidget(pages, 1);
    auto *buttons = new QHBoxLayout;
    sizeSpin = new QSpinBox;
    sizeSpin->setObjectName(QStringLiteral("Spin_Size"));
    sizeSpin->setRange(0, 7);
    sizeSpin->setValue(DefaultSize);
    editButton = new QPushButton(QStringLiteral("Edit"));
    okButton = new QPushButton(QStringLiteral("OK"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    // Otherwise Enter, pressed in the size box for example, would click one of these buttons and
    // might close the dialog.
    for (QPushButton *b : {editButton, okButton, cancelButton})
        b->setAutoDefault(false);
    buttons->addWidget(sizeSpin);
    buttons->addWidget(editButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    rightLayout->addLayout(buttons);
    split->addWidget(right);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(editButton, &QPushButton::clicked, this, &FormulaEditorDialog::editClicked);
    // Before the first activation the editor is still empty, and render() would overwrite the
    // caller's `Formula` with that empty text.
    connect(sizeSpin, &QSpinBox::valueChanged, this, [this] {
        if (!m_firstActivation)
            render();
    });

    QStringList help = readFormulaTemplate(0);
    helpEdit->setPlainText(help.join(QLatin1Char('\n')));
    // Marks the loaded text as saved, so that saveHelp() writes the file only after an edit.
    helpEdit->document()->setModified(false);
    for (int n = 1; n <= 9; ++n)
        loadTemplatePage(n);
}

// Gives the tab index, or -1 when the template has no page at present.
int FormulaEditorDialog::pageIndexOfTemplate(int n) const
{
    return m_pageWidgets[size_t(n)] ? pages->indexOf(m_pageWidgets[size_t(n)]) : -1;
}

// Brings one page in line with its file: it is removed when the file gives no lines, inserted when
// it is new, and otherwise emptied and rebuilt. This serves the first load as well as the reload
// after an edit.
void FormulaEditorDialog::loadTemplatePage(int n)
{
    m_templates[size_t(n)] = readFormulaTemplate(n);
    // A reference to the slot, so that creating or deleting the page also updates the array the
    // other methods search.
    QWidget *&page = m_pageWidgets[size_t(n)];
    if (m_templates[size_t(n)].isEmpty()) {
        if (page) {
            // removeTab() takes the page out of the tab widget but does not delete it, and the
            // slot is nulled so that later searches skip it.
            pages->removeTab(pages->indexOf(page));
            delete page;
            page = nullptr;
        }
        return;
    }
    if (!page) {
        page = new QWidget;
        // Pages keep the order of their files.
        int at = 1;
        // Counts the existing pages with lower numbers, starting behind Help. With pages 1 and 3
        // present, page 5 goes to index 3, while page 2 would go to index 2 and push page 3 back.
        for (int k = 1; k < n; ++k)
            if (m_pageWidgets[size_t(k)])
                ++at;
        // The caption stays empty for now; buildTemplatePage() sets it and needs the page to be in
        // the tab widget to find its index.
        pages->insertTab(at, page, QString());
    } else {
        // Rebuilt in place: every control of the page goes.
        qDeleteAll(page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    }
    buildTemplatePage(n, page);
}

// Places the controls at the fixed rectangles of the computed layout, which measures texts in the
// dialog's font. No layout manager is involved, so the page does not rearrange itself when
// resized.
void FormulaEditorDialog::buildTemplatePage(int n, QWidget *page)
{
    const QFontMetrics metrics(font());
    const FormulaTemplateLayout layout = layoutFormulaTemplate(
        m_templates[size_t(n)], [&metrics](const QString &text) { return metrics.horizontalAdvance(text); });
    pages->setTabText(pages->indexOf(page), layout.caption);
    for (const FormulaTemplateLayout::Button &b : layout.buttons) {
        auto *button = new QToolButton(page);
        button->setAutoRaise(true);
        button->setText(b.text);
        button->setGeometry(b.rect);
        button->setProperty("tag", b.line);
        // The button remembers a line number and not the text. That works because a reload
        // replaces the buttons together with the lines they point to.
        const int line = b.line;
        connect(button, &QToolButton::clicked, this, [this, n, line] { templateClicked(n, line); });
        // Children added to a page that is already visible stay hidden until shown, which matters
        // when a page is rebuilt after an edit.
        button->show();
    }
    for (const QRect &r : layout.separators) {
        auto *line = new QFrame(page);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(r);
        line->show();
    }
    for (const QRect &r : layout.columnLines) {
        auto *line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(r);
        line->show();
    }
    // The window only ever grows.
    const QSize need = layout.size + (size() - pages->size());
    resize(std::max(width(), need.width()), std::max(height(), need.height()));
}

void FormulaEditorDialog::templateClicked(int n, int line)
{
    const QStringList &lines = m_templates[size_t(n)];
    if (line < 0 || line >= lines.size())
        return;
    // Replaces a selection if there is one. Inserting from code causes no key release, so the
    // picture is redrawn explicitly.
    formulaEdit->textCursor().insertText(lines[line]);
    render();
}

// On the Help tab the button switches editing of the help text on and off. On a template page it
// opens the file's lines in a second dialog, writes them back and reloads the page.
void FormulaEditorDialog::editClicked()
{
    const int index = pages->currentIndex();
    if (index <= 0) {
        helpEdit->setEnabled(!helpEdit->isEnabled());
        return;
    }
    int n = 0;
    // The tab index is not the template number, because templates without lines have no tab: with
    // template 2 absent, tab 2 belongs to template 3.
    for (int k = 1; k <= 9; ++k)
        if (m_pageWidgets[size_t(k)] && pages->indexOf(m_pageWidgets[size_t(k)]) == index)
            n = k;
    if (n == 0)
        return;
    FormulaTemplatesDialog editor(this);
    editor.setWindowTitle(QFileInfo(formulaTemplateFile(n)).fileName());
    editor.textEdit->setPlainText(m_templates[size_t(n)].join(QLatin1Char('\n')));
    if (editor.exec() != QDialog::Accepted)
        return;
    QString error;
    const QStringList lines = editor.textEdit->toPlainText().split(QLatin1Char('\n'));
    // On failure the message is shown and the page keeps its old buttons; m_templates changes only
    // through the reload that follows a successful write.
    if (!writeWordListFile(formulaTemplateWriteFile(n), lines, &error)) {
        DialogService::showMessage(error, this);
        return;
    }
    loadTemplatePage(n);
}

void FormulaEditorDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    activate();
}

// Runs each time the dialog is shown and restarts the editor from `Formula`.
void FormulaEditorDialog::activate()
{
    // The size command in front goes into the size box, whichever size it
    // names, so that rendering puts back the same command and no other.
    const qsizetype blank = Formula.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        // The command is taken with its blank. "\large x^2" gives "\large ", found at position 3,
        // so the box shows 3 and "x^2" remains. In "a + b" the part "a " is no size command, so
        // the formula and the box stay as they are.
        const QString command = Formula.left(blank + 1);
        const auto &commands = sizeCommands();
        const auto found = std::find(commands.begin(), commands.end(), command);
        if (found != commands.end()) {
            // From the second showing on, the value change would call render(), which would
            // replace `Formula` with the editor's old text before the new one has been put there.
            const QSignalBlocker block(sizeSpin);
            sizeSpin->setValue(int(found - commands.begin()));
            Formula = Formula.mid(blank + 1);
        }
    }
    // A double backslash is the formula's line break and appears as a real line in the editor;
    // render() turns it back.
    formulaEdit->setPlainText(QString(Formula).replace(QStringLiteral("\\\\"), QStringLiteral("\n")));
    render();
    m_firstActivation = false;
}

// Rebuilds `Formula` from the editor and the size box, then has it drawn to a file and loads that
// picture. An empty text leaves `Formula` empty, without a size command. When drawing or loading
// fails, `Formula` still holds the new text and only the picture is wiped.
void FormulaEditorDialog::render()
{
    Formula = formulaEdit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\\\\")).trimmed();
    if (QWidget *panel = preview->parentWidget()) {
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, formulaBackground);
        panel->setPalette(p);
    }
    if (!Formula.isEmpty()) {
        Formula = sizeCommands()[size_t(sizeSpin->value())] + Formula;
        const QString gif = FormulaRenderer::picturePath();
        QImage picture;
        if (FormulaRenderer::render(Formula, gif) && picture.load(gif)) {
            // Kept in the format floodFill() works on, since wipe() may later paint over this
            // picture.
            m_preview = picture.convertToFormat(QImage::Format_ARGB32);
            preview->setPixmap(QPixmap::fromImage(m_preview));
            return;
        }
    }
    wipe();
}

// Paints over the last picture instead of dropping it, so the preview keeps its size. The fill
// runs from near the top left corner and stops at pixels of wipeBorderColor(); these, and whatever
// they enclose, stay visible.
void FormulaEditorDialog::wipe()
{
    if (m_preview.isNull()) {
        m_preview = QImage(PreviewSize, QImage::Format_ARGB32);
        m_preview.fill(formulaBackground);
    }
    floodFill(m_preview, QPoint(1, 1), formulaBackground, wipeBorderColor());
    preview->setPixmap(QPixmap::fromImage(m_preview));
}

// Recolours everything reachable from `start` whatever its colour, with pixels of the border
// colour as the limit. A start outside the image changes nothing.
void FormulaEditorDialog::floodFill(QImage &image, QPoint start, QColor fill, QColor border)
{
    if (!image.rect().contains(start))
        return;
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb fillRgb = fill.rgba();
    const QRgb borderRgb = border.rgba();
    // One flag per pixel, row by row: at a width of 400, pixel (1, 1) has index 401. Without the
    // flags the fill would not end, because a filled pixel is not of the border colour and its
    // neighbours would keep queuing it.
    std::vector<bool> seen(size_t(image.width()) * size_t(image.height()), false);
    std::queue<QPoint> todo;
    todo.push(start);
    while (!todo.empty()) {
        const QPoint p = todo.front();
        todo.pop();
        // Neighbours are queued unchecked, so points such as (-1, 0) arrive here and are dropped
        // before an index is computed from them.
        if (!image.rect().contains(p))
            continue;
        const size_t at = size_t(p.y()) * size_t(image.width()) + size_t(p.x());
        if (seen[at] || image.pixel(p) == borderRgb)
            continue;
        seen[at] = true;
        image.setPixel(p, fillRgb);
        // Diagonal neighbours are left out, so a slanted line of border pixels that touch only at
        // their corners still holds the fill back.
        todo.push(p + QPoint(1, 0));
        todo.push(p + QPoint(-1, 0));
        todo.push(p + QPoint(0, 1));
        todo.push(p + QPoint(0, -1));
    }
}

// The event is passed on after drawing, so the editor still gets it.
bool FormulaEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == formulaEdit && event->type() == QEvent::KeyRelease)
        render();
    return QDialog::eventFilter(watched, event);
}

// After a failed write the text stays marked as modified, so the next closing tries again.
void FormulaEditorDialog::saveHelp()
{
    if (!helpEdit->document()->isModified())
        return;
    QString error;
    if (writeWordListFile(formulaTemplateWriteFile(0), helpEdit->toPlainText().split(QLatin1Char('\n')), &error))
        helpEdit->document()->setModified(false);
    else
        DialogService::showMessage(error, this);
}

// Both accept() and reject() end here, so edited help text is saved on Cancel too.
void FormulaEditorDialog::done(int result)
{
    saveHelp();
    QDialog::done(result);
}

// Holds nothing but the text: editClicked() fills it, sets the title and reads it back after OK.
FormulaTemplatesDialog::FormulaTemplatesDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("form_formula_templates"));
    resize(300, 400);
    auto *layout = new QVBoxLayout(this);
    textEdit = new QPlainTextEdit;
    // A line of the file is one unit of the template, and wrapping would make a long one look like
    // two.
    textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(textEdit);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

} // namespace zorvo
