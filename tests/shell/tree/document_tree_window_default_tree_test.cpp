// The first start's text document must be one the user can save: beside the
// program when its folder is writable, else in the per-user data folder
// (an installed program's folder is not the user's to write).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/dialog_service.h"
#include "shell/tree/document_tree_window.h"

using namespace zorvo;

namespace {

TEST(QaDefaultTree, TextDocumentOfAProgramInAFolderThatCannotBeWrittenGoesToTheUserDataFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DocumentTreeWindow w;
    w.setSettingsFileName(dir.filePath(QStringLiteral("settings.ini")));
    // A folder nobody can write into, whoever runs the test: it does not exist.
    w.setProgramFilePath(dir.filePath(QStringLiteral("missing/bin/zorvo")));
    w.loadTree();

    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString doc = w.nodeDataByIndex(1)->TG;
    EXPECT_EQ(doc.toStdString(), QDir(data).filePath(QStringLiteral("zorvo.txt")).toStdString());
    EXPECT_TRUE(QFileInfo(QFileInfo(doc).absolutePath()).isDir()); // so the document can be opened and saved
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    QStandardPaths::setTestModeEnabled(false);
}

} // namespace
