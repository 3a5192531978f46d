// What one typed key costs in the editors, by the size of what they hold.
//
// Rich text: generated HTML pages of 100 KB, 1 MB and 5 MB (paragraphs with
// bold, italic and linked words, small tables with and without borders) are
// opened in the rich-text editor window, with the tools the program gives it,
// and the same page is given to a plain QTextEdit (setHtml) whose view is as
// wide and as tall as the editor's.
// Into each, 40 characters are typed at the start of the page, at the start
// of a paragraph in its middle and at its end (as after Ctrl+End), one key at
// a time: the key press and release go to the view, the events the key left
// behind are handled and the view's viewport is repainted. The time is the
// process's processor time from before the key to after its repaint; moving
// the caret and the repaint that follows it are not timed. The two sides
// alternate, round after round, on the same two documents; at the end both
// hold the typed text at the same three places and the same words around it.
// Goals: per key at the start, the 5 MB page within 3 times the 100 KB page,
// and within 2 times QTextEdit on the 5 MB page; on the 5 MB page, the end
// within 1.5 times the start.
//
// Code and XML: the code editor window with a generated JAL file (1 MB and
// 50 MB) and the XML editor window with a generated XML file (1 MB and 20 MB),
// each against a plain QsciScintilla holding the same text, typed into and
// timed the same way at the start of the file, at the start of its middle
// line and at its end. Goals, on the largest file: in each editor the end
// within 1.5 times the start, and the code editor at the end within 2 times
// the QsciScintilla at the end.
//
//   typing_per_key_bench [--rounds N (3)] [--sizes KB,KB,...] [--only rich|code|xml]
//                        [--code-sizes KB,...] [--xml-sizes KB,...]
//                        [--spell DICTIONARY]  (the rich-text editor checks
//                                               spelling in that language; the
//                                               QTextEdit does not)
//                        [--side ours|peer]  (one side only, for a profiler)
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "benchmarks/document_words.h"
#include "benchmarks/generated_words.h"
#include "benchmarks/median.h"
#include "benchmarks/process_time.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/format/format_tool_panels.h"
#include "richtext/html/html_page_file.h"
#include "richtext/html/html_page_text.h"
#include "richtext/links/link_tools.h"
#include "richtext/picture/rich_pictures.h"
#include "richtext/spelling/rich_spelling.h"
#include "richtext/spelling/spell_language_combo_box.h"
#include "richtext/tables/table_cell_tools.h"
#include "richtext/tables/table_tools.h"
#include "tools/xml/xml_editor_window.h"

using namespace zorvo;

