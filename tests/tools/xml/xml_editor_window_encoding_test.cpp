// An XML file is read in the encoding its declaration names and written
// back in it; when a character typed makes the user convert it to UTF-8, its
// declaration says UTF-8 with it. Checked with a real XML reader (xmllint,
// libxml2-utils): what it reads is what the editor showed.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <Qsci/qsciscintilla.h>

#include "platform/encoding_question.h"
#include "tests/shell/open_workbench_test.h"
#include "tools/xml/xml_document.h"
#include "tools/xml/xml_editor_window.h"

using namespace zorvo;
using namespace openwb;

namespace {

// The text of the document's root element as libxml2 reads the file;
// "error: ..." when it refuses the file.
QString xmllintRootText(const QString &file)
{
    QProcess p;
    // The path is absolute: it never reads as an option.
    p.start(QStringLiteral("xmllint"),
            {QStringLiteral("--xpath"), QStringLiteral("string(/*)"), QFileInfo(file).absoluteFilePath()});
    if (!p.waitForFinished(30000))
        return QStringLiteral("error: xmllint did not finish");
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0)
        return QStringLiteral("error: ") + QString::fromUtf8(p.readAllStandardError());
    QString text = QString::fromUtf8(out);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

class XmlEditorEncoding : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        installXmlEditor();
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            << "scripts/install-deps.sh --test installs libxml2-utils";
    }
    XmlEditorWindow *open(Workbench &wb, const QByteArray &bytes)
    {
        file = makeFile(QStringLiteral("enc%1.xml").arg(++count), bytes);
        auto *w = qobject_cast<XmlEditorWindow *>(wb.opener()->openDocument(file, ItemKind::XmlEditor, 0, false));
        QCoreApplication::processEvents();
        return w;
    }
    // Types `typed` right after the root element's start tag and saves with
    // Ctrl+S, answering every question `answer`; the questions asked.
    QStringList typeAndSave(Workbench &wb, XmlEditorWindow *w, const QString &typed, int answer)
    {
        const QString text = w->textEdit->text();
        const int at = int(text.toUtf8().indexOf("<a>")) + 3;
        w->textEdit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(at));
        w->textEdit->insert(typed);
        QStringList asked;
        DialogService::setHandler([&](ShownDialog &d) {
            asked << d.text;
            return answer;
        });
        sendChildCommand(w, ccSave, 0, wb.w.get());
        QCoreApplication::processEvents();
        DialogService::setHandler({});
        return asked;
    }

    QString file;
    int count = 0;
};

} // namespace

