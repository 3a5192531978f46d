/*
 * Runs the modal window that edits a site's templates and pictures, builds and previews the site,
 * verifies its pages and starts the upload program. showWebSiteTool hands over the nodes first,
 * because the site folder taken from them is the base of the template and picture paths. The tabs
 * form a generator group and a verify/upload group, and the two buttons that switch between them
 * save the templates on the way. The first show reads the settings and loads the upload script,
 * whose folders the verifier can check; done() writes the settings back.
 */
#include "richtext/website/website_tool_dialog.h"

#include "editor/highlight/apply_highlighter.h"
#include "editor/scintilla/text_format_view.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/process_runner.h"
#include "richtext/website/site_preview.h"
#include "richtext/website/site_verifier.h"
#include "richtext/website/upload_script.h"
#include "shell/child/document_file.h"
#include "shell/data/app_paths.h"
#include "shell/data/shared_services.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace zorvo {

namespace {

// The section names and the widgets' object names or matching literals are the keys that
// readSettings and writeSettings share. Renaming one on either side cuts users off from the values
// they have saved.
const QString GenerationSection = QStringLiteral("WebSite Generation");
const QString VerifySection = QStringLiteral("Verify HTML form");
// The index is shared: picture i is the label pictures[i], the file PictureFiles[i] in the site
// folder and the object name "Image" plus i + 1. eventFilter hands the same i to pictureClicked.
const char *const PictureFiles[4] = {SiteFile::Plus, SiteFile::minus, SiteFile::dot, SiteFile::logo};

// The text of the script the upload program will run, as far as the
// password checks need it: the file itself, not the memo.
QString scriptToRun(const QString &file)
{
    QString text;
    TextFileFormat format;
    if (QFileInfo(file).size() <= UploadScript::MaxScriptBytes && readDocumentString(file, text, format))
        return text;
    // Reached when the file is over the limit or could not be decoded. Latin-1 turns each byte
    // into one character, so the ASCII words the password checks look for survive in any encoding
    // that keeps ASCII as single bytes. A file that cannot be opened gives an empty text.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.read(UploadScript::MaxScriptBytes));
}

QString defaultScriptFile()
{
    // Without a settings folder the script is expected in the home folder. The separator is needed
    // because the file name is simply appended.
    return withTrailingSeparator(settingsDir.isEmpty() ? QDir::homePath() : settingsDir)
        + QStringLiteral("upload_script.txt");
}

void setLabelColour(QLabel *label, const QString &text, const char *background)
{
    label->setText(text);
    // The text colour is set together with the background, so that a light text colour from the
    // desktop's palette cannot end up on a light label.
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: black; padding: 1px 4px; }")
                             .arg(QLatin1String(background)));
}

} // namespace

WebSiteToolDialog::WebSiteToolDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("form_html_verify"));
    setWindowTitle(QStringLiteral("WebSite  Generator / Verifier / Uploader"));
    setModal(true);
    // Bare file names: loadTemplate and saveTemplate put m_siteFolder in front of them. The index
    // is also the order of the template tabs built in buildWindow.
    templates[0].fileName = SiteFile::frameTemplate;
    templates[1].fileName = SiteFile::listStartTemplate;
    templates[2].fileName = SiteFile::listStylesTemplate;
    buildWindow();
    resize(900, 640);
}

WebSiteToolDialog::~WebSiteToolDialog() = default;