namespace {

// 40 characters, typed one key each.
const QString Typed = QStringLiteral("Typing costs the same on a longer page. ");
constexpr int KeysPerRound = 40;

// A page of at least `bytes` bytes, the same for the same size: paragraphs
// and small tables, every other one without a border (its cells get the
// editor's grid lines).
QByteArray generatedPage(qint64 bytes)
{
    GeneratedWords n;
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>Generated page</title></head>\n<body>\n";
    for (int section = 1; page.size() < bytes; ++section) {
        for (int p = 0; p < 3; ++p)
            page += "<p>" + n.sentence(12 + n.next(30)) + ' ' + n.sentence(8 + n.next(20)) + "</p>\n";
        page += section % 2 ? "<table border=\"0\">\n" : "<table border=\"1\">\n";
        for (int r = 0, rows = 2 + n.next(3); r < rows; ++r) {
            page += "<tr>";
            for (int c = 0; c < 3; ++c)
                page += "<td>" + n.sentence(1 + n.next(4)) + "</td>";
            page += "</tr>\n";
        }
        page += "</table>\n";
    }
    return page + "</body></html>\n";
}

// A JAL program of at least `bytes` bytes.
QByteArray generatedJal(qint64 bytes)
{
    GeneratedWords n;
    QByteArray text = "-- generated program\ninclude 16f877a\n\nvar byte counter = 0\n\n";
    for (int p = 1; text.size() < bytes; ++p) {
        const QByteArray name = QByteArray(n.word()) + '_' + QByteArray::number(p);
        text += "-- " + name + " counts " + n.word() + " and " + n.word() + "\n";
        text += "procedure " + name + "(byte in value) is\n";
        text += "   var byte local = value\n";
        for (int i = 0, lines = 3 + n.next(8); i < lines; ++i) {
            if (n.next(3) == 0)
                text += "   if local > " + QByteArray::number(n.next(200)) + " then\n      counter = counter + 1\n   end if\n";
            else
                text += "   local = local + " + QByteArray::number(n.next(50)) + "\n";
        }
        text += "end procedure\n\n";
    }
    return text;
}

// An XML file of at least `bytes` bytes.
QByteArray generatedXml(qint64 bytes)
{
    GeneratedWords n;
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    for (int i = 1; text.size() < bytes; ++i) {
        text += "  <item id=\"" + QByteArray::number(i) + "\" kind=\"" + n.word() + "\">\n";
        text += "    <name>" + QByteArray(n.word()) + ' ' + n.word() + "</name>\n";
        text += "    <price currency=\"EUR\">" + QByteArray::number(n.next(10000)) + "</price>\n";
        text += "    <note>" + QByteArray(n.word()) + ' ' + n.word() + ' '
                + n.word() + "</note>\n";
        text += "  </item>\n";
    }
    return text + "</catalog>\n";
}

// Types the 40 characters into `target` (a key press and release each),
// handles what each key left behind and repaints `painted` after it. The
// milliseconds per key.
double typeRound(QWidget *target, QWidget *painted)
{
    double total = 0;
    for (int i = 0; i < KeysPerRound; ++i) {
        const QChar ch = Typed.at(i);
        const int key = ch == QLatin1Char(' ') ? int(Qt::Key_Space)
                        : ch == QLatin1Char('.') ? int(Qt::Key_Period)
                                                 : int(Qt::Key_A) + (ch.toUpper().unicode() - 'A');
        const Qt::KeyboardModifiers mods = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        const double start = processMs();
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString(ch));
        QApplication::sendEvent(target, &release);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        painted->repaint();
        total += processMs() - start;
    }
    return total / KeysPerRound;
}

// Where a round types: the start of the document, the start of a line or
// paragraph in its middle, its end.
enum Place { Start, Middle, End, PlaceCount };
const char *const PlaceNames[PlaceCount] = {"start", "middle", "end"};

// One side of a comparison: puts the caret at a place, types a round.
struct Side
{
    std::function<void(Place)> toPlace;
    QWidget *target = nullptr;
    QWidget *painted = nullptr;
    std::vector<double> perKey[PlaceCount];
};

// Rounds of the sides in turn at each place, the first side first in even
// rounds. The caret's move and the repaint it causes are not timed.
void alternate(std::vector<Side *> sides, int rounds)
{
    for (int place = Start; place < PlaceCount; ++place) {
        for (int r = 0; r < rounds; ++r) {
            for (size_t k = 0; k < sides.size(); ++k) {
                Side *s = sides[(r % 2 == 0) ? k : sides.size() - 1 - k];
                s->toPlace(Place(place));
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                s->painted->repaint();
                s->perKey[place].push_back(typeRound(s->target, s->painted));
            }
        }
    }
}

// Each place's median.
struct PlaceFigures
{
    double at[PlaceCount] = {};
};

PlaceFigures medians(const Side &s)
{
    PlaceFigures f;
    for (int p = Start; p < PlaceCount; ++p)
        f.at[p] = median(s.perKey[p]);
    return f;
}

QString typedTimes(int rounds)
{
    QString s;
    for (int r = 0; r < rounds; ++r)
        s += Typed;
    return s;
}

constexpr int ViewWidth = 900;
constexpr int ViewHeight = 700;

// ---------------------------------------------------------------------------
// Rich text

struct RichFigures
{
    PlaceFigures ours, qt;
    bool same = true;
};

// Chooses the spelling language of that dictionary in the window, as the
// user does in its language box; false when there is none.
bool chooseSpelling(RichTextEditorWindow *window, const QString &dictionary)
{
    RichSpelling *spelling = RichSpelling::of(window);
    if (!spelling)
        return false;
    const std::vector<SpellLanguageItem> &items = spelling->languageBox->languageItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].record.dictionaryName == dictionary) {
            spelling->languageBox->setCurrentIndex(int(i));
            emit spelling->languageBox->activated(int(i));
            return true;
        }
    }
    return false;
}

// The text of the first paragraph outside a table from the middle block
// on: where the middle rounds type.
QString middleParagraph(QTextDocument *doc)
{
    for (QTextBlock b = doc->findBlockByNumber(doc->blockCount() / 2); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        if (!c.currentTable() && b.text().size() > 20)
            return b.text();
    }
    return {};
}