TEST_F(XmlEditorEncoding, ADeclaredEncodingIsReadAndWrittenBackInIt)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QString shown;       // the root element's text as the editor shows it
        QString typed;       // typed at the start of that text; it fits the encoding
        QByteArray written;  // the file after the save
    } cases[] = {
        {"ISO-8859-2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n<a>Za\xBF\xF3\xB3\xE6</a>\n",
         QStringLiteral("Za\u017C\u00F3\u0142\u0107"), QStringLiteral("\u0159"),
         "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n<a>\xF8Za\xBF\xF3\xB3\xE6</a>\n"},
        {"windows-1250", "<?xml version='1.0' encoding='windows-1250'?>\r\n<a>\x9A\x9E</a>\r\n",
         QStringLiteral("\u0161\u017E"), QStringLiteral("\u0159"),
         "<?xml version='1.0' encoding='windows-1250'?>\r\n<a>\xF8\x9A\x9E</a>\r\n"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>\x80 5</a>\n",
         QStringLiteral("\u20AC 5"), QStringLiteral("\u00E9"),
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>\xE9\x80 5</a>\n"},
        // Only ASCII so far: a letter typed is still Latin-1, not UTF-8.
        {"ISO-8859-1, ASCII only", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>cafe</a>\n",
         QStringLiteral("cafe"), QStringLiteral("\u00E9"),
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9" "cafe</a>\n"},
        {"KOI8-R", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<a>\xD6\xC1\xD2</a>\n",
         QStringLiteral("\u0436\u0430\u0440"), QStringLiteral("\u0436"),
         "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<a>\xD6\xD6\xC1\xD2</a>\n"},
    };
    Workbench wb(iniPath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        XmlEditorWindow *w = open(wb, c.bytes);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(xmllintRootText(file), c.shown);
        EXPECT_TRUE(w->textEdit->text().contains(c.shown)) << w->textEdit->text().toStdString();
        EXPECT_FALSE(w->textEdit->isReadOnly());
        const QStringList asked = typeAndSave(wb, w, c.typed, mrYes);
        EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(testsupport::readAll(file) == c.written) << testsupport::readAll(file).toHex().toStdString();
        EXPECT_EQ(xmllintRootText(file), c.typed + c.shown);
        EXPECT_FALSE(w->textEdit->isModified());
        // The element tree reads the file as the editor does.
        XmlDocument doc;
        QString error;
        ASSERT_TRUE(doc.load(file, &error)) << error.toStdString();
        EXPECT_EQ(doc.element(doc.root()).text, c.typed + c.shown);
    }
}

TEST_F(XmlEditorEncoding, AFileConvertedToUtf8SaysUtf8InItsDeclaration)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QString shown;
        QString typed;           // the encoding cannot hold it
        QByteArray declaration;  // the file's first line after the save
    } cases[] = {
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>caf\xE9</a>\r\n",
         QStringLiteral("caf\u00E9"), QStringLiteral("\u0159"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"},
        // Latin-1 has no euro sign, whatever Windows-1252 has there.
        {"ISO-8859-1 and a euro sign", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<a>caf\xE9</a>\n",
         QStringLiteral("caf\u00E9"), QStringLiteral("\u20AC"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
        {"single quotes and standalone",
         "<?xml version='1.0' encoding='ISO-8859-2' standalone='yes'?>\n<a>\xB3\xF3" "d\xBC</a>\n",
         QStringLiteral("\u0142\u00F3d\u017A"), QStringLiteral("\u00DF\u20AC"),
         "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"},
    };
    Workbench wb(iniPath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        XmlEditorWindow *w = open(wb, c.bytes);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(xmllintRootText(file), c.shown);
        const QStringList asked = typeAndSave(wb, w, c.typed, mrYes);
        ASSERT_EQ(asked.size(), 1);
        TextFileFormat read;
        read.encoding = TextEncoding::CodePage;
        read.codePage = XmlDocument::declaredEncodingOf(c.bytes);
        EXPECT_EQ(asked.first(), encodingChangeQuestion(file, read, true));
        EXPECT_TRUE(asked.first().contains(QLatin1String("encoding declaration"))) << asked.first().toStdString();
        const QByteArray written = testsupport::readAll(file);
        EXPECT_TRUE(written.startsWith(c.declaration)) << written.left(80).toStdString();
        EXPECT_EQ(xmllintRootText(file), c.typed + c.shown);
        // The editor shows what the file holds, saved.
        EXPECT_EQ(w->textEdit->text().toUtf8(), written);
        EXPECT_FALSE(w->textEdit->isModified());
        // Undo takes back the declaration, then the typing: saved again, the
        // file is what it was, in the encoding its declaration names again.
        w->textEdit->undo();
        EXPECT_TRUE(w->textEdit->text().toUtf8().startsWith(c.bytes.left(c.bytes.indexOf("?>"))));
        w->textEdit->undo();
        sendChildCommand(w, ccSave, 0, wb.w.get());
        QCoreApplication::processEvents();
        EXPECT_TRUE(testsupport::readAll(file) == c.bytes) << testsupport::readAll(file).toHex().toStdString();
        EXPECT_EQ(xmllintRootText(file), c.shown);
    }

    // Cancel: nothing written, the declaration and the text as they were.
    XmlEditorWindow *w = open(wb, cases[0].bytes);
    ASSERT_NE(w, nullptr);
    const QStringList asked = typeAndSave(wb, w, cases[0].typed, mrCancel);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(testsupport::readAll(file) == cases[0].bytes);
    EXPECT_TRUE(w->textEdit->text().startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")));
    EXPECT_TRUE(w->textEdit->isModified());
}
