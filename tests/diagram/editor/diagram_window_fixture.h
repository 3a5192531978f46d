#pragma once
// A diagram editor window in an MDI area as in the program, with its own
// settings and program folders (the library palette "basic.qzt" in
// "Diagram_Libs") and a stand-in main window that records what it is told.
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/model/template_sheet.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"

#include <QApplication>
#include <QDir>
#include <QList>
#include <QMdiArea>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace diagramtest {

using namespace zorvo;
using namespace diagram;

// Takes what the window tells the main window.
class MainStandIn : public QObject, public ChildCommandReceiver
{
public:
    void childCommand(const ChildMessage &message) override { received.append({message.code, message.arg}); }
    int count(int code) const
    {
        int n = 0;
        for (const auto &m : received)
            n += m.first == code ? 1 : 0;
        return n;
    }
    QList<QPair<int, int>> received;
};

class DiagramWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedIni = settingsPath;
        savedExe = exeDir;
        settingsPath = dir.filePath(QStringLiteral("zorvo.ini"));
        exeDir = dir.path() + QLatin1Char('/');
        QDir(dir.path()).mkpath(QStringLiteral("Diagram_Libs"));
        TemplateSheet sheet;
        sheet.buildDefaultPalette();
        sheet.saveToFile(dir.filePath(QStringLiteral("Diagram_Libs/basic.qzt")));
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        DiagramEditorWindow::hooks() = {};
    }
    void TearDown() override
    {
        window.reset();
        ChildWindow::setMainWindow(nullptr);
        DiagramEditorWindow::hooks() = {};
        DialogService::resetTestHooks();
        settingsPath = savedIni;
        exeDir = savedExe;
    }

    DiagramEditorWindow *open(const QString &name)
    {
        window.reset(new DiagramEditorWindow);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // In an MDI area as in the program, so that it is activated.
        area.resize(1100, 800);
        area.addSubWindow(window.get());
        window->resize(1000, 700);
        area.show();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        area.setActiveSubWindow(window.get());
        window->openFile(name);
        QApplication::processEvents();
        return window.get();
    }

    QTemporaryDir dir;
    QString savedIni, savedExe;
    MainStandIn main;
    QMdiArea area;
    std::unique_ptr<DiagramEditorWindow> window;
};

} // namespace diagramtest
