// zorvo-page-resave PAGE...
// Opens each HTML page as the rich-text editor opens it and saves it
// unedited in its place, as the editor's Save does (with "rvf.css" and the
// logo beside it, without a backup), so that scripts/page-look.py can draw
// the page and its save in a browser. Built with the tests; it writes the
// pages it is given, so it is given copies.
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

#include "platform/ini_file.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "richtext/model/style_sets.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList pages = app.arguments().mid(1);
    if (pages.isEmpty() || pages.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: zorvo-page-resave PAGE...\n"
                             "Opens each page in the rich-text editor's way and saves it unedited in its place.\n");
        return 2;
    }
    installHtmlPageFiles();
    int failed = 0;
    for (const QString &page : pages) {
        // The style sets of a settings file that names none, as a first start has them.
        StyleSets sets;
        sets.load(IniFile(QString()));
        RichDocument doc;
        doc.setStyleSet(sets.set(1));
        const RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, page);
        if (!opened.ok || opened.readOnly) {
            std::fprintf(stderr, "%s: not saved: %s\n", qPrintable(page), qPrintable(opened.error));
            ++failed;
            continue;
        }
        const RichFileIo::SaveResult saved
            = RichFileIo::save(doc, page, page, 1, [](const QString &) { return QString(); });
        if (!saved.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(saved.error));
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