// The number of the block holding that paragraph, or -1.
int blockOfParagraph(QTextDocument *doc, const QString &text)
{
    for (QTextBlock b = doc->findBlockByNumber(doc->blockCount() / 4); b.isValid(); b = b.next())
        if (b.text() == text)
            return b.blockNumber();
    return -1;
}

std::function<void(Place)> richPlaces(QTextEdit *view, int middleBlock)
{
    return [view, middleBlock](Place place) {
        QTextCursor c(view->document());
        if (place == Start)
            c.movePosition(QTextCursor::Start);
        else if (place == Middle)
            c.setPosition(view->document()->findBlockByNumber(middleBlock).position());
        else
            c.movePosition(QTextCursor::End);
        view->setTextCursor(c);
        view->ensureCursorVisible();
    };
}

// Where the typed text should be: at the start, at the start of the middle
// paragraph and before the end (the last line ends or not).
bool typedInPlace(QTextDocument *doc, int middleBlock, const QString &text, const QString &typed, const char *side)
{
    QString tail = text;
    while (tail.endsWith(QLatin1Char('\n')))
        tail.chop(1);
    const bool ok = text.startsWith(typed) && doc->findBlockByNumber(middleBlock).text().startsWith(typed)
                    && tail.endsWith(typed);
    if (!ok)
        std::fprintf(stderr, "%s: the typed text is not at the start, the middle paragraph and the end\n", side);
    return ok;
}

RichFigures richTextAtSize(const QString &settings, const QString &page, int rounds, const QString &onlySide,
                           const QString &dictionary)
{
    RichFigures out;
    const bool withOurs = onlySide != QLatin1String("peer");
    const bool withQt = onlySide != QLatin1String("ours");

    std::unique_ptr<RichTextEditorWindow> window;
    Side ours;
    QString middleText;
    int oursMiddle = -1;
    if (withOurs) {
        window = std::make_unique<RichTextEditorWindow>(settings);
        window->resize(ViewWidth + 200, ViewHeight);
        window->openFile(page);
        window->show();
        QApplication::processEvents();
        window->document().textDocument()->documentLayout()->documentSize();
        if (!dictionary.isEmpty() && !chooseSpelling(window.get(), dictionary))
            std::fprintf(stderr, "no spelling dictionary \"%s\"\n", qPrintable(dictionary));
        window->documentView->setFocus();
        QApplication::processEvents();
        RichTextView *view = window->documentView;
        middleText = middleParagraph(view->document());
        oursMiddle = blockOfParagraph(view->document(), middleText);
        ours.toPlace = richPlaces(view, oursMiddle);
        ours.target = view;
        ours.painted = view->viewport();
    }

    std::unique_ptr<QTextEdit> edit;
    Side qt;
    int qtMiddle = -1;
    if (withQt) {
        QFile f(page);
        f.open(QIODevice::ReadOnly);
        edit = std::make_unique<QTextEdit>();
        edit->setHtml(decodeHtmlPage(f.readAll()));
        edit->resize(ViewWidth, ViewHeight);
        edit->show();
        QApplication::processEvents();
        // The page at the width the editor shows it, in as tall a view.
        if (window) {
            edit->resize(edit->size() + window->documentView->viewport()->size() - edit->viewport()->size());
            QApplication::processEvents();
        }
        edit->document()->documentLayout()->documentSize();
        edit->setFocus();
        QApplication::processEvents();
        if (middleText.isEmpty())
            middleText = middleParagraph(edit->document());
        qtMiddle = blockOfParagraph(edit->document(), middleText);
        qt.toPlace = richPlaces(edit.get(), qtMiddle);
        qt.target = edit.get();
        qt.painted = edit->viewport();
    }
    if ((withOurs && oursMiddle < 0) || (withQt && qtMiddle < 0)) {
        std::fprintf(stderr, "no paragraph in the middle of the page\n");
        out.same = false;
        return out;
    }

    std::vector<Side *> sides;
    if (withOurs)
        sides.push_back(&ours);
    if (withQt)
        sides.push_back(&qt);
    alternate(sides, rounds);
    out.ours = medians(ours);
    out.qt = medians(qt);

    if (withOurs && withQt) {
        const QString typed = typedTimes(rounds);
        const QString a = textWithoutMarkers(window->document().textDocument());
        const QString b = edit->document()->toPlainText();
        out.same = typedInPlace(window->document().textDocument(), oursMiddle, a, typed, "editor")
                   && typedInPlace(edit->document(), qtMiddle, b, typed, "QTextEdit");
        const QStringList wa = wordsOf(a), wb = wordsOf(b);
        if (wa != wb) {
            out.same = false;
            const qsizetype n = std::min(wa.size(), wb.size());
            qsizetype k = 0;
            while (k < n && wa[k] == wb[k])
                ++k;
            std::fprintf(stderr, "the documents differ at word %lld (%lld and %lld words)\n", qint64(k),
                         qint64(wa.size()), qint64(wb.size()));
        }
    }
    if (window) {
        // Nothing is saved: the typing stays out of the page file.
        window->setModified(false);
        window->hide();
        QApplication::processEvents();
    }
    return out;
}

