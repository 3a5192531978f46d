// What one long line costs in the code editor: typing at its end, and sitting
// idle with the caret on it.
//
// Each size (100 KB, 1 MB and the longest line the editor takes as it is)
// is a generated text of words written as one line, and the same bytes as an
// ordinary file of lines of about 60 bytes (spaces made line ends): the
// peer. Both files are opened in a code editor window, shown side by side
// at the same size, and the caret is put at the end of the long line and at
// the end of the last line of the ordinary file. A line longer than the
// editor takes is shown broken and read-only: only its idle time counts.
// - Typing: 20 characters, one key at a time: the key press and release go
//   to the editor, the events the key left behind are handled and the
//   viewport is repainted. The time is the process's processor time per key.
//   The two sides alternate, round after round; at the end both texts, with
//   their line ends read as spaces, must be the same. Goal: within 50 ms a
//   key at the end of the longest line the editor takes.
// - Idle: the window active and the editor focused with the caret on the
//   long line (on the last line of the peer), the event loop runs for a
//   fixed time with nothing to do; the time is the processor time it took.
//   Goal: about nothing, no more than 2 ms a second (the ordinary file with
//   its blinking caret takes about 1).
//
//   long_line_bench [--rounds N (3)] [--sizes KB,KB,...] [--idle-seconds S (5)]
//                   [--only typing|idle] [--side ours|peer]  (one side, for a profiler)
//                   [--ext txt|jal]  (the files' kind: plain text, or JAL coloured by
//                                     its highlighter, which styles the line again at each key)
//                   [--words few|many]  (twelve words repeated, or words of random
//                                        letters: Scintilla measures a coloured word
//                                        once and then takes it from its cache)
//
// "longest" in --sizes (or 0) stands for the longest line the editor takes.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchmarks/median.h"
#include "benchmarks/process_time.h"
#include "editor/window/code_editor_window.h"
#include "editor/window/long_line_breaker.h"
#include "platform/dialog_service.h"

using namespace zorvo;

namespace {

const QString Typed = QStringLiteral("long lines type fast");
constexpr int KeysPerRound = 20;
constexpr int ViewWidth = 900;
constexpr int ViewHeight = 600;
constexpr double IdleMsPerSecondGoal = 2;

// `bytes` bytes of words and spaces, the same for the same size: twelve
// words, or words of 3 to 10 random letters.
QByteArray generatedLine(qint64 bytes, bool manyWords)
{
    static const char *const words[] = {"idle", "caret", "line", "measure", "layout", "typing", "cost", "editor",
                                        "blink", "paint", "column", "status"};
    QByteArray line;
    line.reserve(bytes + 16);
    quint32 x = 7;
    while (line.size() < bytes) {
        x = x * 1103515245u + 12345u;
        if (manyWords) {
            for (int k = 0, n = 3 + int((x >> 16) % 8); k < n; ++k) {
                x = x * 1103515245u + 12345u;
                line += char('a' + (x >> 16) % 26);
            }
        } else {
            line += words[(x >> 16) % 12];
        }
        line += ' ';
    }
    line.truncate(bytes);
    if (line.endsWith(' '))
        line.back() = 'x';
    return line;
}

// The same bytes in lines: the first space after every 60 bytes ends a line.
QByteArray inLines(QByteArray text)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i - lineStart >= 60) {
            text[i] = '\n';
            lineStart = i + 1;
        }
    }
    return text;
}

struct Side
{
    std::unique_ptr<CodeEditorWindow> window;
    QsciScintilla *edit = nullptr;
    std::vector<double> perKey;
    std::vector<double> idle;
};

// Opens the file and puts the caret at the end of its last line of text.
void open(Side &s, const QString &file, int x)
{
    s.window = std::make_unique<CodeEditorWindow>();
    s.window->resize(ViewWidth, ViewHeight);
    s.window->move(x, 0);
    s.window->openFile(file);
    s.window->show();
    QApplication::processEvents();
    s.edit = s.window->textEdit;
    int line = s.edit->lines() - 1;
    if (line > 0 && s.edit->SendScintilla(QsciScintillaBase::SCI_LINELENGTH, (unsigned long)line) == 0)
        --line;
    s.edit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                          s.edit->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, (unsigned long)line));
    QApplication::processEvents();
}

void focus(Side &s)
{
    s.window->activateWindow();
    s.window->raise();
    s.edit->setFocus();
    QApplication::processEvents();
    s.edit->viewport()->repaint();
}

// Types the 20 characters, each with its events and a repaint; ms per key.
double typeRound(Side &s)
{
    double total = 0;
    for (int i = 0; i < KeysPerRound; ++i) {
        const QChar ch = Typed.at(i);
        const int key = ch == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_A) + (ch.toUpper().unicode() - 'A');
        const double start = processMs();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(s.edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(s.edit, &release);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        s.edit->viewport()->repaint();
        total += processMs() - start;
    }
    return total / KeysPerRound;
}

// The processor time of `seconds` of the event loop with nothing to do.
double idleMs(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double start = processMs();
    loop.exec();
    return processMs() - start;
}

