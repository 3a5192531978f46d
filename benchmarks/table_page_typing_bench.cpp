// What typing after a long table costs in the rich-text editor, and what the
// page costs while nobody touches it with the caret after the table.
//
// The pages are written as a spreadsheet's HTML export writes a sheet: a
// style block, an empty paragraph, then one table with a caption and rows
// of six cells, each cell with its own vertical and horizontal alignment and
// font size (the shape Gnumeric's "html40" export has, byte for byte but
// for the numbers). The long page has 2,400 rows (about 1.1 MB); the peer is
// the same export of a sheet of 28 rows (about 13 KB).
// Each page is opened in an editor window, as the program opens it, and:
// - keys: Ctrl+End, then 20 characters typed one key at a time, each with
//   the events it left and a repaint of the view: processor ms per key;
// - keys after an edit: Ctrl+Home, Return (a new paragraph above the table),
//   Ctrl+End, and 20 more characters;
// - idle: the window active, the editor focused, the caret after the table
//   (Ctrl+End), the event loop runs for a fixed time with nothing to do (the
//   caret blinks): the processor ms it took.
// Goals: keys on the long page within 1.5 times the peer's, before and after
// the edit; idle about nothing: no more than the small page with its blinking
// caret takes, and 2 ms a second.
//
//   table_page_typing_bench [--rows N (2400)] [--rounds N (3)] [--idle-seconds S (5)]
//                           [--side ours|peer]  (one page, for a profiler)
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

#include "benchmarks/median.h"
#include "benchmarks/process_time.h"
#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/html/html_page_file.h"

using namespace zorvo;

