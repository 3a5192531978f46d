#pragma once
// The web-site tool's tests run in a folder of their own: the settings file,
// the settings folder the support files are copied to, the program folder
// the shipped files come from, and dialogs answered by the tests; the web
// engine is not started for the preview.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "richtext/website/site_preview.h"
#include "richtext/website/website_tool_dialog.h"
#include "shell/data/shared_services.h"

namespace testsupport {

class SiteToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        zorvo::DialogService::resetTestHooks();
        zorvo::DialogService::setTestMode(true);
        zorvo::SitePreview::setBrowserEngineAllowed(false);
        saved = {zorvo::settingsPath, zorvo::settingsDir, zorvo::exeDir};
        zorvo::settingsPath = dir.path() + "/settings.ini";
        zorvo::settingsDir = dir.path() + "/";
        zorvo::exeDir = QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/";
    }
    void TearDown() override
    {
        zorvo::settingsPath = saved[0];
        zorvo::settingsDir = saved[1];
        zorvo::exeDir = saved[2];
        zorvo::DialogService::resetTestHooks();
    }

    QTemporaryDir dir;
    QStringList saved;
    QString site;
    QList<zorvo::SiteNode> nodes;
};

} // namespace testsupport
