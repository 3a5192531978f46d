// The code editor window reaches its own tools (keys and pop-up menu, marks,
// searching, printing, export, templates, compile and run) through
// codeEditorTools(), which the editor's folders fill and app/main.cpp
// installs at start-up. Every test of this program works on windows wired
// the same way: the tools are installed once, before the first test.
#include <gtest/gtest.h>

#include "editor/export/source_export.h"
#include "editor/keys/editor_keys.h"
#include "editor/marks/bookmarks_window.h"
#include "editor/prefs/document_printing.h"
#include "editor/run/compile_run.h"
#include "editor/search/editor_search.h"
#include "editor/templates/template_insertion.h"

using namespace zorvo;

namespace {

class CodeEditorToolsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        installCodeEditorKeys();
        installCodeEditorMarks();
        installCodeEditorSearch();
        installCodeEditorPrinting();
        installCodeEditorExport();
        installCodeEditorTemplates();
        installCodeEditorRun();
    }
};

[[maybe_unused]] ::testing::Environment *const codeEditorToolsEnvironment =
    ::testing::AddGlobalTestEnvironment(new CodeEditorToolsEnvironment);

} // namespace
