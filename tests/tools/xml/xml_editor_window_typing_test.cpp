// What a key at the end of a long XML text costs the XML editor window: no
// notice that walks the document from its start.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "tests/common/counted_text_notices.h"
#include "tests/common/test_support.h"
#include "tools/xml/xml_editor_window.h"

using namespace zorvo;

// Counts the text notices the editor sends while a few keys are typed at the end of a document of
// 3000 items. The counter is created only after the caret has been moved and pending events have
// run, so that loading and the jump to the end are not counted. An empty list from take() is the
// result wanted.
TEST(XmlEditorTyping, KeysAtTheEndWalkNothingFromTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DialogService::setTestMode(true);
    QByteArray text = "<?xml version=\"1.0\"?>\n<list>\n";
    for (int i = 0; i < 3000; ++i)
        text += "  <item n=\"" + QByteArray::number(i) + "\">an item of the list</item>\n";
    text += "</list>\n";
    const QString file = dir.filePath(QStringLiteral("long.xml"));
    testsupport::writeAll(file, text);

    XmlEditorWindow w;
    w.resize(800, 500);
    w.openFile(file);
    w.show();
    QsciScintilla *e = w.textEdit;
    e->setFocus();
    e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QApplication::processEvents();
    testsupport::CountedTextNotices notices(e);
    QTest::keyClicks(e, QStringLiteral("<a/>"));
    // Takes back the ">", which leaves "<a/" behind the last line end.
    QTest::keyClick(e, Qt::Key_Backspace);
    QApplication::processEvents();
    // repaint() paints at once, so notices caused by painting are in before take() reads them.
    e->viewport()->repaint();
    EXPECT_EQ(notices.take(), QStringList());
    EXPECT_FALSE(notices.countsCaretMoves());
    EXPECT_TRUE(e->text().endsWith(QStringLiteral("</list>\n<a/")));
    EXPECT_TRUE(e->isModified());
    e->setModified(false);
}