void WebSiteToolDialog::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages, 1);

    pages->addTab(buildTemplatePage(0, QStringLiteral("html")), QStringLiteral("Frame"));
    pages->addTab(buildTemplatePage(1, QStringLiteral("html")), QStringLiteral("List Start"));
    pages->addTab(buildTemplatePage(2, QStringLiteral("css")), QStringLiteral("List Styles"));

    // Created without a parent, like the other pages: addTab hands it to the tab widget, which
    // then owns it and its children.
    imagesPage = new QWidget;
    auto *imagesLayout = new QGridLayout(imagesPage);
    for (int i = 0; i < 4; ++i) {
        auto *caption = new QLabel(QString::fromLatin1(PictureFiles[i]), imagesPage);
        pictures[size_t(i)] = new QLabel(imagesPage);
        pictures[size_t(i)]->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        pictures[size_t(i)]->setMinimumSize(48, 48);
        pictures[size_t(i)]->setFrameShape(QFrame::Box);
        pictures[size_t(i)]->setAlignment(Qt::AlignCenter);
        pictures[size_t(i)]->setToolTip(QStringLiteral("Click to replace the picture with a GIF file"));
        pictures[size_t(i)]->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so clicks on the pictures are picked up in eventFilter.
        pictures[size_t(i)]->installEventFilter(this);
        imagesLayout->addWidget(caption, i, 0);
        imagesLayout->addWidget(pictures[size_t(i)], i, 1, Qt::AlignLeft);
    }
    imagesLayout->setColumnStretch(2, 1);
    imagesLayout->setRowStretch(4, 1);
    pages->addTab(imagesPage, QStringLiteral("Images"));

    previewPage = new QWidget;
    auto *previewLayout = new QVBoxLayout(previewPage);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    preview = new SitePreview(previewPage);
    previewLayout->addWidget(preview);
    pages->addTab(previewPage, QStringLiteral("IE"));

    verifyPage = buildVerifyPage();
    pages->addTab(verifyPage, QStringLiteral("Verify / Upload"));

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    reportPage = new QWidget;
    {
        auto *l = new QVBoxLayout(reportPage);
        reportMemo = new QPlainTextEdit(reportPage);
        reportMemo->setObjectName(QStringLiteral("Memo_report"));
        reportMemo->setReadOnly(true);
        reportMemo->setFont(fixed);
        reportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
        l->addWidget(reportMemo, 1);
        printReportButton = new QPushButton(QStringLiteral("Print"), reportPage);
        connect(printReportButton, &QPushButton::clicked, this, &WebSiteToolDialog::printClicked);
        l->addWidget(printReportButton, 0, Qt::AlignLeft);
    }
    pages->addTab(reportPage, QStringLiteral("Report"));

    brokenPage = new QWidget;
    {
        auto *l = new QVBoxLayout(brokenPage);
        brokenMemo = new QPlainTextEdit(brokenPage);
        brokenMemo->setObjectName(QStringLiteral("Memo_broken"));
        brokenMemo->setReadOnly(true);
        brokenMemo->setFont(fixed);
        brokenMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Mouse events of a text edit go to its viewport and not to the widget itself, so the
        // filter for double clicks has to sit there.
        brokenMemo->viewport()->installEventFilter(this);
        l->addWidget(brokenMemo, 1);
        printBrokenButton = new QPushButton(QStringLiteral("Print"), brokenPage);
        connect(printBrokenButton, &QPushButton::clicked, this, &WebSiteToolDialog::printClicked);
        l->addWidget(printBrokenButton, 0, Qt::AlignLeft);
    }
    pages->addTab(brokenPage, QStringLiteral("Broken Links"));

    sourcePage = new QWidget;
    {
        auto *l = new QVBoxLayout(sourcePage);
        sourceFileLabel = new QLabel(sourcePage);
        sourceFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(sourceFileLabel);
        sourceEditor = new QsciScintilla(sourcePage);
        sourceEditor->setObjectName(QStringLiteral("SynEdit_source"));
        sourceEditor->setReadOnly(true);
        applyHighlighter(sourceEditor, QStringLiteral("html"), ItemKind::None);
        l->addWidget(sourceEditor, 1);
    }
    pages->addTab(sourcePage, QStringLiteral("HTML source"));

    auto *buttons = new QHBoxLayout;
    generateButton = new QPushButton(QStringLiteral("Generate"), this);
    verifyButton = new QPushButton(QStringLiteral("Verify / Upload"), this);
    exitButton = new QPushButton(QStringLiteral("Exit"), this);
    // Push buttons in a dialog are auto-default. With that left on, Enter in a line edit could
    // press one of these, and Exit would close the window.
    for (QPushButton *b : {generateButton, verifyButton, exitButton})
        b->setAutoDefault(false);
    buttons->addWidget(generateButton);
    buttons->addWidget(verifyButton);
    buttons->addStretch(1);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);
    connect(generateButton, &QPushButton::clicked, this, &WebSiteToolDialog::generateClicked);
    connect(verifyButton, &QPushButton::clicked, this, &WebSiteToolDialog::verifyUploadClicked);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget *WebSiteToolDialog::buildTemplatePage(int index, const QString &lexer)
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    TemplateTab &t = templates[size_t(index)];
    // The page must stay the editor's direct parent: showGeneratorPages finds the tab through
    // editor->parentWidget().
    t.editor = new QsciScintilla(page);
    t.editor->setObjectName(QStringLiteral("SynEdit_template%1").arg(index + 1));
    applyHighlighter(t.editor, lexer, ItemKind::None);
    l->addWidget(t.editor, 1);
    auto *row = new QHBoxLayout;
    t.modifiedLabel = new QLabel(page);
    t.modifiedLabel->setMinimumWidth(80);
    t.modifiedLabel->setToolTip(QStringLiteral("Click to save the template"));
    t.modifiedLabel->installEventFilter(this);
    t.fileLabel = new QLabel(page);
    t.fileLabel->setToolTip(QStringLiteral("Click to save the List Start template"));
    t.fileLabel->installEventFilter(this);
    row->addWidget(t.modifiedLabel);
    row->addWidget(t.fileLabel, 1);
    l->addLayout(row);
    // generateButton is created only after the template pages in buildWindow, so no editor may
    // become modified before then. Once it exists, an edit enables Generate again, which
    // generateClicked has switched off.
    connect(t.editor, &QsciScintilla::modificationChanged, this, [this, index](bool) {
        updateModifiedLabel(index);
        if (templates[size_t(index)].editor->isModified())
            generateButton->setEnabled(true);
    });
    // Needs the editor and the label in place, so it comes after both have been created.
    updateModifiedLabel(index);
    return page;
}

