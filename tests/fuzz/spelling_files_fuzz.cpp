// The files beside a dictionary: the head of an ".aff" file (its character
// set and flag kind) and the word lists (personal dictionary, ignored words).
// The head reads as a plain line-by-line reading of its first 256 KB does; a
// word list written again reads back to the same words.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "richtext/spelling/hunspell_dictionary.h"
#include "richtext/spelling/word_list_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

HunspellAffixHeader plainReading(const QByteArray &bytes)
{
    HunspellAffixHeader header;
    header.charset = QStringLiteral("ISO8859-1");
    for (const QByteArray &raw : bytes.left(256 * 1024).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("SET ") || line.startsWith("SET\t"))
            header.charset = QString::fromLatin1(line.mid(4).trimmed());
        else if (line.startsWith("FLAG ") || line.startsWith("FLAG\t"))
            header.flag = QString::fromLatin1(line.mid(5).trimmed());
    }
    return header;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    const QString file = dir.filePath(QStringLiteral("input"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return 0;
    f.close();

    const HunspellAffixHeader header = readHunspellAffixHeader(file);
    const HunspellAffixHeader expected = plainReading(bytes);
    if (header.charset != expected.charset || header.flag != expected.flag)
        fuzzsupport::fail();

    QStringList lines;
    if (!readWordListFile(file, lines))
        fuzzsupport::fail();
    // A leading U+FEFF would be taken for the byte-order mark when read again.
    if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF)))
        return 0;
    const QString again = dir.filePath(QStringLiteral("again"));
    QStringList back;
    if (!writeWordListFile(again, lines) || !readWordListFile(again, back) || back != lines)
        fuzzsupport::fail();
    return 0;
}