bool richTextTyping(const QTemporaryDir &dir, const QList<int> &sizesKb, int rounds, const QString &onlySide,
                    const QString &dictionary)
{
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    std::printf("Rich-text editor%s, 40 keys at the start, middle and end of the page, processor ms per key "
                "(median of %d rounds)\n",
                dictionary.isEmpty() ? "" : qPrintable(QStringLiteral(" checking spelling (%1)").arg(dictionary)),
                rounds);
    std::printf("%-10s %-7s %12s %12s %12s\n", "page", "place", "editor", "QTextEdit", "ratio");
    std::vector<std::pair<int, RichFigures>> figures;
    bool same = true;
    for (int kb : sizesKb) {
        const QString page = dir.filePath(QStringLiteral("page%1.html").arg(kb));
        {
            QFile f(page);
            f.open(QIODevice::WriteOnly);
            f.write(generatedPage(qint64(kb) * 1000));
        }
        const RichFigures r = richTextAtSize(settings, page, rounds, onlySide, dictionary);
        figures.emplace_back(kb, r);
        same = same && r.same;
        for (int p = Start; p < PlaceCount; ++p)
            std::printf("%-10s %-7s %12.3f %12.3f %12.2f  %s\n",
                        p == Start ? qPrintable(QStringLiteral("%1 KB").arg(kb)) : "", PlaceNames[p], r.ours.at[p],
                        r.qt.at[p], r.qt.at[p] > 0 ? r.ours.at[p] / r.qt.at[p] : 0.0,
                        r.same || p != End ? "" : "DIFFERENT TEXT");
        std::fflush(stdout);
    }
    if (!onlySide.isEmpty() || figures.empty())
        return same;
    const RichFigures &large = figures.back().second;
    const double endGrowth = large.ours.at[End] / large.ours.at[Start];
    if (!dictionary.isEmpty() || figures.size() < 2) {
        // Without a smaller page, or against a QTextEdit that checks no
        // spelling, only the editor's own figures mean something.
        if (figures.size() >= 2)
            std::printf("editor %d KB / %d KB: %.2f\n", figures.back().first, figures.front().first,
                        large.ours.at[Start] / figures.front().second.ours.at[Start]);
        const bool met = same && endGrowth <= 1.5;
        std::printf("editor end / start at %d KB: %.2f (goal <= 1.5)  %s\n", figures.back().first, endGrowth,
                    !same ? "DIFFERENT TEXT" : met ? "ok" : "MISSED");
        return met;
    }
    const RichFigures &small = figures.front().second;
    const double growth = large.ours.at[Start] / small.ours.at[Start];
    const double againstQt = large.ours.at[Start] / large.qt.at[Start];
    const bool met = same && growth <= 3.0 && againstQt <= 2.0 && endGrowth <= 1.5;
    std::printf("editor %d KB / %d KB: %.2f (goal <= 3.0); editor / QTextEdit at %d KB: %.2f (goal <= 2.0); "
                "editor end / start at %d KB: %.2f (goal <= 1.5)  %s\n",
                figures.back().first, figures.front().first, growth, figures.back().first, againstQt,
                figures.back().first, endGrowth, !same ? "DIFFERENT TEXT" : met ? "ok" : "MISSED");
    return met;
}

// ---------------------------------------------------------------------------
// Code and XML editors against a plain QsciScintilla

struct ScintillaFigures
{
    PlaceFigures ours, plain;
    bool same = true;
};