QWidget *WebSiteToolDialog::buildVerifyPage()
{
    auto *page = new QWidget;
    auto *l = new QHBoxLayout(page);

    auto *upload = new QGroupBox(QStringLiteral("Upload"), page);
    auto *ul = new QGridLayout(upload);
    scriptFileEdit = new QLineEdit(upload);
    scriptFileEdit->setObjectName(QStringLiteral("Edit_scriptfile"));
    scriptBrowseButton = new QPushButton(QStringLiteral("Browse"), upload);
    scriptBrowseButton->setAutoDefault(false);
    // eventFilter watches the keys of this button: Enter loads the named script, while other keys
    // save the memo first and then act as usual.
    scriptBrowseButton->installEventFilter(this);
    programEdit = new QLineEdit(upload);
    programEdit->setObjectName(QStringLiteral("edit_ftp_program"));
    programBrowseButton = new QPushButton(QStringLiteral("Browse"), upload);
    programBrowseButton->setAutoDefault(false);
    parametersEdit = new QLineEdit(upload);
    parametersEdit->setObjectName(QStringLiteral("edit_ftp_pars"));
    ul->addWidget(new QLabel(QStringLiteral("Script file"), upload), 0, 0);
    ul->addWidget(scriptFileEdit, 0, 1);
    ul->addWidget(scriptBrowseButton, 0, 2);
    ul->addWidget(new QLabel(QStringLiteral("Upload program"), upload), 1, 0);
    ul->addWidget(programEdit, 1, 1);
    ul->addWidget(programBrowseButton, 1, 2);
    ul->addWidget(new QLabel(QStringLiteral("Parameters"), upload), 2, 0);
    ul->addWidget(parametersEdit, 2, 1, 1, 2);
    scriptMemo = new QPlainTextEdit(upload);
    scriptMemo->setObjectName(QStringLiteral("Memo_script"));
    scriptMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    scriptMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ul->addWidget(scriptMemo, 3, 0, 1, 3);
    ul->setRowStretch(3, 1);
    uploadButton = new QPushButton(QStringLiteral("Start Upload + Exit"), upload);
    uploadButton->setAutoDefault(false);
    ul->addWidget(uploadButton, 4, 0, 1, 3, Qt::AlignLeft);
    connect(scriptBrowseButton, &QPushButton::clicked, this, &WebSiteToolDialog::scriptBrowseClicked);
    // The signal also comes when the field merely loses the focus; followScriptFileName returns at
    // once if the name is still that of the shown script.
    connect(scriptFileEdit, &QLineEdit::editingFinished, this, &WebSiteToolDialog::followScriptFileName);
    connect(programBrowseButton, &QPushButton::clicked, this, &WebSiteToolDialog::programBrowseClicked);
    connect(uploadButton, &QPushButton::clicked, this, &WebSiteToolDialog::uploadClicked);
    l->addWidget(upload, 3);

    auto *verify = new QGroupBox(QStringLiteral("Verify"), page);
    auto *vl = new QVBoxLayout(verify);
    pathsCombo = new QComboBox(verify);
    pathsCombo->setObjectName(QStringLiteral("Combo_Paths"));
    pathsCombo->setEditable(true);
    pathsCombo->setMinimumContentsLength(24);
    vl->addWidget(pathsCombo);
    auto *scope = new QGroupBox(QStringLiteral("Files"), verify);
    scope->setObjectName(QStringLiteral("rg_subdirs"));
    auto *sl = new QVBoxLayout(scope);
    const char *scopeTexts[3] = {"This file only", "Files in this directory",
                                 "Files in this directory and all it's subdirectories"};
    // A button's position is its meaning: 0, 1 or 2 is the number stored in the settings and
    // passed to the verifier as options.scope. Reordering the texts would change what saved
    // settings select.
    for (int i = 0; i < 3; ++i) {
        scopeButtons[size_t(i)] = new QRadioButton(QString::fromLatin1(scopeTexts[i]), scope);
        sl->addWidget(scopeButtons[size_t(i)]);
    }
    // One button is checked from the start and the common parent makes them exclusive, so the
    // loops that look for the checked one find exactly one.
    scopeButtons[0]->setChecked(true);
    vl->addWidget(scope);
    // The object name given here is also the key under which the box is stored in the settings.
    auto box = [verify, vl](const char *name, const char *text) {
        auto *c = new QCheckBox(QString::fromLatin1(text), verify);
        c->setObjectName(QString::fromLatin1(name));
        vl->addWidget(c);
        return c;
    };
    lowercaseLinks = box("cb_lowercase_links", "Change local files+links to lowercase");
    lowercaseTags = box("cb_lowercase_tags", "Change local tags+links to lowercase");
    htmToHtml = box("cb_htm_html", "Change local files+links from htm to html");
    absoluteToRelative = box("cb_absolute_to_relative", "Change absolute local links to relative");
    reportBrokenLocal = box("cb_report_broken_local", "Report broken local links");
    reportBrokenExtern = box("cb_report_broken_extern", "Report broken external links");
    deleteEmptyFiles = box("cb_empty_file", "Delete Empty Files");
    reportOnly = box("cb_report_only", "Report Only");
    unusedFiles = box("cb_unused_files", "Check for Unused Files");
    lowercaseTags->setEnabled(false);
    reportBrokenExtern->setEnabled(false);
    unusedFiles->setEnabled(false);
    reportOnly->setChecked(true);
    unusedFiles->setChecked(true);
    goButton = new QPushButton(QStringLiteral("GO"), verify);
    goButton->setAutoDefault(false);
    connect(goButton, &QPushButton::clicked, this, &WebSiteToolDialog::goClicked);
    vl->addWidget(goButton);
    vl->addStretch(1);
    l->addWidget(verify, 2);
    return page;
}

// ---------------------------------------------------------------------------
// Site and templates

void WebSiteToolDialog::setNodes(const QList<SiteNode> &nodes, bool fast)
{
    m_nodes = nodes;
    m_fast = fast;
    // The first node decides the folder for the whole site. An empty list gives an empty folder,
    // which loadSiteImages, saveTemplate and pictureClicked take as the sign to do nothing.
    m_siteFolder = nodes.isEmpty() ? QString() : SiteGenerator::siteFolderOf(nodes.first().target);
}

void WebSiteToolDialog::loadSiteImages()
{
    if (m_siteFolder.isEmpty())
        return;
    for (int i = 0; i < 4; ++i) {
        ensureSiteFile(m_siteFolder, QString::fromLatin1(PictureFiles[i]), false, this);
        showPicture(i);
    }
    ensureSiteFile(m_siteFolder, QString::fromLatin1(SiteFile::styleSheet), false, this);
    const QString logo = QString::fromLatin1(SiteFile::logo);
    // The logo decides how it goes on. If this call succeeds, each template is loaded provided
    // that its own call succeeds too; if not, the logo is asked for once more with the third
    // argument set, and the template editors stay as they are.
    if (ensureSiteFile(m_siteFolder, logo, false, this)) {
        if (ensureSiteFile(m_siteFolder, QString::fromLatin1(SiteFile::frameTemplate), true, this))
            loadTemplate(0);
        if (ensureSiteFile(m_siteFolder, QString::fromLatin1(SiteFile::listStartTemplate), true, this))
            loadTemplate(1);
        if (ensureSiteFile(m_siteFolder, QString::fromLatin1(SiteFile::listStylesTemplate), false, this))
            loadTemplate(2);
    } else {
        ensureSiteFile(m_siteFolder, logo, true, this);
    }
}

