/*
 * Lets the user open an include file, translate it together with its linker script into JAL, and
 * save the outcome. Loading fills the two input panes, the translation works on what the panes
 * hold at that moment, and saving writes the result pane to a file the user picks. The buttons
 * follow this order: Start is enabled by a load and Save by a completed translation. Window
 * geometry, pane sizes and the two last used folders are read from a settings file at construction
 * and written back when the dialog ends.
 */
#include "jal/inc_translation_dialog.h"

#include "jal/inc_translator.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/text_document.h"
#include "shell/data/shared_services.h"
#include "shell/data/shipped_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace zorvo {

namespace {

const QString kSection = QStringLiteral("INC translation");
// The settings keep the pane sizes under the names the panes had in earlier
// versions of the settings file.
const QString kInputWidthKey = QStringLiteral("Panel3");
const QString kLinkerHeightKey = QStringLiteral("Memo_lkr");

QPlainTextEdit *makeMemo(QWidget *parent, const QString &name)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    // QFontInfo describes the font that was really matched, so a system without Courier New, and
    // with no fixed-pitch substitute for it, falls back to its own fixed font.
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memo->setFont(font);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

QStringList memoLines(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    // Splitting an empty text would give a list with one empty line; an empty pane has to give no
    // lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

IncTranslationDialog::IncTranslationDialog(QWidget *parent, const QString &settingsFile)
    : QDialog(parent)
    , m_settingsFile(settingsFile.isEmpty() ? settingsFilePath() : settingsFile)
{
    setObjectName(QStringLiteral("incTranslation"));
    setWindowTitle(kIncTranslationCaption);

    translationText = makeMemo(this, QStringLiteral("translationText"));
    inputPanel = new QWidget(this);
    inputPanel->setObjectName(QStringLiteral("inputPanel"));
    linkerScriptText = makeMemo(inputPanel, QStringLiteral("linkerScriptText"));
    includeText = makeMemo(inputPanel, QStringLiteral("includeText"));
    m_inputSplitter = new QSplitter(Qt::Vertical, inputPanel);
    m_inputSplitter->addWidget(linkerScriptText);
    m_inputSplitter->addWidget(includeText);
    auto *panelLayout = new QVBoxLayout(inputPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_inputSplitter);

    m_mainSplitter = new QSplitter(Qt::Horizontal, this);
    m_mainSplitter->addWidget(inputPanel);
    m_mainSplitter->addWidget(translationText);

    openButton = new QPushButton(QStringLiteral("Open"), this);
    startButton = new QPushButton(QStringLiteral("Start"), this);
    saveButton = new QPushButton(QStringLiteral("Save"), this);
    cancelButton = new QPushButton(QStringLiteral("Close"), this);
    openButton->setObjectName(QStringLiteral("openButton"));
    startButton->setObjectName(QStringLiteral("startButton"));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    startButton->setEnabled(false);
    saveButton->setEnabled(false);
    // Push buttons in a dialog are auto-default, so without this Enter could press one of them
    // unasked.
    for (QPushButton *b : {openButton, startButton, saveButton, cancelButton})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(openButton);
    buttons->addWidget(startButton);
    buttons->addWidget(saveButton);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_mainSplitter, 1);
    layout->addLayout(buttons);

    connect(openButton, &QPushButton::clicked, this, &IncTranslationDialog::openClicked);
    connect(startButton, &QPushButton::clicked, this, &IncTranslationDialog::startClicked);
    connect(saveButton, &QPushButton::clicked, this, &IncTranslationDialog::saveClicked);
    connect(cancelButton, &QPushButton::clicked, this, &IncTranslationDialog::cancelClicked);

    // The two file choosers are replaceable functions that return an empty string for a cancelled
    // choice; these defaults show the ordinary file dialogs.
    chooseIncludeFile = [this](const QString &startDir) {
        return QFileDialog::getOpenFileName(this, QString(), startDir,
                                            QStringLiteral("INC files (*.inc);;All files (*)"));
    };
    chooseOutputFile = [this](const QString &startDir, const QString &proposed) {
        // QFileDialog asks before overwriting an existing file.
        return QFileDialog::getSaveFileName(this, QString(), QDir(startDir).filePath(proposed),
                                            QStringLiteral("JAL files (*.jal);;All files (*)"));
    };

    // Comes last because it sizes the splitters, which must already hold their panes.
    formCreate();
}

IncTranslationDialog::~IncTranslationDialog() = default;

QString IncTranslationDialog::settingsFilePath()
{
    // Named after the program: a program file "tool.exe" gives "tool.ini" in the user data folder.
    return userDataDir() + QFileInfo(programFileName()).completeBaseName() + QStringLiteral(".ini");
}

// A folder set in exeDir takes precedence over the one derived from the running program.
QString IncTranslationDialog::programFolder() const
{
    if (!exeDir.isEmpty())
        return exeDir;
    return shippedFolderOf(QCoreApplication::applicationFilePath());
}

// The inverse of storeFolder. With the program in "/opt/app", the value "JAL/INC" gives
// "/opt/app/JAL/INC" and "." gives "/opt/app"; an absolute path is only cleaned, and an empty
// value stays empty instead of becoming the program's folder.
QString IncTranslationDialog::storedFolder(const QString &value) const
{
    if (value.isEmpty())
        return value;
    QString folder = value;
    if (QDir::isRelativePath(folder))
        folder = QDir(programFolder()).filePath(folder);
    return QDir::cleanPath(folder);
}

void IncTranslationDialog::storeFolder(IniFile &ini, const QString &key, const QString &folder) const
{
    // An unknown folder writes nothing, so it does not replace a stored value with an empty one.
    if (folder.isEmpty())
        return;
    QString value = QDir::cleanPath(folder);
    // Both sides are cleaned before they are compared, so a trailing slash or ".." cannot hide a
    // match. With "/opt/app" as program folder, "/opt/app/JAL" is stored as "JAL", while
    // "/opt/application" stays absolute, because the prefix is tested with its slash.
    const QString program = QDir::cleanPath(programFolder());
    // Kept relative when inside the program's folder, so a moved
    // installation still finds it. The case is kept: Linux names are
    // case-sensitive.
    if (value.compare(program, Qt::CaseInsensitive) == 0)
        value = QStringLiteral(".");
    else if (value.startsWith(program + QLatin1Char('/'), Qt::CaseInsensitive))
        value = value.mid(program.size() + 1);
    ini.writeString(kSection, key, value);
}

// Restores the window from the settings file, with defaults worked out from the screen for values
// that are not there. On an available width of 1920 the default width is 1000 and the left edge
// lies 460 from the screen's edge.
void IncTranslationDialog::formCreate()
{
    const IniFile ini(m_settingsFile);
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int w = ini.readInteger(kSection, QStringLiteral("width"), std::min(1000, avail.width()));
    const int h = ini.readInteger(kSection, QStringLiteral("height"), std::min(700, avail.height()));
    const int left = ini.readInteger(kSection, QStringLiteral("left"), avail.left() + (avail.width() - w) / 2);
    const int top = ini.readInteger(kSection, QStringLiteral("top"), avail.top() + (avail.height() - h) / 2);
    // A stored size below 200 by 150 is raised to that minimum, whereas the position is taken as
    // stored.
    setGeometry(left, top, std::max(w, 200), std::max(h, 150));

    // Two fifths go to the inputs: a width of 1000 gives 400 and 600. The splitter scales the
    // sizes to the real space, so they need not add up exactly; the minimum of 50 keeps the other
    // pane visible when the stored width is larger than the window.
    const int panelWidth = ini.readInteger(kSection, kInputWidthKey, std::max(w, 200) * 2 / 5);
    m_mainSplitter->setSizes({panelWidth, std::max(w - panelWidth, 50)});
    const int lkrHeight = ini.readInteger(kSection, kLinkerHeightKey, std::max(h, 150) / 3);
    m_inputSplitter->setSizes({lkrHeight, std::max(h - lkrHeight, 50)});

    const QString defaultFolder = QStringLiteral("JAL/INC");
    m_sourceDir = storedFolder(ini.readString(kSection, QStringLiteral("source directory"), defaultFolder));
    m_destinationDir = storedFolder(ini.readString(kSection, QStringLiteral("destination directory"), defaultFolder));
}

void IncTranslationDialog::writeSettings()
{
    IniFile ini(m_settingsFile);
    // The geometry without the window frame, which is what setGeometry expects when the values are
    // read back.
    const QRect g = geometry();
    ini.writeInteger(kSection, QStringLiteral("top"), g.top());
    ini.writeInteger(kSection, QStringLiteral("left"), g.left());
    ini.writeInteger(kSection, QStringLiteral("width"), g.width());
    ini.writeInteger(kSection, QStringLiteral("height"), g.height());
    const QList<int> main = m_mainSplitter->sizes();
    // A pane the user has collapsed has size 0. It is not stored, so the pane does not start out
    // hidden the next time.
    if (!main.isEmpty() && main.first() > 0)
        ini.writeInteger(kSection, kInputWidthKey, main.first());
    const QList<int> inputs = m_inputSplitter->sizes();
    if (!inputs.isEmpty() && inputs.first() > 0)
        ini.writeInteger(kSection, kLinkerHeightKey, inputs.first());
    storeFolder(ini, QStringLiteral("source directory"), m_sourceDir);
    storeFolder(ini, QStringLiteral("destination directory"), m_destinationDir);
    ini.updateFile();
}

// The Close button, the title bar and Escape lead here through QDialog, which makes this the one
// place to save from. The flag limits the writing to the first end of the dialog object, even if
// it is shown again.
void IncTranslationDialog::done(int result)
{
    if (!m_settingsWritten) {
        m_settingsWritten = true;
        writeSettings();
    }
    QDialog::done(result);
}

void IncTranslationDialog::loadIncludeFile(const QString &incPath)
{
    // Stored before reading, so the path and the folder for the next Open are those of this file
    // even if it cannot be read.
    m_incPath = QFileInfo(incPath).absoluteFilePath();
    m_sourceDir = QFileInfo(m_incPath).path();

    QString text;
    QString why;
    TextFileFormat format;
    // For a path that is no file the read is not tried and the reason stays empty; the message
    // then ends after the path.
    if (QFileInfo(m_incPath).isFile() && readDocumentString(m_incPath, text, format, &why)) {
        // The panes are later split at "\n", so other line ends have to be converted first.
        includeText->setPlainText(convertLineEnds(text, LineEnd::Lf));
    } else {
        includeText->clear();
        DialogService::showMessage(QStringLiteral("Cannot read ") + m_incPath
                                       + (why.isEmpty() ? QString() : QStringLiteral(": ") + why),
                                   this);
    }

    // The linker script is looked up from the include file's path. Its absence is reported but
    // does not stop the load: the pane stays empty and the user can fill it by hand.
    m_lkrPath = IncTranslator::linkerScriptPath(m_incPath);
    text.clear();
    if (QFileInfo(m_lkrPath).isFile() && readDocumentString(m_lkrPath, text, format)) {
        linkerScriptText->setPlainText(convertLineEnds(text, LineEnd::Lf));
    } else {
        DialogService::showMessage(QStringLiteral("LKR-file not found: ") + QFileInfo(m_lkrPath).fileName().toUpper(),
                                   this);
        linkerScriptText->clear();
    }
    includeText->document()->setModified(false);
    linkerScriptText->document()->setModified(false);
    // The old result belongs to the previous include file, so it is removed, and Save stays
    // disabled until a new translation completes.
    translationText->clear();
    startButton->setEnabled(true);
    saveButton->setEnabled(false);
}

void IncTranslationDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_firstActivation) {
        m_firstActivation = false;
        // Posted to the event loop, so the window gets on screen before the translation starts and
        // can show its messages. This happens at the first show only; a file opened later waits
        // for the Start button.
        if (!m_incPath.isEmpty())
            QTimer::singleShot(0, this, &IncTranslationDialog::startClicked);
    }
}