// The middle line is the same line number on both sides.
Side scintillaSide(QsciScintilla *edit, int middleLine)
{
    Side s;
    s.toPlace = [edit, middleLine](Place place) {
        if (place == Start)
            edit->setCursorPosition(0, 0);
        else if (place == Middle)
            edit->setCursorPosition(middleLine, 0);
        else
            edit->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        edit->ensureCursorVisible();
    };
    s.target = edit;
    s.painted = edit->viewport();
    return s;
}

// The text with the typed text taken out of the three places it was typed
// at; false, saying where, when one of them does not hold it.
bool withoutTyped(QString &text, int middleLine, const QString &typed, const char *side)
{
    const char *missing = nullptr;
    if (!text.endsWith(typed))
        missing = "end";
    text.chop(typed.size());
    if (!text.startsWith(typed))
        missing = "start";
    text.remove(0, typed.size());
    qsizetype at = 0;
    for (int line = 0; line < middleLine && at >= 0; ++line) {
        at = text.indexOf(QLatin1Char('\n'), at);
        if (at >= 0)
            ++at;
    }
    if (at < 0 || text.mid(at, typed.size()) != typed)
        missing = "middle line";
    else
        text.remove(at, typed.size());
    if (missing)
        std::fprintf(stderr, "%s: the typed text is not at the %s\n", side, missing);
    return !missing;
}

ScintillaFigures scintillaAtSize(ChildWindow *window, QsciScintilla *ours, const QString &file, int rounds,
                                 const QString &onlySide)
{
    ScintillaFigures out;
    const bool withOurs = onlySide != QLatin1String("peer");
    const bool withPlain = onlySide != QLatin1String("ours");
    Side a, b;
    std::unique_ptr<QsciScintilla> plain;
    std::vector<Side *> sides;
    int middleLine = 0;
    if (withOurs) {
        window->resize(ViewWidth + 200, ViewHeight);
        window->openFile(file);
        window->show();
        QApplication::processEvents();
        ours->setFocus();
        middleLine = std::max(1, ours->lines() / 2);
        a = scintillaSide(ours, middleLine);
        sides.push_back(&a);
    }
    if (withPlain) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        plain = std::make_unique<QsciScintilla>();
        plain->setUtf8(true);
        plain->setText(QString::fromUtf8(f.readAll()));
        plain->resize(ViewWidth, ViewHeight);
        plain->show();
        QApplication::processEvents();
        if (!withOurs)
            middleLine = std::max(1, plain->lines() / 2);
        b = scintillaSide(plain.get(), middleLine);
        sides.push_back(&b);
    }
    alternate(sides, rounds);
    out.ours = medians(a);
    out.plain = medians(b);
    if (withOurs && withPlain) {
        const QString typed = typedTimes(rounds);
        QString ta = ours->text(), tb = plain->text();
        out.same = withoutTyped(ta, middleLine, typed, "editor") && withoutTyped(tb, middleLine, typed, "QsciScintilla");
        // The code editor holds the file's lines: the line end that closes
        // the last one is not in its text.
        if (out.same && ta != tb && ta + QLatin1Char('\n') != tb) {
            out.same = false;
            qsizetype k = 0;
            while (k < ta.size() && k < tb.size() && ta[k] == tb[k])
                ++k;
            std::fprintf(stderr, "the texts differ at %lld (%lld and %lld characters): \"%s\" / \"%s\"\n", qint64(k),
                         qint64(ta.size()), qint64(tb.size()), qPrintable(ta.mid(std::max<qsizetype>(0, k - 20), 40)),
                         qPrintable(tb.mid(std::max<qsizetype>(0, k - 20), 40)));
        }
    }
    return out;
}

