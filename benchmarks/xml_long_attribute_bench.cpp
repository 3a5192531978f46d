// The XML editor on a file whose one attribute holds megabytes on one line:
// opening the file in the window until its text is painted, the first click
// on "Attributes" until the element tree and the text are painted again, and
// one drag of the splitter between the tree panel and the text. Each step is
// timed as processor time of this process, in one run, and the two later
// steps are printed as a ratio of the opening. Goal: the first click at most
// 0.1 times the opening. The load average is printed with the times, since
// a busy machine stretches them.
//
//   xml_long_attribute_bench [--megabytes N]     (default 5)
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeView>
#include <Qsci/qsciscintilla.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/dialog_service.h"
#include "tools/xml/xml_document.h"
#include "tools/xml/xml_editor_window.h"
#include "tools/xml/xml_element_model.h"

using namespace zorvo;

namespace {

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Everything queued has run and the two panes have painted.
void settle(XmlEditorWindow &window)
{
    QCoreApplication::processEvents();
    window.elementTree->viewport()->repaint();
    window.textEdit->viewport()->repaint();
    QCoreApplication::processEvents();
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int megabytes = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::max(1, std::atoi(argv[i + 1]));
    DialogService::setTestMode(true);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long_attribute.xml"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray value(qsizetype(megabytes) * 1024 * 1024, 'x');
        for (qsizetype i = 0; i < value.size(); i += 61)
            value[i] = char('a' + i % 26);
        out.write("<?xml version=\"1.0\"?>\n<data><item name=\"first\" value=\"");
        out.write(value);
        out.write("\"/><item name=\"second\">text</item></data>\n");
    }

    XmlEditorWindow window;
    window.resize(1000, 700);
    window.show();
    settle(window);
    window.showTreePanel();
    settle(window);

    double t = processorSeconds();
    window.openFile(file);
    settle(window);
    const double opening = processorSeconds() - t;

    t = processorSeconds();
    window.attributesCheck->click();
    settle(window);
    const double click = processorSeconds() - t;

    t = processorSeconds();
    QList<int> sizes = window.treeSplitter->sizes();
    sizes[0] += 40;
    sizes[1] -= 40;
    window.treeSplitter->setSizes(sizes);
    settle(window);
    const double drag = processorSeconds() - t;

    // What of the click is the reading of the file as XML.
    t = processorSeconds();
    XmlDocument alone;
    if (!alone.load(file))
        return 1;
    const double reading = processorSeconds() - t;

    if (window.elementModel->nodeCount() == 0)
        return 1;
    std::printf("megabytes %d, load average %s\n", megabytes, qPrintable(loadAverage()));
    std::printf("open %.1f ms, first Attributes click %.1f ms, splitter drag %.1f ms (processor time)\n",
                opening * 1e3, click * 1e3, drag * 1e3);
    std::printf("of the click, reading the file as XML %.1f ms\n", reading * 1e3);
    std::printf("click/open %.3f (goal <= 0.1), drag/open %.3f\n", click / opening, drag / opening);
    return 0;
}
