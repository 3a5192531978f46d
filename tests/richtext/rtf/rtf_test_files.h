#pragma once
// Opening an RTF file into a document and the RTF a document saves as, for
// the RTF tests.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include "richtext/files/rich_file_io.h"
#include "richtext/model/rich_document.h"
#include "richtext/model/style_sets.h"

namespace richtest {

inline bool openRtf(zorvo::RichDocument &doc, const QString &path)
{
    zorvo::StyleSets sets;
    return zorvo::RichFileIo::open(doc, sets, path).ok;
}

// Writes `rtf` as the file `path` and opens it, as the window does.
inline zorvo::RichFileIo::OpenResult openWritten(zorvo::RichDocument &doc, const QString &path, const QByteArray &rtf)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(rtf) == rtf.size());
    f.close();
    zorvo::StyleSets sets;
    return zorvo::RichFileIo::open(doc, sets, path);
}

// Writes `head`, `size` bytes of nothing and `tail` as the file `path`: the
// nothing is a hole in the file, so that a file past a reader's bounds costs
// little to write.
inline void writeWithHole(const QString &path, const QByteArray &head, qsizetype size, const QByteArray &tail)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(head), head.size());
    ASSERT_TRUE(f.seek(head.size() + size));
    ASSERT_EQ(f.write(tail), tail.size());
}

// The whole group of `rtf` whose "{" stands at `start` (braces counted,
// escaped ones skipped); empty when it does not close.
inline QByteArray groupAt(const QByteArray &rtf, qsizetype start)
{
    int depth = 0;
    for (qsizetype i = start; i >= 0 && i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth == 0) {
            return rtf.mid(start, i + 1 - start);
        }
    }
    return {};
}

inline QByteArray savedRtf(zorvo::RichDocument &doc, const QString &path)
{
    QByteArray bytes;
    EXPECT_TRUE(zorvo::RichFileIo::encode(doc, zorvo::RichFileIo::Format::Rtf, path, bytes));
    return bytes;
}

} // namespace richtest