void WebSiteToolDialog::loadTemplate(int index)
{
    TemplateTab &t = templates[size_t(index)];
    const QString path = m_siteFolder + QLatin1String(t.fileName);
    QString text;
    // The format found here is kept in the tab, because saveTemplate writes the text back with it.
    // It is reset before the read and again after a failed one, so that nothing from an earlier or
    // broken read reaches a later save.
    t.info = TextFileFormat{};
    const QFileInfo fi(path);
    if (fi.size() <= SiteGenerator::MaxTemplateBytes && !readDocumentString(path, text, t.info))
        t.info = TextFileFormat{};
    t.editor->setReadOnly(false);
    t.editor->setText(text);
    // Enter inserts the template's own line end; the lines read keep theirs.
    if (showTextFileFormat(t.editor, t.info))
        DialogService::showMessage(DocumentFile::readOnlyText(path, t.info.readOnlyReason), this);
    // Loading is not an edit. With the flag cleared after the text is in, saveTemplates passes
    // over this tab until the user changes something.
    t.editor->setModified(false);
    t.fileLabel->setText(path);
    updateModifiedLabel(index);
}

void WebSiteToolDialog::updateModifiedLabel(int index)
{
    TemplateTab &t = templates[size_t(index)];
    // Asks the editor itself and keeps no flag of its own. An unmodified template shows as an
    // empty lime field.
    if (t.editor->isModified())
        setLabelColour(t.modifiedLabel, QStringLiteral("Modified"), "red");
    else
        setLabelColour(t.modifiedLabel, QString(), "lime");
}

void WebSiteToolDialog::saveTemplate(int index)
{
    TemplateTab &t = templates[size_t(index)];
    // Unmodified templates are not rewritten, so saveTemplates can be called at every switch
    // between the two groups of tabs.
    if (m_siteFolder.isEmpty() || !t.editor->isModified())
        return;
    const QString path = m_siteFolder + QLatin1String(t.fileName);
    QString error;
    if (!writeDocumentString(path, t.editor->text(), t.info, &error)) {
        // After a failed write the editor stays marked as modified, so the next click on Generate
        // or Verify / Upload tries again.
        DialogService::showMessage(QStringLiteral("Couldn't save ") + path + QStringLiteral(":\n") + error, this);
        return;
    }
    t.editor->setModified(false);
    t.fileLabel->setText(path);
    updateModifiedLabel(index);
}

void WebSiteToolDialog::saveTemplates()
{
    for (int i = 0; i < 3; ++i)
        saveTemplate(i);
}

bool WebSiteToolDialog::generateSite()
{
    QString error;
    // The generator receives the nodes but not the text of the editors, so a caller that wants the
    // latest edits included has to save the templates first, as generateClicked does. An empty
    // result means failure, with the reason in error.
    m_framePage = SiteGenerator::generate(m_nodes, &error);
    if (m_framePage.isEmpty()) {
        DialogService::showMessage(error, this);
        return false;
    }
    preview->load(QUrl::fromLocalFile(m_framePage));
    pages->setCurrentWidget(previewPage);
    return true;
}

void WebSiteToolDialog::showPicture(int index)
{
    QLabel *label = pictures[size_t(index)];
    const QPixmap pixmap(m_siteFolder + QLatin1String(PictureFiles[index]));
    label->setPixmap(pixmap);
    // A file that is absent or cannot be decoded gives a null pixmap; the text then takes its
    // place in the label.
    if (pixmap.isNull())
        label->setText(QStringLiteral("(none)"));
}

