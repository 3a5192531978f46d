#pragma once
// A main window whose documents open in code editors: the base of the editor
// tests that go through the main window's opening path.
#include "editor/document_converters.h"
#include "editor/window/code_editor_window.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

class EditorWorkbenchTest : public openwb::WorkbenchTest
{
protected:
    void SetUp() override
    {
        openwb::WorkbenchTest::SetUp();
        DocumentConverters::reset();
        ChildFactoryRegistry::setDefaultFactory([](QWidget *parent) -> ChildWindow * {
            return new CodeEditorWindow(parent);
        });
    }
    void TearDown() override
    {
        openwb::WorkbenchTest::TearDown();
        DocumentConverters::reset();
    }
};
