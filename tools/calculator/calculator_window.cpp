/*
 * Shows a sheet of expression lines beside nine number fields and writes each result into its own
 * line. Before an evaluation the fields' texts are copied into m_values, which the parser reads
 * and writes through pointers; the results then replace text in the sheet. The first show loads
 * the memo file into the fields and the sheet, and a single close writer stores memo and bounds.
 * Saving depends on that load: until it has been tried, or after it failed, the memo file is not
 * written.
 */
#include "tools/calculator/calculator_window.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "shell/opening/tool_registry.h"
#include "shell/settings/global_settings_dialog.h"
#include "tools/calculator/calculator_sheet.h"

namespace zorvo {

namespace {

const char *const CalculatorSection = "Calculator";
// A memo file is a page of notes; anything far bigger is not one.
constexpr qint64 MaxMemoFileSize = 16 * 1024 * 1024;

// Each value is the index of its field in fieldNames, fields and m_values, so all of them must
// keep this order. FE and FZ are not in storedFields and therefore start at "0" in every new
// window.
enum Field { FA, FB, FC, FD, FE, FX, FY, FZ, FT };
const char *const fieldNames[9] = {"A", "B", "C", "D", "E", "X", "Y", "Z", "T"};
// The fields the memo file keeps, in the order of its first seven lines.
constexpr Field storedFields[7] = {FA, FB, FC, FD, FX, FY, FT};

// Display text only: the list takes neither selection nor focus, and a new entry here does not
// teach the parser anything.
const char *const functionLines[] = {
    "+, -, *, /, div, mod, !, %", "in, not, or, and, xor", ">, >=, <, <=, if", "++, --, +@, -@",
    "^, power, intpower, sqrt, abs", "exp, ln, log10, logN", "sin, cos, tan", "arcsin, arccos, arctan, arctan2",
    "sinh, cosh, tanh", "arcsinh, arccosh, arctanh", "deg2rad, rad2deg", "round, trunc",
    "max, min, random, randg", "if", "pos", "", "pi", ";comment",
};

// Bounds of the window before the settings file holds any.
constexpr int CalculatorDefaultLeft = 200, CalculatorDefaultTop = 150, CalculatorDefaultWidth = 640, CalculatorDefaultHeight = 500;

} // namespace

// Builds the widgets, binds the variables and places the window, but leaves the memo unread until
// showEvent.
CalculatorWindow::CalculatorWindow(const QString &settingsFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_settingsFile(settingsFile)
{
    // Written as the window goes, or by the program's close while it still
    // holds the settings file; never after that close.
    CloseWriters::add(this, [this] {
        saveMemo();
        writeBounds();
    });
    setObjectName(QStringLiteral("calculatorWindow"));
    setWindowTitle(QStringLiteral("Calculator"));

    // The parser keeps the address of each element, so writing to m_values is enough to change
    // what an expression sees. The elements must stay where they are as long as the parser is
    // used.
    for (int i = 0; i < 9; ++i)
        m_parser.bindVariable(QString::fromLatin1(fieldNames[i]), &m_values[size_t(i)]);

    sheet = new QPlainTextEdit(this);
    sheet->setObjectName(QStringLiteral("sheet"));
    sheet->setLineWrapMode(QPlainTextEdit::NoWrap);
    sheet->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sheet->installEventFilter(this);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("buttonPanel"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(5, 0, 5, 5);
    panelLayout->setSpacing(5);

    auto *fieldGrid = new QGridLayout;
    fieldGrid->setVerticalSpacing(2);
    for (int i = 0; i < 9; ++i) {
        auto *edit = new QLineEdit(QStringLiteral("0"), panel);
        edit->setObjectName(QStringLiteral("field%1").arg(QLatin1String(fieldNames[i])));
        edit->installEventFilter(this);
        fields[size_t(i)] = edit;
        auto *label = new QLabel(QLatin1String(fieldNames[i]) + QLatin1Char('='), panel);
        label->setBuddy(edit);
        fieldGrid->addWidget(label, i, 0);
        fieldGrid->addWidget(edit, i, 1);
    }
    // Second names for entries of fields, not further widgets.
    fieldA = fields[FA];
    fieldX = fields[FX];
    panelLayout->addLayout(fieldGrid);

    outputFormatGroup = new QGroupBox(QStringLiteral("Output Format"), panel);
    auto *formatLayout = new QVBoxLayout(outputFormatGroup);
    decimalOutputButton = new QRadioButton(QStringLiteral("Decimal output"), outputFormatGroup);
    hexOutputButton = new QRadioButton(QStringLiteral("Hex output"), outputFormatGroup);
    decimalOutputButton->setChecked(true);
    formatLayout->addWidget(decimalOutputButton);
    formatLayout->addWidget(hexOutputButton);
    auto *formatButtons = new QButtonGroup(this);
    formatButtons->addButton(decimalOutputButton, 0);
    formatButtons->addButton(hexOutputButton, 1);
    // idClicked follows a user's click and not a setChecked call, so setting the format from code
    // would not recalculate.
    connect(formatButtons, &QButtonGroup::idClicked, this, [this] { recalculate(); });
    panelLayout->addWidget(outputFormatGroup);

    panelLayout->addWidget(new QLabel(QStringLiteral("Available Functions"), panel));
    functionsList = new QListWidget(panel);
    functionsList->setObjectName(QStringLiteral("functionsList"));
    functionsList->setSelectionMode(QAbstractItemView::NoSelection);
    functionsList->setFocusPolicy(Qt::NoFocus);
    for (const char *line : functionLines)
        functionsList->addItem(QString::fromLatin1(line));
    panelLayout->addWidget(functionsList, 1);

    // "Calculate" and "Close" at the bottom of the panel, 5 pixels from its
    // edge; "Clear" and "Help" 5 pixels above them.
    auto *buttons = new QGridLayout;
    buttons->setSpacing(5);
    clearButton = new QPushButton(QStringLiteral("Clear"), panel);
    helpButton = new QPushButton(QStringLiteral("Help"), panel);
    calculateButton = new QPushButton(QStringLiteral("Calculate"), panel);
    closeButton = new QPushButton(QStringLiteral("Close"), panel);
    for (QPushButton *b : {clearButton, helpButton, calculateButton, closeButton})
        b->setAutoDefault(false);
    buttons->addWidget(clearButton, 0, 0);
    buttons->addWidget(helpButton, 0, 1);
    buttons->addWidget(calculateButton, 1, 0);
    buttons->addWidget(closeButton, 1, 1);
    panelLayout->addLayout(buttons);
    connect(clearButton, &QPushButton::clicked, this, &CalculatorWindow::clearSheet);
    connect(helpButton, &QPushButton::clicked, this, &CalculatorWindow::showHelp);
    connect(calculateButton, &QPushButton::clicked, this, &CalculatorWindow::recalculate);
    // Hiding keeps the window with its sheet and fields, so the next show continues with them and
    // does not read the memo again. Nothing is saved at this point.
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sheet, 1);
    layout->addWidget(panel);

    // Without a settings file m_memoFileName stays empty, which makes loadMemo start with an empty
    // sheet and turns off both saveMemo and writeBounds.
    if (!m_settingsFile.isEmpty()) {
        IniFile ini(m_settingsFile);
        const QString s = QLatin1String(CalculatorSection);
        move(ini.readInteger(s, QStringLiteral("left"), CalculatorDefaultLeft),
             ini.readInteger(s, QStringLiteral("top"), CalculatorDefaultTop));
        resize(readIntegerInRange(ini, s, QStringLiteral("width"), CalculatorDefaultWidth, 200),
               readIntegerInRange(ini, s, QStringLiteral("height"), CalculatorDefaultHeight, 200));
        m_memoFileName = QFileInfo(m_settingsFile).absolutePath() + QStringLiteral("/rkmch.txt");
    } else {
        setGeometry(CalculatorDefaultLeft, CalculatorDefaultTop, CalculatorDefaultWidth, CalculatorDefaultHeight);
    }
}

CalculatorWindow::~CalculatorWindow()
{
    // Must run in this destructor body: the child widgets whose text saveMemo reads are deleted
    // later, by the QWidget destructor.
    CloseWriters::writeNow(this);
}

// Overwrites whatever ":=" left in m_values, so an assignment lasts only until the next evaluation
// starts. A field that holds no number counts as 0 but keeps its text.
void CalculatorWindow::readVariables()
{
    for (size_t i = 0; i < fields.size(); ++i)
        m_values[i] = CalculatorSheet::fieldValue(fields[i]->text());
}

// Reads the fields once and then works from top to bottom, so an assignment reaches the lines
// below it. With 2 in field A, the lines "A:=5 =" and "A*3 =" give 15 in the second; the field
// still shows 2, and the next run starts from 2 again.
void CalculatorWindow::recalculate()
{
    readVariables();
    const bool hex = hexOutputButton->isChecked();
    QTextCursor cursor(sheet->document());
    // Joins the changes of all lines into one undo step.
    cursor.beginEditBlock();
    for (QTextBlock block = sheet->document()->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        if (!CalculatorSheet::isCalculable(line))
            continue;
        const QString evaluated = CalculatorSheet::evaluateLine(line, m_parser, hex);
        // Also catches lines without a separator, which evaluateLine returns as they are. A run
        // that changes nothing leaves the document untouched.
        if (evaluated == line)
            continue;
        // The selection stops before the line break and the new text contains none, so the block
        // survives the replacement and block.next() still leads to the following line.
        cursor.setPosition(block.position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(evaluated);
    }
    cursor.endEditBlock();
    // A new cursor stands at position 0, so every run ends with the sheet's cursor at the top,
    // wherever it was before.
    QTextCursor start(sheet->document());
    sheet->setTextCursor(start);
}

// Evaluates just the cursor's line and opens a new one below: "2+3=" becomes "2+3=5" with the
// cursor on an empty line under it.
void CalculatorWindow::equalsReleased()
{
    // At the key's release the "=" is already in the document, left of the cursor, hence
    // positionInBlock() - 1 below. At the start of a line that gives -1, which isSeparatorAt
    // rejects.
    QTextCursor cursor = sheet->textCursor();
    const QString line = cursor.block().text();
    if (!CalculatorSheet::isCalculable(line))
        return;
    // Only an "=" that ends the expression evaluates: typing "3 >= 2 ="
    // evaluates once, at the end, not after "3 >".
    if (!CalculatorSheet::isSeparatorAt(line, cursor.positionInBlock() - 1))
        return;
    readVariables();
    const QString evaluated = CalculatorSheet::evaluateLine(line, m_parser, hexOutputButton->isChecked());
    // One undo takes back both the result and the new line.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(evaluated);
    // insertText leaves the cursor behind the result, so the line is not split even if "=" was
    // typed in front of older text.
    cursor.insertBlock();
    cursor.endEditBlock();
    // textCursor() returned a copy; without handing it back the visible cursor would not follow to
    // the new line.
    sheet->setTextCursor(cursor);
    sheet->ensureCursorVisible();
}

void CalculatorWindow::clearSheet()
{
    // clear() drops the undo history as well, so the text cannot be brought back afterwards. Any
    // answer but Yes keeps it. The number fields are not touched.
    if (DialogService::messageDlg(QStringLiteral("Are you sure you want to clear the total memo ?"),
                                  DlgType::Confirmation, mbYesNo, this)
        != mrYes)
        return;
    sheet->clear();
    sheet->setFocus(Qt::OtherFocusReason);
}

void CalculatorWindow::showHelp()
{
    // The calculator's page lies beside the documentation's start page, in the
    // help folder itself, as every window's help page does.
    const QString folder = QFileInfo(globalDocumentationPage()).absolutePath();
    const QString page = folder + QStringLiteral("/zorvo_calculator.html");
    if (QFileInfo::exists(page))
        QDesktopServices::openUrl(QUrl::fromLocalFile(page));
    else
        DialogService::showMessage(QStringLiteral("Helpfile not found:\r") + page, this);
}

// Watches the sheet and the nine fields. Sheet events are only observed and still reach the
// editor; in a field, Return, Enter, Up and Down are consumed by returning true.
bool CalculatorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sheet) {
        if (event->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(event);
            // A held key can send releases marked as auto-repeat; skipping them evaluates once, at
            // the real release.
            if (k->key() == Qt::Key_Equal && !k->isAutoRepeat())
                equalsReleased();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto it = std::find(fields.begin(), fields.end(), watched);
        if (it != fields.end()) {
            auto *k = static_cast<QKeyEvent *>(event);
            const int index = int(it - fields.begin());
            switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Focus stays in the field, so another value can be tried at once.
                recalculate();
                return true;
            case Qt::Key_Down:
                // Wraps around: from T, index 8, (8 + 1) % 9 gives 0, field A. The tab focus
                // reasons make the line edit select its text, so typing replaces the old value.
                fields[size_t((index + 1) % 9)]->setFocus(Qt::TabFocusReason);
                return true;
            case Qt::Key_Up:
                // Adding 8 steps back by one without going negative: A, index 0, leads to 8, field
                // T, and X, index 5, to 13 % 9 = 4, field E.
                fields[size_t((index + 8) % 9)]->setFocus(Qt::BacktabFocusReason);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CalculatorWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstActivation) {
        // Cleared before loading because loadMemo may show a message, and a show event arriving
        // meanwhile must not load a second time.
        m_firstActivation = false;
        loadMemo();
    }
    sheet->setFocus(Qt::ActiveWindowFocusReason);
}

void CalculatorWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; isActiveWindow()
    // picks the gain. The sheet then takes the focus even if a field had it before.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        sheet->setFocus(Qt::ActiveWindowFocusReason);
}

// Puts the first seven lines into the stored fields and the rest into the sheet. A missing file is
// a normal empty start, and saveMemo may create it later. A file that is too large or unreadable
// clears m_memoUsable, which keeps saveMemo from overwriting it.
void CalculatorWindow::loadMemo()
{
    if (m_memoFileName.isEmpty() || !QFileInfo::exists(m_memoFileName)) {
        sheet->clear();
        fieldX->setText(QStringLiteral("0"));
        return;
    }
    QString text;
    QString error;
    // Checked before reading, so an oversized file is not brought into memory.
    if (QFileInfo(m_memoFileName).size() > MaxMemoFileSize) {
        error = QStringLiteral("the file is larger than %1 bytes").arg(MaxMemoFileSize);
    } else if (!readTextFile(m_memoFileName, text, &m_memoFormat, &error)) {
        // Failure is recognised below by a non-empty error alone. Without a text here, a failed
        // read would pass as an empty memo and be saved over the file.
        if (error.isEmpty())
            error = QStringLiteral("it cannot be read");
    }
    if (!error.isEmpty()) {
        m_memoUsable = false;
        DialogService::showMessage(QStringLiteral("The calculator memo %1 is not loaded: %2.\rIt is left as it is.")
                                       .arg(QDir::toNativeSeparators(m_memoFileName), error),
                                   this);
        return;
    }
    QStringList lines = splitLines(text);
    // A short file is accepted: five lines fill A, B, C, D and X, while Y and T become "0" and the
    // sheet stays empty.
    for (int i = 0; i < 7; ++i)
        fields[storedFields[i]]->setText(i < lines.size() ? lines.at(i) : QStringLiteral("0"));
    // The count must not exceed the list's size, hence the minimum.
    lines.remove(0, qMin<qsizetype>(7, lines.size()));
    sheet->setPlainText(lines.join(u'\n'));
}

// Writes the layout loadMemo reads, so the order of storedFields has to stay the same for existing
// files. Encoding and line end come from m_memoFormat, which loadMemo had filled from the file.
void CalculatorWindow::saveMemo()
{
    // A memo never loaded (window never shown, or a file that could not be
    // read) is left as it is on disk.
    if (m_firstActivation || !m_memoUsable || m_memoFileName.isEmpty())
        return;
    QStringList lines;
    // Stores the text as typed, not the number read from it.
    for (Field f : storedFields)
        lines << fields[f]->text();
    const QString sheetText = sheet->toPlainText();
    // Splitting an empty text yields one empty string, which would add an empty eighth line.
    if (!sheetText.isEmpty())
        lines << sheetText.split(u'\n');
    const QString eol = lineEndString(m_memoFormat.lineEnd);
    QString error;
    if (!writeTextFile(m_memoFileName, lines.join(eol) + eol, m_memoFormat.encoding, &error))
        DialogService::showMessage(QStringLiteral("The calculator memo cannot be written to %1: %2.\rThe old file is kept.")
                                       .arg(QDir::toNativeSeparators(m_memoFileName), error),
                                   this);
}

// x() and y() include the window frame while width() and height() do not, matching what move() and
// resize() take in the constructor, so the bounds come back unchanged.
void CalculatorWindow::writeBounds()
{
    if (m_settingsFile.isEmpty())
        return;
    IniFile ini(m_settingsFile);
    const QString s = QLatin1String(CalculatorSection);
    ini.writeInteger(s, QStringLiteral("left"), x());
    ini.writeInteger(s, QStringLiteral("top"), y());
    ini.writeInteger(s, QStringLiteral("width"), width());
    ini.writeInteger(s, QStringLiteral("height"), height());
    ini.updateFile();
}

// Registers a function that builds the window rather than a window. It copies settingsFile but
// holds owner as a plain pointer, so owner must still exist when it is called; as the parent,
// owner then deletes the window.
void installCalculator(QWidget *owner, const QString &settingsFile)
{
    ToolRegistry::registerWindow(ToolId::Calculator,
                                 [owner, settingsFile]() -> QWidget * { return new CalculatorWindow(settingsFile, owner); });
}

} // namespace zorvo
