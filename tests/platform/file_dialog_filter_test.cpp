// Stored "Name|*.a;*.b" filters as a file dialog shows and matches them.
#include "platform/file_dialog_filter.h"

#include <gtest/gtest.h>

using namespace zorvo;

TEST(FileDialogFilter, EveryEntryShowsItsNameAndItsPatterns)
{
    struct Case
    {
        const char *stored;
        QStringList shown;
    };
    const Case cases[] = {
        {"Python Files (*.py)|*.py", {"Python Files (*.py)"}},
        {"Exe File (*.exe)|*.exe|All Files (*.*)|*.*", {"Exe File (*.exe)", "All Files (*.*)"}},
        // A name without patterns gets them; several are separated by spaces.
        {"Executables|*.exe;*.com", {"Executables (*.exe *.com)"}},
        // Patterns shown with ";" or "," in the name would match nothing.
        {"HTML Document (*.htm;*.html;*.htt)|*.htm;*.html;*.htt", {"HTML Document (*.htm *.html *.htt)"}},
        {"Windows metafile (*.wmf,*.emf)|*.wmf;*.emf", {"Windows metafile (*.wmf *.emf)"}},
        {"Pictures|*.png; *.gif;", {"Pictures (*.png *.gif)"}},
        {"|*.txt", {"*.txt (*.txt)"}},
        // Entries without patterns, and a name without its pair, are left out.
        {"Empty||Text Files (*.txt)|*.txt|Dangling", {"Text Files (*.txt)"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(fileDialogNameFilters(stored), c.shown) << c.stored;
        EXPECT_EQ(fileDialogFilter(stored), c.shown.join(";;")) << c.stored;
    }
}

TEST(FileDialogFilter, ASaveDialogAlsoOffersEveryFile)
{
    struct Case
    {
        const char *stored;
        const char *shown;
    };
    const Case cases[] = {
        {"JAL Files (*.jal)|*.jal", "JAL Files (*.jal);;All Files (*)"},
        // "*.*" leaves out names without a point ("Makefile"): "*" is added.
        {"Exe File (*.exe)|*.exe|All Files (*.*)|*.*", "Exe File (*.exe);;All Files (*.*);;All Files (*)"},
        {"Text|*.txt|Everything|*", "Text (*.txt);;Everything (*)"},
        {"", "All Files (*)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fileDialogFilterWithAllFiles(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}
