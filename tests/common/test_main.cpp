// Test entry point: every test program gets one QApplication so that windows,
// timers and queued commands work under QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/web_view.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The per-user folders of a test run live and die with it: what the
    // program writes to its data folder (word lists, logs, templates) never
    // reaches the real home, nor one test program's run the next.
    QTemporaryDir userFolders;
    if (userFolders.isValid()) {
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QByteArray folder = QFile::encodeName(userFolders.filePath(QString::fromLatin1(variable)));
            qputenv(variable, folder);
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("zorvo_tests");
    // The test programs live below the build folder, not beside the module.
    WebView::setModuleFileForTesting(QStringLiteral(ZORVO_BINARY_DIR "/zorvo-webengine.so"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
