// What one typed key costs in a JAL main program whose bookmark list is
// open and names bookmarks near the end of the file, against the same typing
// in a file of the same text whose bookmarks (on the same lines) the list
// does not name.
//
// A generated JAL file (50 MB unless --size-kb says otherwise) is opened
// twice: as the main program, whose bookmark window is shown and lists three
// bookmarks in its last lines, and under another name as an included file
// with the same three bookmarks of its own. Into each, 40 characters are
// typed at the start of the file and at its end, and 40 line ends at its
// start, one key at a time: the key press and release go to the editor, the
// events the key left behind are handled (the list looks at its bookmarks
// then) and the editor is repainted. The time is the process's processor
// time from before the key to after its repaint. The two sides alternate,
// round after round; at the end both hold the same text, and the list shows
// the lines the main program's bookmarks moved to.
// Goal: per key, the main program within 1.2 times the included file at
// each place.
//
//   bookmark_list_typing_bench [--rounds N (3)] [--size-kb KB (50000)]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchmarks/generated_words.h"
#include "benchmarks/median.h"
#include "benchmarks/process_time.h"
#include "editor/marks/bookmarks_window.h"
#include "editor/window/code_editor_window.h"
#include "editor/window/text_marks.h"
#include "platform/dialog_service.h"

using namespace zorvo;

namespace {

constexpr int KeysPerRound = 40;
const QString Typed = QStringLiteral("Typing costs as little with a bookmark. ");

// A JAL program of at least `bytes` bytes.
QByteArray generatedJal(qint64 bytes)
{
    GeneratedWords n;
    QByteArray text = "-- generated program\ninclude 16f877a\n\nvar byte counter = 0\n\n";
    for (int p = 1; text.size() < bytes; ++p) {
        const QByteArray name = QByteArray(n.word()) + '_' + QByteArray::number(p);
        text += "-- " + name + " counts " + n.word() + " and " + n.word() + "\n";
        text += "procedure " + name + "(byte in value) is\n";
        for (int i = 0, lines = 3 + n.next(8); i < lines; ++i)
            text += "   counter = counter + " + QByteArray::number(n.next(50)) + "\n";
        text += "end procedure\n\n";
    }
    return text;
}

// The three kinds of round: characters at the start, characters at the end,
// line ends at the start.
enum Round { AtStart, AtEnd, LinesAtStart, RoundCount };
const char *const RoundNames[RoundCount] = {"characters at the start", "characters at the end",
                                            "line ends at the start"};

// Types one round into the editor; the milliseconds per key.
double typeRound(QsciScintilla *edit, Round round)
{
    if (round == AtEnd)
        edit->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    else
        edit->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    edit->viewport()->repaint();
    double total = 0;
    for (int i = 0; i < KeysPerRound; ++i) {
        int key = Qt::Key_Return;
        QString text = QStringLiteral("\r");
        Qt::KeyboardModifiers mods = Qt::NoModifier;
        if (round != LinesAtStart) {
            const QChar ch = Typed.at(i);
            text = QString(ch);
            key = ch == QLatin1Char(' ')   ? int(Qt::Key_Space)
                  : ch == QLatin1Char('.') ? int(Qt::Key_Period)
                                           : int(Qt::Key_A) + (ch.toUpper().unicode() - 'A');
            if (ch.isUpper())
                mods = Qt::ShiftModifier;
        }
        const double start = processMs();
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(edit, &release);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        edit->viewport()->repaint();
        total += processMs() - start;
    }
    return total / KeysPerRound;
}

CodeEditorWindow *openEditor(const QString &file, ItemKind kind)
{
    auto *w = new CodeEditorWindow;
    w->kind = kind;
    w->isMainFile = kind == ItemKind::JalMain;
    w->resize(1100, 700);
    w->openFile(file);
    w->show();
    QApplication::processEvents();
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 3;
    qint64 sizeKb = 50000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::clamp(args[i + 1].toInt(), 1, 100);
        else if (args[i] == QLatin1String("--size-kb"))
            sizeKb = std::clamp(args[i + 1].toLongLong(), qint64(1), qint64(200000));
    }
    if (Typed.size() != KeysPerRound)
        return 2;
    DialogService::setTestMode(true);
    installCodeEditorMarks();
    installProjectBookmarks();

    QTemporaryDir dir;
    const QByteArray text = generatedJal(sizeKb * 1000);
    const QString mainFile = dir.filePath(QStringLiteral("main.jal"));
    const QString otherFile = dir.filePath(QStringLiteral("other.jal"));
    for (const QString &f : {mainFile, otherFile}) {
        QFile out(f);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            return 2;
    }

    std::unique_ptr<CodeEditorWindow> listed(openEditor(mainFile, ItemKind::JalMain));
    std::unique_ptr<CodeEditorWindow> unlisted(openEditor(otherFile, ItemKind::JalSource));
    ProjectBookmarksWindow *list = bookmarkWindowFor(ItemKind::JalMain);
    if (!list) {
        std::fprintf(stderr, "the main program has no bookmark window\n");
        return 2;
    }
    list->show();
    const int lines = listed->textEdit->lines();
    const int marked[] = {1, 2, 3};
    for (int n : marked) {
        const int line = lines - 40 + 10 * n;
        listed->marks().setBookmark(n, line, 1);
        list->updateBookmark(n, line, listed.get());
        unlisted->marks().setBookmark(n, line, 1);
    }
    QApplication::processEvents();

    std::vector<double> perKey[2][RoundCount];
    for (int round = 0; round < RoundCount; ++round) {
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 2; ++k) {
                const int side = r % 2 == 0 ? k : 1 - k;
                CodeEditorWindow *w = side == 0 ? listed.get() : unlisted.get();
                w->textEdit->setFocus();
                perKey[side][round].push_back(typeRound(w->textEdit, Round(round)));
            }
        }
    }

    bool same = listed->textEdit->text() == unlisted->textEdit->text();
    if (!same)
        std::fprintf(stderr, "the two editors hold different texts\n");
    for (int n : marked) {
        int line = 0;
        const bool set = listed->marks().bookmark(n, &line);
        const QString shown = QStringLiteral("main (1,%1)").arg(line);
        if (!set || list->row(n)->text(0) != shown) {
            std::fprintf(stderr, "bookmark %d: the list shows \"%s\", the editor has line %d\n", n,
                         qPrintable(list->row(n)->text(0)), line);
            same = false;
        }
    }

    std::printf("JAL file of %lld KB (%d lines), 3 bookmarks near its end; processor ms per key (median of %d "
                "rounds)\n",
                sizeKb, lines, rounds);
    std::printf("%-26s %14s %14s %8s\n", "keys", "listed file", "other file", "ratio");
    bool met = same;
    for (int round = 0; round < RoundCount; ++round) {
        const double a = median(perKey[0][round]);
        const double b = median(perKey[1][round]);
        const double ratio = b > 0 ? a / b : 0;
        met = met && ratio <= 1.2;
        std::printf("%-26s %14.3f %14.3f %8.2f\n", RoundNames[round], a, b, ratio);
    }
    std::printf("goal: listed / other <= 1.2 at each place  %s\n", !same ? "DIFFERENT TEXT" : met ? "ok" : "MISSED");
    for (CodeEditorWindow *w : {listed.get(), unlisted.get()})
        w->textEdit->setModified(false);
    return met ? 0 : 1;
}
