// TI-84 programs: the input is a ".8xp" file and, after a byte 0x01, a
// program text; after a second 0x01, an include file "lib.8xpR" beside it.
// The file is read as text and that text tokenized again; the program text
// is tokenized with the listing and as a program to write.
#include "editor/code_tree/code_tree_model.h"
#include "jal/ti/ti_explorer.h"
#include "jal/ti/ti_program_file.h"
#include "jal/ti/ti_token_table.h"
#include "jal/ti/ti_tokenizer.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zorvo;

namespace {

const TiTokenTable &table()
{
    static const TiTokenTable t = [] {
        TiTokenTable tt;
        tt.load(QStringLiteral(ZORVO_SOURCE_DIR "/resources/TI_Basic_codes.ini"));
        return tt;
    }();
    return t;
}

// Every character gives at most two bytes and a newline per line.
void tokenize(const QStringList &program, bool listing, const QString &document, CodeTreeModel &tree)
{
    TiTokenizer t(table(), &tree);
    t.buffer = QByteArray(TiProgramFile::HeaderSize, '\0');
    QStringList lines = program;
    t.tokenizeProgram(program, lines, listing, document);
    qsizetype chars = 0;
    for (const QString &l : program)
        chars += l.size() + 1;
    // Calls repeat procedure bodies (as far as the tokenizer's bound lets them).
    const bool calls = program.join(QString()).contains(QLatin1String("call"), Qt::CaseInsensitive);
    if (!calls && t.buffer.size() > TiProgramFile::HeaderSize + 2 * chars)
        fuzzsupport::fail();
    QByteArray image = t.buffer;
    TiProgramFile::finishImage(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    const QString document = QDir(dir.path()).filePath(QStringLiteral("main.8xpR"));
    {
        QFile lib(QDir(dir.path()).filePath(QStringLiteral("lib.8xpR")));
        if (!lib.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        if (parts.size() > 2)
            lib.write(parts[2]);
    }

    const QStringList text = TiProgramFile::toText(parts[0], QStringLiteral("/f/prog.8xp"), table());
    if (text.size() < 13)
        fuzzsupport::fail();
    CodeTreeModel tree;
    TiExplorer::build(tree, table());
    tokenize(text, false, document, tree);

    if (parts.size() > 1) {
        const QStringList program = splitLines(decodeText(parts[1]));
        tokenize(program, true, document, tree);
        tokenize(program, false, document, tree);
    }
    return 0;
}