void IncTranslationDialog::openClicked()
{
    // Starts beside the file now loaded, or in the remembered source folder when there is none.
    const QString start = m_incPath.isEmpty() ? m_sourceDir : QFileInfo(m_incPath).path();
    const QString chosen = chooseIncludeFile ? chooseIncludeFile(start) : QString();
    if (chosen.isEmpty())
        return;
    loadIncludeFile(chosen);
}

void IncTranslationDialog::startClicked()
{
    if (m_incPath.isEmpty())
        return;
    IncTranslationInput in;
    in.incPath = m_incPath;
    // Read from the panes and not from the files, so the user's edits take part in the
    // translation.
    in.incLines = memoLines(includeText);
    in.lkrLines = memoLines(linkerScriptText);
    in.caption = windowTitle();
    IncTranslator translator([this](const QString &m) { DialogService::showMessage(m, this); });
    const QStringList out = translator.translate(in);
    // The output is shown even if the translator did not complete, so the user can see how far it
    // came; the line enabling Save is then not reached.
    translationText->setPlainText(out.join(QLatin1Char('\n')));
    if (!translator.completed())
        return;

    // An edited pane counts for this translation only: the include file and
    // the linker script found beside it may be the system's own files, so
    // nothing is written anywhere but where the user saves the result.
    saveButton->setEnabled(true);
}

