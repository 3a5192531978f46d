// Every built-in macro call of the golden files expands to exactly its lines,
// and the expanded text compresses back to the call.
#include "jal/macros/macro_expander.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Reads calls and their expected lines from the golden_*.txt fixtures, expands each call as a
// one-line "<mac>", compares the lines generated for it, and compresses the result back to the
// call.
struct GoldenRow {
    QString file;
    QString call;
    QStringList lines;
};

std::vector<GoldenRow> loadGolden()
{
    std::vector<GoldenRow> rows;
    const QDir dir(testsupport::fixture("macros"));
    for (const QString &name : dir.entryList({"golden_*.txt"}, QDir::Files, QDir::Name)) {
        const QStringList lines =
            QString::fromUtf8(testsupport::readAll(dir.filePath(name))).split('\n');
        for (const QString &line : lines) {
            // "### " starts a row, and the lines after it belong to that row until the next one.
            // Lines starting with "# " are skipped, and so is anything before a file's first row.
            if (line.startsWith("### "))
                rows.push_back({name, line.mid(4), {}});
            else if (!rows.empty() && !line.startsWith("# ") && rows.back().file == name)
                rows.back().lines << line;
        }
        // A file's trailing newline leaves one empty line at its end.
        if (!rows.empty() && rows.back().file == name && !rows.back().lines.isEmpty() &&
            rows.back().lines.last().isEmpty())
            rows.back().lines.removeLast();
    }
    return rows;
}

TEST(MacroGolden, EveryRowExpandsExactly)
{
    DialogService::setAutoAnswer(mrOk);
    const auto rows = loadGolden();
    ASSERT_FALSE(rows.empty());
    for (const GoldenRow &row : rows) {
        QStringList text = {"<mac> " + row.call};
        expandMacros(text, testsupport::fixture("macros/source.jal"), false);
        ASSERT_GE(text.size(), 2) << row.call.toStdString();
        QStringList expected = row.lines;
        expected.replaceInStrings("@DIR@", testsupport::fixture("macros"));
        // The first and last lines are the kept call and its end marker: of 5 lines, the 3 in the
        // middle are compared.
        EXPECT_EQ(text.mid(1, text.size() - 2), expected) << row.file.toStdString() << ": " << row.call.toStdString();
        QStringList back = text;
        compressMacros(back);
        EXPECT_EQ(back, QStringList{"<mac> " + row.call}) << row.call.toStdString();
    }
    DialogService::resetTestHooks();
}

} // namespace