void WebSiteToolDialog::pictureClicked(int index)
{
    if (m_siteFolder.isEmpty())
        return;
    QString chosen;
    // choosePicture, when set, answers in place of the file dialog. chooseScriptFile,
    // chooseProgram, setUpPrinter and startProgram replace their dialogs or the process runner in
    // the same way.
    if (choosePicture)
        chosen = choosePicture(m_siteFolder);
    else
        chosen = QFileDialog::getOpenFileName(this, QString(), m_siteFolder, QStringLiteral("GIF Image (*.gif)"));
    // A cancelled dialog gives an empty name. The ending is tested here as well, because the
    // dialog's filter does not bind the answer of choosePicture.
    if (chosen.isEmpty() || !chosen.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        return;
    const QString target = m_siteFolder + QLatin1String(PictureFiles[index]);
    // Choosing the picture already in use leaves out the copy of the file onto itself and only
    // refreshes the display.
    if (QFileInfo(chosen).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        QFile source(chosen);
        QString error;
        // If the source does not open, the write is not attempted, so the present picture stays in
        // place.
        if (!source.open(QIODevice::ReadOnly) || !writeFileAtomically(target, source.readAll(), &error)) {
            DialogService::showMessage(QStringLiteral("Couldn't copy ") + chosen + QStringLiteral(" to ") + target, this);
            return;
        }
    }
    showPicture(index);
    preview->reload();
}

void WebSiteToolDialog::showGeneratorPages(bool generator)
{
    // The two lists together cover all nine tabs, five for the generator and four for verifying
    // and uploading. A new page must join one of them, or it stays visible in both modes. Hidden
    // tabs keep their contents.
    for (QWidget *w : {templates[0].editor->parentWidget(), templates[1].editor->parentWidget(),
                       templates[2].editor->parentWidget(), imagesPage, previewPage})
        pages->setTabVisible(pages->indexOf(w), generator);
    for (QWidget *w : {verifyPage, reportPage, brokenPage, sourcePage})
        pages->setTabVisible(pages->indexOf(w), !generator);
}

void WebSiteToolDialog::generateClicked()
{
    saveTemplates();
    generateSite();
    showGeneratorPages(true);
    // Chosen again although generateSite has done so: its tab may still have been hidden at that
    // moment, and after a failed run nothing was chosen.
    pages->setCurrentWidget(previewPage);
    // The two buttons work as a toggle: the one for the mode now shown is disabled. An edit in a
    // template enables Generate again before the mode changes.
    generateButton->setEnabled(false);
    verifyButton->setEnabled(true);
}

void WebSiteToolDialog::verifyUploadClicked()
{
    // The template tabs are about to be hidden, so their edits are written first.
    saveTemplates();
    showGeneratorPages(false);
    pages->setCurrentWidget(verifyPage);
    verifyButton->setEnabled(false);
    generateButton->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Settings

void WebSiteToolDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show sets the window up. A later one, for example after the window was
    // hidden, must not replace what the user has typed since with the stored values.
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    readSettings();
    showGeneratorPages(false);
    // Replaces the preview tab that generateSite chose before the window was shown, so the tool
    // opens on Verify / Upload.
    pages->setCurrentWidget(verifyPage);
    verifyButton->setEnabled(false);
    generateButton->setEnabled(true);
}

void WebSiteToolDialog::readSettings()
{
    // From here on writeSettings may write. A dialog that was never shown has empty fields, and
    // saving those would wipe the stored names.
    m_settingsRead = true;
    const IniFile ini(settingsPath);
    scriptFileEdit->setText(ini.readString(GenerationSection, QStringLiteral("Edit_scriptfile"), defaultScriptFile()));
    programEdit->setText(ini.readString(GenerationSection, QStringLiteral("edit_ftp_program"),
                                        QString::fromLatin1(UploadScript::DefaultProgram)));
    parametersEdit->setText(ini.readString(GenerationSection, QStringLiteral("edit_ftp_pars"),
                                           QString::fromLatin1(UploadScript::defaultParameters)));
    const QRect g = geometry();
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    QRect bounds(ini.readInteger(GenerationSection, QStringLiteral("edleft"), g.left()),
                 ini.readInteger(GenerationSection, QStringLiteral("edtop"), g.top()),
                 ini.readInteger(GenerationSection, QStringLiteral("edwidth"), g.width()),
                 ini.readInteger(GenerationSection, QStringLiteral("edheight"), g.height()));
    // Stored bounds are used only if the window would be visible and usable. On a single screen
    // 1920 wide a stored left edge of 3000 does not intersect it, and a width of 100 is not above
    // the minimum; in both cases the present geometry stays.
    if (bounds.width() > 100 && bounds.height() > 100 && screen.intersects(bounds))
        setGeometry(bounds);

    const int scope = ini.readInteger(VerifySection, QStringLiteral("rg_subdirs"), 0);
    // The number comes from a file and is used as an index into three buttons, so anything outside
    // 0 to 2 becomes 0.
    scopeButtons[size_t(scope >= 0 && scope <= 2 ? scope : 0)]->setChecked(true);
    for (QCheckBox *c : {lowercaseLinks, lowercaseTags, htmToHtml, absoluteToRelative, reportBrokenLocal,
                         reportBrokenExtern, deleteEmptyFiles})
        c->setChecked(ini.readBool(VerifySection, c->objectName(), false));
    // For these two a missing key means checked, unlike the boxes above; this matches the state
    // buildVerifyPage gives them.
    for (QCheckBox *c : {reportOnly, unusedFiles})
        c->setChecked(ini.readBool(VerifySection, c->objectName(), true));

    // Comes after the name field has been filled, since it loads that file into the memo. It also
    // fills the folder list.
    loadScript(scriptFileEdit->text());
}

void WebSiteToolDialog::writeSettings()
{
    if (!m_settingsRead || settingsPath.isEmpty())
        return;
    IniFile ini(settingsPath);
    ini.writeString(GenerationSection, QStringLiteral("Edit_scriptfile"), scriptFileEdit->text());
    ini.writeString(GenerationSection, QStringLiteral("edit_ftp_program"), programEdit->text());
    ini.writeString(GenerationSection, QStringLiteral("edit_ftp_pars"), parametersEdit->text());
    // While the window is maximized or minimized its bounds are not written, so the stored normal
    // size is not replaced by that of the whole screen.
    if (!isMaximized() && !isMinimized()) {
        const QRect g = geometry();
        ini.writeInteger(GenerationSection, QStringLiteral("edleft"), g.left());
        ini.writeInteger(GenerationSection, QStringLiteral("edtop"), g.top());
        ini.writeInteger(GenerationSection, QStringLiteral("edwidth"), g.width());
        ini.writeInteger(GenerationSection, QStringLiteral("edheight"), g.height());
    }
    int scope = 0;
    for (int i = 0; i < 3; ++i)
        if (scopeButtons[size_t(i)]->isChecked())
            scope = i;
    ini.writeInteger(VerifySection, QStringLiteral("rg_subdirs"), scope);
    for (QCheckBox *c : {lowercaseLinks, lowercaseTags, htmToHtml, absoluteToRelative, reportBrokenLocal,
                         reportBrokenExtern, deleteEmptyFiles, reportOnly, unusedFiles})
        ini.writeBool(VerifySection, c->objectName(), c->isChecked());
    ini.updateFile();
}

void WebSiteToolDialog::done(int result)
{
    // accept() and reject() both end here, so this one test covers Exit, Escape and the end of an
    // upload. Closing has to wait because goClicked is still running and uses the window's
    // widgets.
    if (m_verifying)
        return;
    writeSettings();
    // Cleared after writing, so that another done() does not write a second time.
    m_settingsRead = false;
    QDialog::done(result);
}

void WebSiteToolDialog::closeEvent(QCloseEvent *event)
{
    // QDialog::closeEvent would call reject(), which done() turns down during a verify run; the
    // event is refused before it gets that far.
    if (m_verifying) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Upload script

void WebSiteToolDialog::loadScript(const QString &file)
{
    QString text;
    m_scriptInfo = TextFileFormat{};
    // Remembered even if the file does not exist yet: the memo is then empty, and what is typed
    // into it will be saved under this name.
    m_shownScriptFile = file.trimmed();
    const QFileInfo fi(file);
    if (fi.isFile() && fi.size() <= UploadScript::MaxScriptBytes && readDocumentString(file, text, m_scriptInfo))
        scriptMemo->setPlainText(text);
    else
        scriptMemo->clear();
    m_scriptGuard.remember(m_shownScriptFile);
    // saveScriptIfModified relies on this flag alone to tell whether the memo holds edits of the
    // user's.
    scriptMemo->document()->setModified(false);
    fillFolderList();
}

void WebSiteToolDialog::fillFolderList()
{
    pathsCombo->clear();
    // Must stay item 0 with this very text: goClicked compares against it and collects the
    // script's folders from item 1 on.
    pathsCombo->addItem(QStringLiteral("All"));
    // Taken from the memo at the moment of loading; lines typed later appear in the list after the
    // next load.
    pathsCombo->addItems(UploadScript::localFolders(scriptMemo->toPlainText()));
    pathsCombo->setCurrentIndex(0);
}

// Returns true when the caller may go on: the edits were written, the file was loaded again, or
// there was nothing to save. False means that the user cancelled or the write failed, and the
// edits are still only in the memo.
bool WebSiteToolDialog::saveScriptIfModified()
{
    // The memo's edits belong to the file it was loaded from, even when
    // "Script file" already names another one.
    const QString file = m_shownScriptFile.isEmpty() ? scriptFileEdit->text().trimmed() : m_shownScriptFile;
    if (file.isEmpty() || !scriptMemo->document()->isModified())
        return true;
    switch (m_scriptGuard.beforeSave(file, this)) {
    case DiskFileGuard::Decision::Cancel:
        return false;
    // The file wins over the memo here: the edits are dropped, and this still counts as success.
    case DiskFileGuard::Decision::Reload:
        loadScript(file);
        return true;
    case DiskFileGuard::Decision::Write:
        break;
    }
    QString error;
    // The memo holds every line end as "\n": they are written as the file's.
    // The memo's text is written as it shows, its last line included.
    TextFileFormat asShown = m_scriptInfo;
    asShown.finalLineEnd = false;
    // Writes with a copy of the format, so that m_scriptInfo keeps what was found when the file
    // was loaded.
    if (!writeDocumentString(file, convertLineEnds(scriptMemo->toPlainText(), m_scriptInfo.lineEnd), asShown,
                             &error)) {
        DialogService::showMessage(QStringLiteral("Couldn't save ") + file + QStringLiteral(":\n") + error, this);
        return false;
    }
    m_scriptGuard.remember(file);
    scriptMemo->document()->setModified(false);
    return true;
}

bool WebSiteToolDialog::followScriptFileName()
{
    const QString named = scriptFileEdit->text().trimmed();
    if (named == m_shownScriptFile)
        return true;
    if (m_shownScriptFile.isEmpty() && scriptMemo->document()->isModified()) {
        // A script typed before any file was named is the named file's script.
        m_shownScriptFile = named;
        return true;
    }
    if (!saveScriptIfModified())
        return false;
    loadScript(named);
    return true;
}

void WebSiteToolDialog::scriptBrowseClicked()
{
    saveScriptIfModified();
    const QString current = scriptFileEdit->text();
    QString chosen;
    if (chooseScriptFile)
        chosen = chooseScriptFile(current);
    else
        chosen = QFileDialog::getOpenFileName(this, QString(), current,
                                              QStringLiteral("Text files (*.txt);;All files (*)"));
    if (chosen.isEmpty())
        return;
    scriptFileEdit->setText(chosen);
    // Needed because setText on a line edit does not emit editingFinished, so followScriptFileName
    // is not called for the new name.
    loadScript(chosen);
}

void WebSiteToolDialog::programBrowseClicked()
{
    const QString current = programEdit->text();
    QString chosen;
    // A bare name such as lftp says nothing about a folder, so the dialog then starts in /usr/bin;
    // an absolute name opens it at that program.
    if (chooseProgram)
        chosen = chooseProgram(current);
    else
        chosen = QFileDialog::getOpenFileName(this, QString(),
                                              QFileInfo(current).isAbsolute() ? current : QStringLiteral("/usr/bin"),
                                              QStringLiteral("Programs (*)"));
    if (!chosen.isEmpty())
        programEdit->setText(chosen);
}

void WebSiteToolDialog::uploadClicked()
{
    // The order matters: first the memo takes up the named script, then its edits go to disk. The
    // password checks below and the upload program read the file and not the memo, so an unsaved
    // edit would be missed by both.
    if (!followScriptFileName() || !saveScriptIfModified())
        return;
    const QString script = scriptFileEdit->text().trimmed();
    if (script.isEmpty()) {
        DialogService::showMessage(QStringLiteral("Name the upload script file first."), this);
        return;
    }
    if (!UploadScript::nameFitsCommandText(script)) {
        DialogService::showMessage(QStringLiteral("The name of the upload script holds a line break; rename the file "
                                                  "first."),
                                   this);
        return;
    }
    const QString text = scriptToRun(script);
    // A clear password brings a warning and does not forbid the upload. Any answer but Yes ends it
    // before a process is started.
    if (UploadScript::holdsClearPassword(text)
        && DialogService::messageDlg(
               QStringLiteral("The upload script holds a password in clear text: anyone who can read the script "
                              "can read the password.\nWrite \"open --env-password -u USER HOST\" in the script "
                              "instead; the upload then asks for the password.\n\nUpload anyway?"),
               DlgType::Warning, mbYesNo, this)
            != mrYes)
        return;

    RunOptions options;
    // The script's own folder becomes the working directory, so relative folders in the script
    // mean the same for the upload program as for goClicked, which resolves them from that folder
    // too.
    options.workDir = folderPart(QFileInfo(script).absoluteFilePath());
    if (UploadScript::usesEnvironmentPassword(text)) {
        QString password;
        // Cancelling the prompt gives up the whole upload; the program is not started without a
        // password.
        if (!DialogService::inputQuery(QStringLiteral("Upload"), QStringLiteral("Password for the upload:"), password,
                                       true, this))
            return;
        // Handed over in the program's environment, which only this user can read.
        options.environment.insert(QStringLiteral("LFTP_PASSWORD"), password);
        password.fill(QLatin1Char(' '));
    }
    const QString log = UploadScript::logFileFor(script);
    options.outputFile = log;
    const QString program = programEdit->text().trimmed();
    const QStringList args = UploadScript::arguments(parametersEdit->text(), script);
    ProcessRunner local;
    // The runner of the shared services is preferred; the local one serves when there are none.
    ProcessRunner &runner = theSharedServices ? theSharedServices->processRunner : local;
    // startProgram follows the runner's rule: a process id on success, 0 on failure. Only the
    // runner can give a reason, so the message below leaves it out when the hook was used.
    const qint64 pid = startProgram ? startProgram(program, args, options) : runner.start(program, args, options);
    if (pid == 0) {
        const QString why = startProgram ? QString() : runner.errorString();
        DialogService::showMessage(QStringLiteral("Couldn't start the upload program ") + program
                                       + (why.isEmpty() ? QString() : QStringLiteral(":\n") + why),
                                   this);
        // The window stays open after a failed start, so that the program or its parameters can be
        // corrected.
        return;
    }
    DialogService::showMessage(QStringLiteral("The upload runs; its output goes to:\n") + log, this);
    // Ends in done(), which saves the settings before the window closes.
    accept();
}

// ---------------------------------------------------------------------------
// Verify

void WebSiteToolDialog::setVerifyControlsEnabled(bool enabled)
{
    pages->tabBar()->setEnabled(enabled);
    // Disabling the group box reaches all three radio buttons inside it. The casts give the list
    // one element type, which the range loop needs.
    for (QWidget *w : {static_cast<QWidget *>(scopeButtons[0]->parentWidget()), static_cast<QWidget *>(lowercaseLinks),
                       static_cast<QWidget *>(htmToHtml), static_cast<QWidget *>(absoluteToRelative),
                       static_cast<QWidget *>(reportBrokenLocal), static_cast<QWidget *>(goButton),
                       static_cast<QWidget *>(reportOnly), static_cast<QWidget *>(printReportButton),
                       static_cast<QWidget *>(printBrokenButton)})
        w->setEnabled(enabled);
}

void WebSiteToolDialog::goClicked()
{
    // The progress callback runs the event loop from inside this method, so a second call must be
    // turned away here. The same flag makes done() and closeEvent keep the window open while the
    // verifier writes to its memos.
    if (m_verifying)
        return;
    m_verifying = true;
    setVerifyControlsEnabled(false);
    pages->setCurrentWidget(reportPage);
    reportMemo->clear();
    brokenMemo->clear();
    reportMemo->appendPlainText(QStringLiteral("=== starting verify ==="));

    VerifyOptions options;
    for (int i = 0; i < 3; ++i)
        if (scopeButtons[size_t(i)]->isChecked())
            options.scope = i;
    options.lowercase = lowercaseLinks->isChecked();
    options.htmToHtml = htmToHtml->isChecked();
    options.absoluteToRelative = absoluteToRelative->isChecked();
    options.reportBrokenLocal = reportBrokenLocal->isChecked();
    options.deleteEmptyFiles = deleteEmptyFiles->isChecked();
    options.reportOnly = reportOnly->isChecked();

    QStringList folders;
    // The combo box is editable, so this may be a folder the script does not name. An empty text
    // gives no folders, and the run then writes just its opening and closing lines.
    const QString selected = pathsCombo->currentText().trimmed();
    if (selected == QLatin1String("All")) {
        for (int i = 1; i < pathsCombo->count(); ++i)
            folders.append(pathsCombo->itemText(i));
    } else if (!selected.isEmpty()) {
        folders.append(selected);
    }
    // Folders of the script that are not absolute are taken from the script's folder.
    const QDir scriptDir(folderPart(QFileInfo(scriptFileEdit->text().trimmed()).absoluteFilePath()));

    SiteVerifier verifier(options);
    verifier.report = [this](const QString &line) { reportMemo->appendPlainText(line); };
    verifier.broken = [this](const QString &line) { brokenMemo->appendPlainText(line); };
    // Lets the memos repaint during a long run, while clicks and keys wait until it is over.
    verifier.progress = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    for (const QString &folder : folders) {
        // With the script /home/me/up/s.txt the folder site becomes /home/me/up/site; an absolute
        // folder is passed on unchanged.
        if (!verifier.verifyFolder(scriptDir.absoluteFilePath(folder))) {
            DialogService::showMessage(verifier.errorString(), this);
            // The first folder that fails ends the run, but by break and not by return: the code
            // below must still enable the controls and clear m_verifying, or the window could not
            // be closed any more.
            break;
        }
    }
    for (QPlainTextEdit *memo : {reportMemo, brokenMemo}) {
        memo->appendPlainText(QString());
        memo->appendPlainText(QStringLiteral("=== Ready ==="));
    }
    setVerifyControlsEnabled(true);
    m_verifying = false;
}

// Works from the text of the broken-links list alone. A line "== PAGE" opens the group of a page,
// and the lines starting with ABS or NOT under it hold its links; double clicks on other lines do
// nothing.
void WebSiteToolDialog::openBrokenLink(int line)
{
    const QTextDocument *doc = brokenMemo->document();
    const QString text = doc->findBlockByNumber(line).text();
    if (!text.startsWith(QLatin1String("ABS")) && !text.startsWith(QLatin1String("NOT")))
        return;
    // Drops the three letters of the tag and the two characters after them. Whatever writes these
    // lines has to keep the link at that column.
    const QString link = text.mid(5);
    QString page;
    for (int i = line - 1; i >= 0; --i) {
        const QString above = doc->findBlockByNumber(i).text();
        if (above.startsWith(QLatin1String("== "))) {
            page = above.mid(3);
            break;
        }
    }
    if (page.isEmpty())
        return;
    // The page shown last is kept, so going through several links of one page does not read it
    // again.
    if (page != m_sourceFile) {
        QString source;
        TextFileFormat format;
        const QFileInfo fi(page);
        if (!fi.isFile() || fi.size() > SiteVerifier::MaxPageBytes || !readDocumentString(page, source, format)) {
            DialogService::showMessage(QStringLiteral("Couldn't read ") + page, this);
            return;
        }
        sourceEditor->setText(source);
        m_sourceFile = page;
        sourceFileLabel->setText(page);
    }
    // Searches literally and with exact case, from the first character of the page and without
    // wrapping. The tab changes only if the link is found; otherwise the user stays in the list.
    if (sourceEditor->findFirst(link, false, true, false, false, true, 0, 0)) {
        pages->setCurrentWidget(sourcePage);
        sourceEditor->setFocus();
    }
}

// ---------------------------------------------------------------------------
// Print

void WebSiteToolDialog::printReport(QPrinter &printer, const QFont &font, const QStringList &report,
                                    const QStringList &broken)
{
    QStringList lines = report;
    lines << QString() << QString() << QStringLiteral("Broken links");
    lines += broken;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // Tied to the painter's device, the font gives its metrics in printer pixels. Those of the
    // screen would be far too small at a printer's resolution, and lines would overlap.
    painter.setFont(QFont(font, painter.device()));
    const QFontMetrics fm = painter.fontMetrics();
    const QRect page = painter.viewport();
    int y = fm.ascent();
    for (const QString &line : lines) {
        // y is the baseline, so the part of the letters below it must fit as well. With ascent 12,
        // descent 4, spacing 18 and a page height of 1000, baselines run from 12 to 984, which is
        // 55 lines; the next would be 1002 and goes to a new page at 12.
        if (y + fm.descent() > page.height()) {
            printer.newPage();
            y = fm.ascent();
        }
        painter.drawText(0, y, line);
        y += fm.lineSpacing();
    }
    painter.end();
}

void WebSiteToolDialog::printClicked()
{
    QPrinter printer;
    bool ok;
    if (setUpPrinter) {
        ok = setUpPrinter(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok)
        return;
    // Both Print buttons lead here, so each prints the report followed by the broken links, in the
    // report's font.
    printReport(printer, reportMemo->font(), reportMemo->toPlainText().split(QLatin1Char('\n')),
                brokenMemo->toPlainText().split(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------
// Clicks on labels, pictures and the lists

bool WebSiteToolDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Labels react when the mouse button is released, whichever button it is. Returning true keeps
    // the event from reaching the label.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 4; ++i)
            if (watched == pictures[size_t(i)]) {
                pictureClicked(i);
                return true;
            }
        for (int i = 0; i < 3; ++i) {
            if (watched == templates[size_t(i)].modifiedLabel) {
                saveTemplate(i);
                return true;
            }
            // Every tab's file name label saves the List Start template.
            if (watched == templates[size_t(i)].fileLabel) {
                saveTemplate(1);
                return true;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == brokenMemo->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The event was sent to the viewport, so its position is already in the coordinates
        // cursorForPosition expects. Each text block is one line of the list, and its number is
        // what openBrokenLink counts with.
        openBrokenLink(brokenMemo->cursorForPosition(mouse->position().toPoint()).blockNumber());
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == scriptBrowseButton) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter on the Browse button does not open the file dialog: it loads the named file
            // again and replaces what the memo shows.
            loadScript(scriptFileEdit->text().trimmed());
            return true;
        }
        // Other keys save the memo and then go on to the button, so Space still clicks it.
        saveScriptIfModified();
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

void showWebSiteTool(const TreeNode *node, bool fast, QWidget *parent)
{
    const QList<SiteNode> nodes = collectSiteNodes(node);
    // Without a local folder there is nowhere to put templates, pictures or pages, so the window
    // is not opened.
    if (nodes.isEmpty() || SiteGenerator::siteFolderOf(nodes.first().target).isEmpty()) {
        DialogService::showMessage(QStringLiteral("The item has no local page to build a site from."), parent);
        return;
    }
    WebSiteToolDialog dialog(parent);
    // The order of these calls is fixed: setNodes supplies the folder, loadSiteImages works in
    // that folder and loads the templates, and only then is the site generated. The settings are
    // read last, when exec() shows the window.
    dialog.setNodes(nodes, fast);
    dialog.loadSiteImages();
    // The result is not needed: after a failure, which generateSite has reported itself, the
    // window still opens for editing the templates or uploading.
    dialog.generateSite();
    dialog.exec();
}

} // namespace zorvo