void IncTranslationDialog::saveClicked()
{
    // The remembered folder may have been removed since it was stored, in which case the include
    // file's own folder is used.
    const QString start = !m_destinationDir.isEmpty() && QFileInfo(m_destinationDir).isDir()
        ? m_destinationDir
        : QFileInfo(m_incPath).path();
    const QString chosen = chooseOutputFile ? chooseOutputFile(start, IncTranslator::proposedOutputName(m_incPath))
                                            : QString();
    if (chosen.isEmpty())
        return;
    QString why;
    QString text = translationText->toPlainText();
    // The pane's text need not end in a line break; the saved file gets one, without doubling one
    // that is there.
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // Written in the default text format, whatever format the include file had. On failure the
    // text stays in the pane and can be saved elsewhere.
    if (!writeDocumentString(chosen, text, TextFileFormat{}, &why)) {
        DialogService::showMessage(QStringLiteral("Cannot save ") + chosen
                                       + (why.isEmpty() ? QString() : QStringLiteral(": ") + why),
                                   this);
        return;
    }
    // Updated after a successful save only, so a folder that could not be written to is not
    // remembered.
    m_destinationDir = QFileInfo(chosen).absolutePath();
}

void IncTranslationDialog::cancelClicked()
{
    // Goes through QDialog's closing, which ends in done and so saves the settings.
    close();
}

void translateIncFile(const QString &incPath, QWidget *parent)
{
    IncTranslationDialog form(parent);
    // Loading before exec sets the path that showEvent looks for, so the translation starts by
    // itself once the dialog is up. Messages about unreadable files therefore appear before the
    // dialog does.
    form.loadIncludeFile(incPath);
    form.exec();
}

} // namespace zorvo
