#pragma once
// "WebSite  Generator / Verifier / Uploader": the modal window opened on a
// branch of the document tree. It generates the branch's site when it opens
// (SiteGenerator), lets the user edit the three templates and the four
// pictures, verifies local folders (SiteVerifier) and starts the upload
// program with an upload script.
#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <functional>

#include "platform/process_runner.h"
#include "platform/text_document.h"
#include "richtext/website/site_generator.h"
#include "shell/child/disk_file_guard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QsciScintilla;
namespace zorvo {

class SitePreview;
class TreeNode;

class WebSiteToolDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WebSiteToolDialog(QWidget *parent = nullptr);
    ~WebSiteToolDialog() override;

    // The branch to work on: the node and every node below it.
    void setNodes(const QList<SiteNode> &nodes, bool fast);
    QString siteFolder() const { return m_siteFolder; }

    // Copies missing support files into the site folder and loads the
    // pictures and the templates.
    void loadSiteImages();
    // Writes the index and frame pages and shows the frame page.
    bool generateSite();

    // Outside choices; tests replace them. Empty string / false: cancelled.
    std::function<QString(const QString &startDir)> choosePicture;
    std::function<QString(const QString &startFile)> chooseScriptFile;
    std::function<QString(const QString &startFile)> chooseProgram;
    std::function<bool(QPrinter &printer)> setUpPrinter;
    // Starts the upload program detached; returns its process id, 0 on failure
    // (tests watch it; by default the shared process runner starts it).
    std::function<qint64(const QString &program, const QStringList &args, const RunOptions &options)> startProgram;

    // Prints the report, two empty lines, "Broken links" and the list.
    static void printReport(QPrinter &printer, const QFont &font, const QStringList &report,
                            const QStringList &broken);

    // Template tabs: 0 "Frame", 1 "List Start", 2 "List Styles".
    struct TemplateTab {
        QsciScintilla *editor = nullptr;
        QLabel *modifiedLabel = nullptr;
        QLabel *fileLabel = nullptr;
        const char *fileName = nullptr;
        TextFileFormat info;
    };
    std::array<TemplateTab, 3> templates;
    void saveTemplate(int index);
    void saveTemplates();

    QTabWidget *pages = nullptr;
    QWidget *imagesPage = nullptr;
    QWidget *previewPage = nullptr;
    SitePreview *preview = nullptr;
    std::array<QLabel *, 4> pictures{};
    QWidget *verifyPage = nullptr;
    QWidget *reportPage = nullptr;
    QWidget *brokenPage = nullptr;
    QWidget *sourcePage = nullptr;

    QLineEdit *scriptFileEdit = nullptr;    // stored as "Edit_scriptfile"
    QPushButton *scriptBrowseButton = nullptr;
    QLineEdit *programEdit = nullptr;       // stored as "edit_ftp_program"
    QPushButton *programBrowseButton = nullptr;
    QLineEdit *parametersEdit = nullptr;    // stored as "edit_ftp_pars"
    QPlainTextEdit *scriptMemo = nullptr;
    QPushButton *uploadButton = nullptr;
    QComboBox *pathsCombo = nullptr;
    std::array<QRadioButton *, 3> scopeButtons{}; // stored as "rg_subdirs"
    QCheckBox *lowercaseLinks = nullptr;    // stored as "cb_lowercase_links"
    QCheckBox *lowercaseTags = nullptr;     // stored as "cb_lowercase_tags" (acts on nothing)
    QCheckBox *htmToHtml = nullptr;         // stored as "cb_htm_html"
    QCheckBox *absoluteToRelative = nullptr; // stored as "cb_absolute_to_relative"
    QCheckBox *reportBrokenLocal = nullptr; // stored as "cb_report_broken_local"
    QCheckBox *reportBrokenExtern = nullptr; // stored as "cb_report_broken_extern" (acts on nothing)
    QCheckBox *deleteEmptyFiles = nullptr;  // stored as "cb_empty_file"
    QCheckBox *reportOnly = nullptr;        // stored as "cb_report_only"
    QCheckBox *unusedFiles = nullptr;       // stored as "cb_unused_files" (acts on nothing)
    QPushButton *goButton = nullptr;
    QPlainTextEdit *reportMemo = nullptr;
    QPlainTextEdit *brokenMemo = nullptr;
    QPushButton *printReportButton = nullptr;
    QPushButton *printBrokenButton = nullptr;
    QLabel *sourceFileLabel = nullptr;
    QsciScintilla *sourceEditor = nullptr;
    QPushButton *generateButton = nullptr;
    QPushButton *verifyButton = nullptr;
    QPushButton *exitButton = nullptr;

public slots:
    void generateClicked();
    void verifyUploadClicked();
    void goClicked();
    void uploadClicked();
    void printClicked();
    void scriptBrowseClicked();
    void programBrowseClicked();
    void pictureClicked(int index);
    // The broken-links line `line` (0-based) double-clicked.
    void openBrokenLink(int line);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QWidget *buildTemplatePage(int index, const QString &lexer);
    QWidget *buildVerifyPage();
    void showGeneratorPages(bool generator);
    void updateModifiedLabel(int index);
    void loadTemplate(int index);
    void showPicture(int index);
    void readSettings();
    void writeSettings();
    void loadScript(const QString &file);
    // False (after saying why) when the memo's edits could not be saved.
    bool saveScriptIfModified();
    // Makes the memo show the file "Script file" names; false when edits of
    // the file shown before could not be saved.
    bool followScriptFileName();
    void fillFolderList();
    void setVerifyControlsEnabled(bool enabled);

    QList<SiteNode> m_nodes;
    bool m_fast = false;
    QString m_siteFolder;
    QString m_framePage;
    QString m_sourceFile;
    bool m_firstActivation = true;
    bool m_settingsRead = false;
    bool m_verifying = false;
    TextFileFormat m_scriptInfo;
    QString m_shownScriptFile;
    // The memo's file as it was read or written here: another program's
    // change to it is not written over without the user's word.
    DiskFileGuard m_scriptGuard;
};

// Opens the tool on a node of the document tree: generates the site, shows
// the window modally and frees it. `fast` is kept and changes nothing.
void showWebSiteTool(const TreeNode *node, bool fast, QWidget *parent = nullptr);

} // namespace zorvo