// `peerGoal`: the most the editor at the end may cost against the
// QsciScintilla at the end (0: none).
bool scintillaTyping(const QTemporaryDir &dir, const char *title, const QString &ext, const QList<int> &sizesKb,
                     const std::function<QByteArray(qint64)> &generate,
                     const std::function<std::pair<ChildWindow *, QsciScintilla *>()> &makeWindow, int rounds,
                     const QString &onlySide, double peerGoal)
{
    std::printf("%s, 40 keys at the start, middle and end of the file, processor ms per key (median of %d rounds)\n",
                title, rounds);
    std::printf("%-10s %-7s %12s %14s %12s\n", "file", "place", "editor", "QsciScintilla", "ratio");
    bool same = true;
    ScintillaFigures large;
    for (int kb : sizesKb) {
        const QString file = dir.filePath(QStringLiteral("file%1.%2").arg(kb).arg(ext));
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(generate(qint64(kb) * 1000));
        }
        auto [window, edit] = makeWindow();
        const ScintillaFigures r = scintillaAtSize(window, edit, file, rounds, onlySide);
        // Nothing is saved: the typing stays out of the file.
        edit->setModified(false);
        window->hide();
        QApplication::processEvents();
        delete window;
        same = same && r.same;
        large = r;
        for (int p = Start; p < PlaceCount; ++p)
            std::printf("%-10s %-7s %12.3f %14.3f %12.2f  %s\n",
                        p == Start ? qPrintable(QStringLiteral("%1 KB").arg(kb)) : "", PlaceNames[p], r.ours.at[p],
                        r.plain.at[p], r.plain.at[p] > 0 ? r.ours.at[p] / r.plain.at[p] : 0.0,
                        r.same || p != End ? "" : "DIFFERENT TEXT");
        std::fflush(stdout);
    }
    if (sizesKb.isEmpty() || onlySide == QLatin1String("peer"))
        return same;
    const double endGrowth = large.ours.at[End] / large.ours.at[Start];
    bool met = same && endGrowth <= 1.5;
    std::printf("editor end / start at %d KB: %.2f (goal <= 1.5)", sizesKb.back(), endGrowth);
    if (peerGoal > 0 && onlySide.isEmpty()) {
        const double againstPlain = large.ours.at[End] / large.plain.at[End];
        met = met && againstPlain <= peerGoal;
        std::printf("; editor end / QsciScintilla end: %.3f (goal <= %.1f)", againstPlain, peerGoal);
    }
    std::printf("  %s\n", !same ? "DIFFERENT TEXT" : met ? "ok" : "MISSED");
    return met;
}

QList<int> sizesFrom(const QString &arg)
{
    QList<int> sizes;
    for (const QString &s : arg.split(QLatin1Char(',')))
        sizes << std::clamp(s.toInt(), 1, 200000);
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 3;
    QList<int> sizesKb{100, 1000, 5000};
    QList<int> codeSizesKb{1000, 50000};
    QList<int> xmlSizesKb{1000, 20000};
    QString only, side, dictionary;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::clamp(args[i + 1].toInt(), 1, 100);
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
        else if (args[i] == QLatin1String("--side"))
            side = args[i + 1];
        else if (args[i] == QLatin1String("--spell"))
            dictionary = args[i + 1];
        else if (args[i] == QLatin1String("--sizes"))
            sizesKb = sizesFrom(args[i + 1]);
        else if (args[i] == QLatin1String("--code-sizes"))
            codeSizesKb = sizesFrom(args[i + 1]);
        else if (args[i] == QLatin1String("--xml-sizes"))
            xmlSizesKb = sizesFrom(args[i + 1]);
    }

    if (Typed.size() != KeysPerRound)
        return 2;
    QTemporaryDir dir;
    DialogService::setTestMode(true);
    // The rich-text window with the tools the program gives it.
    installHtmlPageFiles();
    FormatToolPanels::install();
    LinkTools::install();
    TableCellTools::install();
    TableTools::install();
    RichSpelling::install();
    RichPictures::install();

    bool ok = true;
    if (only.isEmpty() || only == QLatin1String("rich"))
        ok = richTextTyping(dir, sizesKb, rounds, side, dictionary) && ok;
    if (only.isEmpty() || only == QLatin1String("code")) {
        std::printf("\n");
        ok = scintillaTyping(
                 dir, "Code editor (JAL)", QStringLiteral("jal"), codeSizesKb, generatedJal,
                 [] {
                     auto *w = new CodeEditorWindow;
                     return std::pair<ChildWindow *, QsciScintilla *>(w, w->textEdit);
                 },
                 rounds, side, 2.0)
             && ok;
    }
    if (only.isEmpty() || only == QLatin1String("xml")) {
        std::printf("\n");
        ok = scintillaTyping(
                 dir, "XML editor", QStringLiteral("xml"), xmlSizesKb, generatedXml,
                 [] {
                     auto *w = new XmlEditorWindow;
                     return std::pair<ChildWindow *, QsciScintilla *>(w, w->textEdit);
                 },
                 rounds, side, 0)
             && ok;
    }
    return ok ? 0 : 1;
}
