#pragma once
// A rich-text editor window with the formatting and link tools, answered
// dialogs and a stand-in main window, for the tool tests.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/format/format_tool_panels.h"
#include "richtext/html/html_page_file.h"
#include "richtext/links/link_tools.h"
#include "shell/color/color_dialog.h"
#include "tests/editor/fake_main_window.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace richtest {

struct RichToolWindow : ::testing::Test
{
    QTemporaryDir dir;
    editortest::FakeMain main;
    QList<QPointer<RichTextEditorWindow>> windows;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        installHtmlPageFiles();
        RichTextEditorWindow::hooks() = {};
        FormatToolPanels::install();
        LinkTools::install();
    }
    void TearDown() override
    {
        for (const QPointer<RichTextEditorWindow> &w : windows)
            if (w)
                delete w.data();
        ChildWindow::setMainWindow(nullptr);
        RichTextEditorWindow::hooks() = {};
        FormatToolPanels::colorChooser() = &selectColor;
        FormatToolPanels::styleDialogRunner() = nullptr;
        FormatToolPanels::cellColorHandler() = nullptr;
        LinkTools::dialogRunner() = nullptr;
        // Other tests see the program without the page code, as they expect.
        RichFileIo::setHtmlHandlers(nullptr, nullptr);
        DialogService::resetTestHooks();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    RichTextEditorWindow *open(const QString &file)
    {
        auto *w = new RichTextEditorWindow(path("settings.ini"));
        windows << w;
        w->wordListFile = path("zorvo_WordList.cfg");
        w->codeListFile = path("zorvo_CodeList.cfg");
        w->openFile(file);
        return w;
    }
    // Copies the page fixture "html_pages/`name`" into the test's folder and
    // opens the copy in `window`, shown; the copy's path.
    QString openPageCopy(const QString &name, RichTextEditorWindow *&window)
    {
        const QString page = path(name);
        QFile::remove(page);
        EXPECT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("html_pages/") + name), page));
        window = open(page);
        window->resize(700, 500);
        window->show();
        QApplication::processEvents();
        return page;
    }
};

} // namespace richtest