namespace {

const QString Typed = QStringLiteral("after the long table");
constexpr int KeysPerRound = 20;
constexpr int PeerRows = 28;
constexpr double KeyRatioGoal = 1.5;
constexpr double IdleMsPerSecondGoal = 2;

// A sheet of `rows` rows as the spreadsheet's HTML 4.0 export writes it.
QByteArray spreadsheetExport(int rows, const QByteArray &name)
{
    QByteArray page = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\n"
                      "\t\t\"http://www.w3.org/TR/html4/strict.dtd\">\n<html>\n<head>\n\t<title>Tables</title>\n"
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                      "<meta name=\"generator\" content=\"Gnumeric 1.12.55 via GPFH/0.5\">\n"
                      "<style type=\"text/css\">\ntt {\n\tfont-family: courier;\n}\ntd {\n"
                      "\tfont-family: helvetica, sans-serif;\n}\ncaption {\n\tfont-family: helvetica, sans-serif;\n"
                      "\tfont-size: 14pt;\n\ttext-align: left;\n}\n</style>\n</head>\n<body>\n"
                      "<p></p><table cellspacing=\"0\" cellpadding=\"3\">\n<caption>"
                      + name + "</caption>\n";
    const auto cell = [&page](const char *align, const QByteArray &text) {
        page += QByteArray("<td  valign=\"bottom\"  align=\"") + align + "\"  style=\" font-size:10pt;\">" + text
                + "</td>\n";
    };
    page += "<tr>\n";
    for (const char *head : {"Item", "Name", "Quantity", "Price", "Total", "Note"})
        cell("left", head);
    page += "</tr>\n";
    quint32 x = 3;
    const auto next = [&x](quint32 n) {
        x = x * 1103515245u + 12345u;
        return (x >> 16) % n;
    };
    for (int r = 1; r < rows; ++r) {
        const int quantity = 1 + int(next(99));
        const int cents = 100 + int(next(49900));
        page += "<tr>\n";
        cell("right", QByteArray::number(r));
        cell("left", "part " + QByteArray::number(r).rightJustified(5, '0'));
        cell("right", QByteArray::number(quantity));
        cell("right", QByteArray::number(cents / 100.0, 'f', 2));
        cell("right", QByteArray::number(quantity * cents / 100.0, 'f', 2));
        cell("left", "batch " + QByteArray::number(1 + next(40)));
        page += "</tr>\n";
    }
    page += "</table>\n</body>\n</html>\n";
    return page;
}

struct Side
{
    std::unique_ptr<RichTextEditorWindow> window;
    RichTextView *view = nullptr;
    std::vector<double> keys, keysAfterEdit, idle;
};

void press(RichTextView *view, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(view, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(view, &up);
    // The events the key left behind, the repaint of what it changed among them.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void open(Side &s, const QString &settings, const QString &page, int x)
{
    s.window = std::make_unique<RichTextEditorWindow>(settings);
    s.window->resize(1000, 650);
    s.window->move(x, 0);
    s.window->openFile(page);
    s.window->show();
    QApplication::processEvents();
    s.window->document().textDocument()->documentLayout()->documentSize();
    QApplication::processEvents();
    s.view = s.window->documentView;
}

void focus(Side &s)
{
    s.window->activateWindow();
    s.window->raise();
    s.view->setFocus();
    QApplication::processEvents();
}

// Ctrl+End and the 20 characters; ms per key (the Ctrl+End not counted).
double typeAfterTable(Side &s)
{
    press(s.view, Qt::Key_End, Qt::ControlModifier);
    const double start = processMs();
    for (const QChar ch : Typed) {
        const int key = ch == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_A) + (ch.toUpper().unicode() - 'A');
        press(s.view, key, Qt::NoModifier, QString(ch));
    }
    return (processMs() - start) / KeysPerRound;
}

double idleMs(Side &s, double seconds)
{
    press(s.view, Qt::Key_End, Qt::ControlModifier);
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double start = processMs();
    loop.exec();
    return processMs() - start;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 2400, rounds = 3;
    double idleSeconds = 5;
    QString onlySide;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = std::clamp(args[i + 1].toInt(), 2, 100000);
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::clamp(args[i + 1].toInt(), 1, 100);
        else if (args[i] == QLatin1String("--idle-seconds"))
            idleSeconds = std::clamp(args[i + 1].toDouble(), 0.5, 600.0);
        else if (args[i] == QLatin1String("--side"))
            onlySide = args[i + 1];
    }
    if (Typed.size() != KeysPerRound)
        return 2;
    DialogService::setTestMode(true);
    installHtmlPageFiles();
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    const QString longPage = dir.filePath(QStringLiteral("rows%1.html").arg(rows));
    const QString peerPage = dir.filePath(QStringLiteral("rows%1.html").arg(PeerRows));
    qint64 longBytes = 0, peerBytes = 0;
    for (auto [file, count, bytes] : {std::tuple{longPage, rows, &longBytes}, std::tuple{peerPage, PeerRows, &peerBytes}}) {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        *bytes = f.write(spreadsheetExport(count, QFileInfo(file).fileName().toUtf8()));
    }

    Side ours, peer;
    std::vector<Side *> sides;
    if (onlySide != QLatin1String("peer")) {
        open(ours, settings, longPage, 0);
        sides.push_back(&ours);
    }
    if (onlySide != QLatin1String("ours")) {
        open(peer, settings, peerPage, 1010);
        sides.push_back(&peer);
    }
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < sides.size(); ++k) {
            Side *s = sides[r % 2 == 0 ? k : sides.size() - 1 - k];
            focus(*s);
            s->idle.push_back(idleMs(*s, idleSeconds));
            s->keys.push_back(typeAfterTable(*s));
        }
    }
    // One edit above the table, then the same keys again.
    for (Side *s : sides) {
        focus(*s);
        press(s->view, Qt::Key_Home, Qt::ControlModifier);
        press(s->view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    }
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < sides.size(); ++k) {
            Side *s = sides[r % 2 == 0 ? k : sides.size() - 1 - k];
            focus(*s);
            s->keysAfterEdit.push_back(typeAfterTable(*s));
        }
    }

    const double oursKey = median(ours.keys), peerKey = median(peer.keys);
    const double oursEdited = median(ours.keysAfterEdit), peerEdited = median(peer.keysAfterEdit);
    const double oursIdle = median(ours.idle), peerIdle = median(peer.idle);
    std::printf("Rich-text editor: typing after the table of a spreadsheet's HTML export of %d rows (%lld bytes) "
                "against the same export of %d rows (%lld bytes, peer); median of %d rounds\n",
                rows, longBytes, PeerRows, peerBytes, rounds);
    std::printf("keys: processor ms per key, 20 keys after Ctrl+End, each with its repaint; "
                "after edit: the same after Ctrl+Home, Return above the table\n");
    std::printf("idle: processor ms over %.1f s of the event loop, the caret after the table, the editor focused\n",
                idleSeconds);
    std::printf("%-22s %12s %12s %8s\n", "", "long page", "peer", "ratio");
    const auto row = [](const char *what, double a, double b) {
        std::printf("%-22s %12.3f %12.3f %8.2f\n", what, a, b, b > 0 ? a / b : 0.0);
    };
    row("key ms", oursKey, peerKey);
    row("key ms after edit", oursEdited, peerEdited);
    row("idle ms", oursIdle, peerIdle);
    bool met = true;
    if (onlySide.isEmpty()) {
        const double idleGoal = peerIdle + IdleMsPerSecondGoal * idleSeconds;
        met = oursKey <= KeyRatioGoal * peerKey && oursEdited <= KeyRatioGoal * peerEdited && oursIdle <= idleGoal;
        std::printf("goals: key ratios <= %.1f before and after the edit; idle ms <= the peer's + %.0f ms a second "
                    "(%.1f)  %s\n",
                    KeyRatioGoal, IdleMsPerSecondGoal, idleGoal, met ? "ok" : "MISSED");
    }
    for (Side *s : sides) {
        // Nothing is saved: the typing stays out of the files.
        s->window->document().textDocument()->setModified(false);
        s->window->hide();
    }
    QApplication::processEvents();
    return met ? 0 : 1;
}
