// An open page settles. A page about as tall as the view, of tables whose
// height follows the width, could need a scroll bar at the width the view
// has without one and not at the width it leaves: the bars came and went at
// every layout and the page was laid out again and again, a core kept busy
// for as long as it was open. The page is hevea's output for a few displayed
// formulas (hevea 2.36, from LaTeX: fractions, a continued fraction, a sum,
// an integral, a matrix and a binomial, twelve tables nested six deep).
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/html/html_page_file.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Layout news (what the layout tells views) in `turns` turns of the event loop.
int newsOver(QAbstractTextDocumentLayout *layout, int turns)
{
    int news = 0;
    const QMetaObject::Connection a = QObject::connect(layout, &QAbstractTextDocumentLayout::update, [&news] { ++news; });
    const QMetaObject::Connection b =
        QObject::connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, [&news] { ++news; });
    for (int i = 0; i < turns; ++i)
        QApplication::processEvents();
    QObject::disconnect(a);
    QObject::disconnect(b);
    return news;
}

} // namespace

TEST(RichTextViewSettles, APageAboutAsTallAsTheViewIsLaidOutOnceAtEverySize)
{
    DialogService::setTestMode(true);
    installHtmlPageFiles();
    QTemporaryDir dir;
    RichTextEditorWindow w(dir.filePath(QStringLiteral("settings.ini")));
    w.resize(1000, 1200);
    w.openFile(testsupport::fixture(QStringLiteral("html_pages/hevea_formula_tables.html")));
    w.show();
    QAbstractTextDocumentLayout *layout = w.document().textDocument()->documentLayout();
    newsOver(layout, 20);
    RichTextView *view = w.documentView;
    // At each width, the heights that bring the page's bottom about to the
    // view's: the scroll bars are decided there.
    QStringList unsettled;
    for (int width = 500; width <= 1300; width += 37) {
        w.resize(width, 1200);
        newsOver(layout, 10);
        const int page = int(layout->documentSize().height());
        const int around = w.height() - view->viewport()->height();
        for (int height = page + around - 24; height <= page + around + 24; height += 3) {
            w.resize(width, height);
            newsOver(layout, 20);
            if (const int news = newsOver(layout, 20); news > 0)
                unsettled << QStringLiteral("%1x%2 (%3)").arg(width).arg(height).arg(news);
        }
    }
    EXPECT_TRUE(unsettled.isEmpty()) << qPrintable(unsettled.join(QStringLiteral(", ")));
    w.document().textDocument()->setModified(false);
}