QString spacedText(const QsciScintilla *edit)
{
    QString t = edit->text();
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

struct Figures
{
    double oursKey = 0, peerKey = 0, oursIdle = 0, peerIdle = 0;
    bool broken = false; // the line was shown broken, read-only: nothing typed
    bool same = true;
};

Figures atSize(const QTemporaryDir &dir, qint64 bytes, int rounds, double idleSeconds, const QString &only,
               const QString &onlySide, const QString &ext, bool manyWords)
{
    const QByteArray line = generatedLine(bytes, manyWords);
    const QString longFile = dir.filePath(QStringLiteral("line%1.%2").arg(bytes).arg(ext));
    const QString linesFile = dir.filePath(QStringLiteral("lines%1.%2").arg(bytes).arg(ext));
    for (const auto &[name, text] : {std::pair{longFile, line}, std::pair{linesFile, inLines(line)}}) {
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(text + '\n');
    }
    Side ours, peer;
    std::vector<Side *> sides;
    if (onlySide != QLatin1String("peer")) {
        open(ours, longFile, 0);
        sides.push_back(&ours);
    }
    if (onlySide != QLatin1String("ours")) {
        open(peer, linesFile, ViewWidth + 10);
        sides.push_back(&peer);
    }
    Figures f;
    // A line longer than the editor takes is shown broken and read-only:
    // only its idle cost is measured.
    f.broken = ours.edit && ours.edit->isReadOnly();
    const bool typing = only != QLatin1String("idle") && !f.broken;
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < sides.size(); ++k) {
            Side *s = sides[r % 2 == 0 ? k : sides.size() - 1 - k];
            focus(*s);
            if (typing)
                s->perKey.push_back(typeRound(*s));
            if (only != QLatin1String("typing"))
                s->idle.push_back(idleMs(idleSeconds));
        }
    }
    f.oursKey = median(ours.perKey);
    f.peerKey = median(peer.perKey);
    f.oursIdle = median(ours.idle);
    f.peerIdle = median(peer.idle);
    if (typing && ours.edit && peer.edit) {
        f.same = spacedText(ours.edit) == spacedText(peer.edit);
        if (!f.same)
            std::fprintf(stderr, "the texts differ after typing\n");
    }
    for (Side *s : sides) {
        // Nothing is saved: the typing stays out of the files.
        s->edit->setModified(false);
        s->window->hide();
    }
    QApplication::processEvents();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 3;
    double idleSeconds = 5;
    QList<qint64> sizes{100 * 1000, 1000 * 1000, 0};
    QString only, side;
    QString ext = QStringLiteral("txt");
    bool manyWords = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds")) {
            rounds = std::clamp(args[i + 1].toInt(), 1, 100);
        } else if (args[i] == QLatin1String("--idle-seconds")) {
            idleSeconds = std::clamp(args[i + 1].toDouble(), 0.5, 600.0);
        } else if (args[i] == QLatin1String("--only")) {
            only = args[i + 1];
        } else if (args[i] == QLatin1String("--ext")) {
            ext = args[i + 1] == QLatin1String("jal") ? QStringLiteral("jal") : QStringLiteral("txt");
        } else if (args[i] == QLatin1String("--words")) {
            manyWords = args[i + 1] == QLatin1String("many");
        } else if (args[i] == QLatin1String("--side")) {
            side = args[i + 1];
        } else if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : args[i + 1].split(QLatin1Char(',')))
                sizes << (s == QLatin1String("longest") ? 0 : std::clamp(s.toLongLong(), 1LL, 100000LL) * 1000);
        }
    }
    if (Typed.size() != KeysPerRound)
        return 2;
    DialogService::setTestMode(true);
    QTemporaryDir dir;

    std::printf("Code editor (.%s, %s words), one long line against the same bytes in lines of about 60 (peer \"lines\"); "
                "median of %d rounds\n",
                qPrintable(ext), manyWords ? "many" : "few", rounds);
    std::printf("typing: processor ms per key, 20 keys at the end of the line, each with its repaint\n");
    std::printf("idle: processor ms over %.1f s of the event loop, the caret on the line, the editor focused\n",
                idleSeconds);
    std::printf("%-12s %12s %12s %8s %12s %12s\n", "line bytes", "key ms", "lines key", "ratio", "idle ms",
                "lines idle");
    bool same = true, met = true;
    for (qint64 bytes : sizes) {
        const bool longest = bytes == 0;
        if (longest)
            bytes = MaxShownLineLength;
        const Figures f = atSize(dir, bytes, rounds, idleSeconds, only, side, ext, manyWords);
        same = same && f.same;
        // Goals: idle, about nothing (no more than 2 ms a second, which
        // ordinary lines with a blinking caret take too), and typing at the
        // end of the longest line the editor takes within 50 ms a key.
        if (side.isEmpty()) {
            met = met && (only == QLatin1String("typing") || f.oursIdle <= IdleMsPerSecondGoal * idleSeconds);
            met = met && (!longest || only == QLatin1String("idle") || f.oursKey <= 50);
        }
        if (f.broken)
            std::printf("%-12lld %12s %12s %8s %12.1f %12.1f  shown broken, read-only\n", bytes, "-", "-", "-",
                        f.oursIdle, f.peerIdle);
        else
            std::printf("%-12lld %12.3f %12.3f %8.2f %12.1f %12.1f  %s\n", bytes, f.oursKey, f.peerKey,
                        f.peerKey > 0 ? f.oursKey / f.peerKey : 0.0, f.oursIdle, f.peerIdle,
                        f.same ? "" : "DIFFERENT TEXT");
        std::fflush(stdout);
    }
    if (side.isEmpty())
        std::printf("goals: idle ms <= %.0f; key ms <= 50 at the longest line the editor takes (%lld bytes)  %s\n",
                    IdleMsPerSecondGoal * idleSeconds, qint64(MaxShownLineLength),
                    !same ? "DIFFERENT TEXT" : met ? "ok" : "MISSED");
    const bool ok = same && met;
    return ok ? 0 : 1;
}
