/*
 * Expands macro calls in a JAL source into generated lines, and turns the expanded text back into
 * the source. Expansion keeps each macro line as a comment behind a fixed prefix, with a ";" put
 * into its tag, and writes the generated lines after it. Compression relies on just these marks to
 * tell macro lines, generated lines and the user's own lines apart, so both directions must change
 * together. User macros, state variables and the interrupt table live in one shared set of tables
 * that an expansion resets before it starts. A third path expands again in a dry run to find
 * generated lines the user has edited.
 */
#include "jal/macros/macro_expander.h"

#include "jal/macros/macro_generators.h"

#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"

#include <algorithm>
#include <limits>

namespace zorvo {

const char *const ExpandUnbalancedText =
    "Error, number of \"<macro>\" not equal to number of \"</macro\"\r\nZorvo to JAL expansion aborted";
const char *const CompressUnbalancedText =
    "Error, number of \"<;macro>\" not equal to number of \"<;/macro\"\r\nJAL to Zorvo compression aborted";

namespace {

// Makes a macro line a comment for the compiler. Inside a block it is also the one thing that
// separates a macro line from a generated line.
const QString Prefix = QStringLiteral(";;;;;");
// Closes the output of a one-line call. It is compared as a whole line, so it must be written
// exactly like this.
const QString EndOfCall = QStringLiteral(";;;;;<;/mac>");

// The comment of a line starts at its first ";" or its first "-- ".
int commentStart(const QString &line)
{
    // In "x = 1 -- a ; b" the dashes are at 6 and the semicolon at 11, so the comment starts at 6.
    // The result is -1 when the line has no comment.
    const int semi = line.indexOf(';');
    const int dash = line.indexOf(QStringLiteral("-- "));
    if (semi < 0)
        return dash;
    if (dash < 0)
        return semi;
    return std::min(semi, dash);
}

// Cuts without trimming, so code and comment joined give the line again. The expansion needs this
// to rebuild a macro line unchanged.
void splitComment(const QString &line, QString &code, QString &comment)
{
    const int p = commentStart(line);
    code = p < 0 ? line : line.left(p);
    comment = p < 0 ? QString() : line.mid(p);
}

// Replaces the first occurrence of `tag`. The occurrence replaced is the one
// that was matched (case-sensitively), so compression can turn it back.
QString replaceFirst(const QString &text, const QString &tag, const QString &by)
{
    const int p = text.indexOf(tag);
    if (p < 0)
        return text;
    return text.left(p) + by + text.mid(p + tag.size());
}

// A marker counts only where the expansion puts it: in a line that starts
// with the prefix, as the first comment character of the text behind it (the
// code part of the macro line had no comment characters of its own). So a
// user's comment that happens to hold a marker text is left alone.
bool hasMarker(const QString &line, const QString &marker)
{
    if (!line.startsWith(Prefix))
        return false;
    const QString body = line.mid(Prefix.size());
    const int p = body.indexOf(marker);
    if (p < 0)
        return false;
    // The marker's own ";" sits at p + 1: it must be the first comment start.
    return commentStart(body) == p + 1;
}

bool isEndOfCall(const QString &line)
{
    return line == EndOfCall;
}

// Call only after hasMarker has accepted the line, since a marker that isn't found is not handled
// here. The search starts behind the prefix, which stays in place for the later steps.
QString replaceMarker(const QString &line, const QString &marker, const QString &tag)
{
    const int p = line.indexOf(marker, Prefix.size());
    return line.left(p) + tag + line.mid(p + marker.size());
}

// Takes the source lines one at a time and in order, and builds the expanded text in run.result.
// The open block, an open user macro and the break and tuning collections carry over from line to
// line in run, so a line can't be expanded apart from those before it.
class Expansion {
public:
    Expansion(const QString &fileName, bool generateInterrupts)
    {
        run.sourceFileName = fileName;
        run.generateInterrupts = generateInterrupts;
    }

    void line(const QString &source)
    {
        QString code, comment;
        splitComment(source, code, comment);
        const QString trimmed = code.trimmed();
        // Collected before the line is expanded. break_end and tuning_end count on this: they drop
        // the last entry as being their own line.
        if (run.collectBreak && !trimmed.isEmpty())
            run.breakLines << trimmed;
        if (run.collectTuning && !trimmed.isEmpty())
            run.tuningLines << trimmed;

        // Only the code part is searched, so a tag inside a comment starts nothing. "<macro> ; x"
        // becomes ";;;;;<;macro> ; x". The three tags do not contain each other, so the order of
        // these tests doesn't matter.
        if (code.contains(QStringLiteral("<macro>"))) {
            run.inBlock = true;
            run.result << Prefix + replaceFirst(code, "<macro>", "<;macro>") + comment;
        } else if (code.contains(QStringLiteral("</macro>"))) {
            // The end of a block also ends a user_def inside it, so the definition needs no
            // closing call of its own.
            run.inBlock = false;
            run.inUserDef = false;
            run.result << Prefix + replaceFirst(code, "</macro>", "<;/macro>") + comment;
        } else if (code.contains(QStringLiteral("<mac>"))) {
            // The call is what follows the 5 characters of the tag. Text in front of the tag is
            // kept in the call line but is not passed to the macro.
            const int p = code.indexOf(QStringLiteral("<mac>"));
            const QString call = code.mid(p + 5);
            run.result << Prefix + replaceFirst(code, "<mac>", "<;mac>") + comment;
            expandCall(call);
            run.result << EndOfCall;
        } else if (run.inBlock) {
            // Blank and comment-only lines in a block are kept behind the prefix, so compression
            // can give them back, but they call nothing.
            run.result << Prefix + code + comment;
            if (!trimmed.isEmpty()) {
                if (run.inUserDef)
                    currentUserMacro() << source;
                else
                    expandCall(code);
            }
        } else {
            run.result << source;
        }
    }

    MacroRun run;

private:
    // Valid only while inUserDef is set, which happens just after the new entry was added; on an
    // empty table back() would be undefined.
    QStringList &currentUserMacro() { return macroTables().userMacros.back(); }

    void expandCall(const QString &raw)
    {
        QString text = raw;
        // splitMacroArgs knows blanks but not tabs, so a tab after the macro name would otherwise
        // become part of the name.
        text.replace('\t', ' ');
        text = text.trimmed();
        MacroCall call{QString(), QStringList(), text, raw, QStringList(), run};
        splitMacroArgs(text, call.name, call.args);

        if (run.inUserDef) {
            currentUserMacro() << text;
            return;
        }
        // A failure replaces whatever the generator had already put into the output, so no
        // half-finished code is left beside the error line. Expansion then goes on with the next
        // line.
        try {
            dispatch(call);
        } catch (const std::exception &e) {
            // A generator that cannot do its job says so where the compiler
            // will report it, rather than leaving the call silently empty.
            call.output = QStringList{QStringLiteral("  pragma error  ;MACRO FAILED: ") + text + " (" +
                                      QString::fromUtf8(e.what()) + ")"};
        }
        // A single output text may hold several lines. Compression works entry by entry, so each
        // line has to be an entry of its own.
        for (const QString &out : std::as_const(call.output))
            run.result << splitLines(out);
    }

    static QStringList splitLines(const QString &text)
    {
        if (!text.contains('\n') && !text.contains('\r'))
            return {text};
        QString t = text;
        // Pairs are replaced first; otherwise "\r\n" would count as two line ends and give an
        // extra empty line.
        t.replace("\r\n", "\n");
        t.replace('\r', '\n');
        return t.split('\n');
    }

    // Built-in names come first, then registered generators, then user macros. A user macro with
    // the name of a registered one is therefore never reached.
    void dispatch(MacroCall &call)
    {
        const QString &name = call.name;
        // These put nothing where they stand. The interrupt lines take effect through the
        // scanner's lists, from which generateInterruptDispatcher builds its table.
        if (name == "interrupt_sub" || name == "interrupt_prio" || name == "tones" || name == "tones1")
            return;
        if (name == "interrupt_main") {
            if (run.generateInterrupts)
                generateInterruptDispatcher(call.output);
            return;
        }
        if (name == "user_def") {
            MacroTables &t = macroTables();
            if (int(t.userMacros.size()) >= MacroTables::MaxUserMacros) {
                call.add(QStringLiteral("Pragma error in too many User Macros (max=%1)").arg(MacroTables::MaxUserMacros));
                return;
            }
            // Entry 0 is the macro's name and the body lines follow from 1 on. A missing name
            // throws before anything is added, so no nameless macro is left open.
            t.userMacros.push_back(QStringList{call.arg(1)});
            run.inUserDef = true;
            return;
        }
        if (const MacroGenerator *gen = MacroRegistry::instance().find(name)) {
            (*gen)(call);
            return;
        }
        // User macros are matched as written, so only lower-case definitions
        // can be called.
        for (const QStringList &macro : macroTables().userMacros) {
            if (!macro.isEmpty() && macro.first() == name) {
                genUserMacro(macro, call);
                return;
            }
        }
        call.add(QStringLiteral("  pragma error  ;UNKNOWN MACRO"));
    }

    // Replaces %1%, %2% and so on by the arguments; numbers beyond the arguments given stay as
    // written. A line with %n% is repeated for each character of the last argument, which takes
    // the place of %si%. With "ab" as last argument, "%n%put_%si%" gives put_a and put_b. An empty
    // last argument, or none, gives no line at all.
    static void genUserMacro(const QStringList &macro, MacroCall &call)
    {
        const QStringList &a = call.args;
        auto numbered = [&](QString line) {
            for (int i = 0; i < a.size(); ++i)
                line.replace(QStringLiteral("%%1%").arg(i + 1), a[i]);
            return line;
        };
        for (int i = 1; i < macro.size(); ++i) {
            QString line = macro[i];
            if (!line.contains(QStringLiteral("%n%"))) {
                call.add(numbered(line));
                continue;
            }
            line.remove(QStringLiteral("%n%"));
            line = numbered(line);
            const QString last = a.isEmpty() ? QString() : a.last();
            for (QChar c : last) {
                QString copy = line;
                copy.replace(QStringLiteral("%si%"), QString(c));
                call.add(copy);
            }
        }
    }
};

// Zero when there are as many opening as closing block tags. One-line calls don't count, as their
// source has no closing tag.
int sourceBlockBalance(const QStringList &lines)
{
    int sum = 0;
    for (const QString &line : lines) {
        QString code, comment;
        splitComment(line, code, comment);
        if (code.contains(QStringLiteral("<macro>")))
            ++sum;
        if (code.contains(QStringLiteral("</macro>")))
            --sum;
    }
    return sum;
}

// The same count for expanded text. It goes through hasMarker, so a tag in a user's comment can't
// upset the balance.
int expandedBlockBalance(const QStringList &lines)
{
    int sum = 0;
    for (const QString &line : lines) {
        if (hasMarker(line, QStringLiteral("<;macro>")))
            ++sum;
        if (hasMarker(line, QStringLiteral("<;/macro>")))
            --sum;
    }
    return sum;
}

} // namespace

namespace {
MainProgramProvider &mainProgramProvider()
{
    // A local static is created on first use, so a provider can be set whatever the order in which
    // other static objects start up.
    static MainProgramProvider provider;
    return provider;
}
} // namespace

void setMacroMainProgramProvider(MainProgramProvider provider)
{
    mainProgramProvider() = std::move(provider);
}

QString macroMainProgram()
{
    // Without a provider the name is empty, and writeProjectSection then writes nothing.
    return mainProgramProvider() ? mainProgramProvider()() : QString();
}

MacroTables &macroTables()
{
    static MacroTables tables;
    return tables;
}

// Counts from 1, unlike the args list. It throws rather than returning an empty text, so
// generators can use the result without a check. The reference points into args and holds only as
// long as that list is not changed.
const QString &MacroCall::arg(int i) const
{
    if (i < 1 || i > args.size())
        throw MacroError(QStringLiteral("argument %1 missing").arg(i).toStdString());
    return args[i - 1];
}

int MacroCall::intArg(int i) const
{
    bool ok = false;
    const int v = macroStrToInt(arg(i), ok);
    if (!ok)
        throw MacroError(QStringLiteral("argument %1 is not an integer: %2").arg(i).arg(arg(i)).toStdString());
    return v;
}

double MacroCall::floatArg(int i) const
{
    bool ok = false;
    const double v = macroStrToFloat(arg(i), ok);
    if (!ok)
        throw MacroError(QStringLiteral("argument %1 is not a number: %2").arg(i).arg(arg(i)).toStdString());
    return v;
}

MacroRegistry &MacroRegistry::instance()
{
    static MacroRegistry registry;
    return registry;
}

void MacroRegistry::add(const QString &name, MacroGenerator generator)
{
    // Keys are stored in lower case, and adding a name again replaces its generator.
    m_generators[name.toLower()] = std::move(generator);
}

// Compares the name as given, so callers must pass it in lower case, as splitMacroArgs delivers
// it.
const MacroGenerator *MacroRegistry::find(const QString &name) const
{
    auto it = m_generators.find(name);
    return it == m_generators.end() ? nullptr : &it->second;
}

QStringList MacroRegistry::names() const
{
    QStringList out;
    for (const auto &entry : m_generators)
        out << entry.first;
    return out;
}

// The name ends at the first blank and is put in lower case; arguments keep their case. Blanks,
// commas and equals signs separate arguments, and a run of them counts as one. Quotes protect them
// and are taken off: Tone freq=440, "a, b" gives the name tone and the arguments freq, 440 and a,
// b. An empty argument can be given only as a pair of quotes.
void splitMacroArgs(const QString &callText, QString &name, QStringList &args)
{
    args.clear();
    const QString text = callText.trimmed();
    const int blank = text.indexOf(' ');
    name = (blank < 0 ? text : text.left(blank)).trimmed().toLower();
    QString rest = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    auto dropSeparators = [&rest] {
        int i = 0;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == ',' || rest[i] == '='))
            ++i;
        rest = rest.mid(i);
    };
    // Takes off a separator right behind the name; "beep = 3" would otherwise start with an empty
    // argument.
    dropSeparators();
    while (!rest.isEmpty()) {
        if (rest.startsWith('"')) {
            const int close = rest.indexOf('"', 1);
            // A quote that is never closed takes the rest of the line as one argument.
            if (close < 0) {
                args << rest.mid(1);
                rest.clear();
            } else {
                args << rest.mid(1, close - 1);
                rest = rest.mid(close + 1);
            }
        } else {
            int end = rest.size();
            for (QChar c : {QChar(' '), QChar(','), QChar('=')}) {
                const int p = rest.indexOf(c);
                if (p >= 0)
                    end = std::min(end, p);
            }
            args << rest.left(end);
            rest = rest.mid(end).trimmed();
        }
        dropSeparators();
    }
}

// Reads decimal, "$1F" and "0x1F" (both 31) and "-$10" (-16). Text that is no number, or doesn't
// fit an int, such as "$FFFFFFFF", sets ok to false, so check ok before using the result.
int macroStrToInt(const QString &text, bool &ok)
{
    const QString t = text.trimmed();
    if (t.startsWith('$'))
        return t.mid(1).toInt(&ok, 16);
    if (t.startsWith("0x", Qt::CaseInsensitive))
        return t.mid(2).toInt(&ok, 16);
    if (t.startsWith("-$")) {
        // Negated in 64 bits: "-$-80000000" must not overflow an int.
        const qint64 v = -qint64(t.mid(2).toInt(&ok, 16));
        ok = ok && v <= std::numeric_limits<int>::max();
        return ok ? int(v) : 0;
    }
    return t.toInt(&ok, 10);
}

// Gives 1.0, not 0, when the text is no number; ok tells the two cases apart. The decimal sign is
// a point whatever the system's locale.
double macroStrToFloat(const QString &text, bool &ok)
{
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 1.0;
}

// Builds the table afresh from the interrupt lines the scanner found, then writes one "if" for
// each condition, highest priority first. Writing uses up the table: an entry's priority is set to
// 0 once its call is out.
void generateInterruptDispatcher(QStringList &out)
{
    out << "procedure xzxzxzxz is" << "pragma interrupt";
    std::vector<InterruptEntry> &table = macroTables().interruptTable;
    table.clear();
    const JalScanState &scan = jalScanState();

    // Returns the words behind the macro name as arguments, in lower case. The "x " in front gives
    // splitMacroArgs a name to take off, so that the first real word isn't lost as the name.
    auto argsAfter = [](const QString &line, const QString &word) {
        const int p = line.indexOf(word, 0, Qt::CaseInsensitive);
        QString name;
        QStringList args;
        splitMacroArgs("x " + line.mid(p + word.size()).toLower(), name, args);
        return args;
    };
    for (const QString &line : scan.interruptSubLines) {
        const QStringList a = argsAfter(line, "interrupt_sub");
        const QString proc = a.value(0), cond = a.value(1);
        bool ok = false;
        int prio = a.value(2).toInt(&ok);
        if (!ok)
            prio = 0;
        // The same procedure under the same condition keeps one entry and takes the later
        // priority. Under another condition it gets a second entry.
        auto same = std::find_if(table.begin(), table.end(), [&](const InterruptEntry &e) {
            return e.proc_name == proc && e.condition == cond;
        });
        if (same != table.end())
            same->priority = prio;
        else if (int(table.size()) < MacroTables::MaxInterrupts)
            table.push_back({proc, cond, prio});
    }
    // Runs after the table is filled, so these lines override priorities given in interrupt_sub.
    // The search goes from the back and stops at the first match, so only the latest entry of a
    // procedure changes.
    for (const QString &line : scan.interruptPrioLines) {
        const QStringList a = argsAfter(line, "interrupt_prio");
        bool ok = false;
        const int prio = a.value(1).toInt(&ok);
        if (!ok)
            continue;
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            if (it->proc_name == a.value(0)) {
                it->priority = prio;
                break;
            }
        }
    }
    // Entries with the same condition are pulled up into the block of the highest one. With A on x
    // at 3, B on y at 2 and C on x at 1, the "if" for x calls A and C, and the "if" for y calls B.
    // At equal priority the earlier entry wins. Priority 0 never opens a block, so an entry
    // without a priority is left out.
    for (;;) {
        int best = -1;
        for (int i = 0; i < int(table.size()); ++i)
            if (table[i].priority > 0 && (best < 0 || table[i].priority > table[best].priority))
                best = i;
        if (best < 0)
            break;
        const QString cond = table[best].condition;
        out << "  if " + cond + " then ";
        auto emitEntry = [&](InterruptEntry &e) {
            out << "     " + e.proc_name + "   ;priority=" + QString::number(e.priority);
            // Marks the entry as written. The outer loop ends only because each pass sets at least
            // the best entry to 0.
            e.priority = 0;
        };
        emitEntry(table[best]);
        for (auto &e : table)
            if (e.priority != 0 && e.condition.toUpper() == cond.toUpper())
                emitEntry(e);
        out << "  end if";
    }
    out << "end procedure";
}

void expandMacros(QStringList &lines, const QString &fileName, bool generateInterrupts)
{
    // Checked before anything is reset, so on this error both the text and the tables stay as they
    // were.
    if (sourceBlockBalance(lines) != 0) {
        DialogService::messageDlg(QString::fromUtf8(ExpandUnbalancedText), DlgType::Warning, mbOK);
        return;
    }
    registerBuiltinMacros();
    MacroTables &t = macroTables();
    // Macros and state variables from an earlier expansion must not reach into this one.
    t.stateVariables.clear();
    t.userMacros.clear();
    if (generateInterrupts)
        t.interruptTable.clear();

    Expansion expansion(fileName, generateInterrupts);
    for (const QString &line : std::as_const(lines))
        expansion.line(line);
    lines = expansion.run.result;
}

// Works from the bottom up, so removing a line doesn't shift those still to be visited. One-line
// calls go first: their end lines carry the prefix too, and inside a block the second pass would
// take them for macro lines.
void compressMacros(QStringList &lines)
{
    if (expandedBlockBalance(lines) != 0) {
        DialogService::messageDlg(QString::fromUtf8(CompressUnbalancedText), DlgType::Warning, mbOK);
        return;
    }
    // The prefix goes only from the lines the expansion wrote it in front of:
    // the marker lines and the macro lines inside blocks. A line of the
    // user's own that begins with five semicolons (a ruler of ";") is not
    // one of them and stays as it is.
    std::vector<bool> macroLine(size_t(lines.size()), false);
    // The flags run parallel to the lines; remove lines only through here, or the prefix would be
    // cut from the wrong ones.
    auto removeLine = [&](int i) {
        lines.removeAt(i);
        macroLine.erase(macroLine.begin() + i);
    };
    // Generated lines of one-line calls: everything from the end-of-call line
    // back to its call line.
    bool dropping = false;
    // Without its end-of-call line a call never switches dropping on, so the lines below it stay
    // instead of being lost.
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (isEndOfCall(lines[i])) {
            dropping = true;
            removeLine(i);
        } else if (hasMarker(lines[i], "<;mac>")) {
            lines[i] = replaceMarker(lines[i], "<;mac>", "<mac>");
            macroLine[size_t(i)] = true;
            dropping = false;
        } else if (dropping) {
            removeLine(i);
        }
    }
    // Generated lines inside blocks: everything without the prefix.
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (hasMarker(lines[i], "<;/macro>")) {
            lines[i] = replaceMarker(lines[i], "<;/macro>", "</macro>");
            macroLine[size_t(i)] = true;
            dropping = true;
        } else if (hasMarker(lines[i], "<;macro>")) {
            lines[i] = replaceMarker(lines[i], "<;macro>", "<macro>");
            macroLine[size_t(i)] = true;
            dropping = false;
        } else if (dropping) {
            if (lines[i].startsWith(Prefix))
                macroLine[size_t(i)] = true;
            else
                removeLine(i);
        }
    }
    // Comes last because the second pass still needs the prefix to tell macro lines from generated
    // ones.
    for (int i = 0; i < lines.size(); ++i)
        if (macroLine[size_t(i)])
            lines[i].remove(0, Prefix.size());
}

int compressedLineOf(const QStringList &expanded, int expandedLine)
{
    const int n = int(expanded.size());
    if (n == 0)
        return 0;
    // Clamping needs at least one line, hence the test for an empty text before it.
    const int line = std::clamp(expandedLine, 0, n - 1);
    // Unbalanced blocks: the compression leaves the text as it is.
    if (expandedBlockBalance(expanded) != 0)
        return line;
    // The lines compressMacros drops, found by its own two passes.
    std::vector<bool> kept(size_t(n), true);
    bool dropping = false;
    for (int i = n - 1; i >= 0; --i) {
        if (isEndOfCall(expanded[i])) {
            dropping = true;
            kept[size_t(i)] = false;
        } else if (hasMarker(expanded[i], "<;mac>")) {
            dropping = false;
        } else if (dropping) {
            kept[size_t(i)] = false;
        }
    }
    // Lines dropped by the first pass are skipped, since in compressMacros they are gone by this
    // time.
    for (int i = n - 1; i >= 0; --i) {
        if (!kept[size_t(i)])
            continue;
        if (hasMarker(expanded[i], "<;/macro>"))
            dropping = true;
        else if (hasMarker(expanded[i], "<;macro>"))
            dropping = false;
        else if (dropping && !expanded[i].startsWith(Prefix))
            kept[size_t(i)] = false;
    }
    // A dropped line shows at the last kept line before it: the call or
    // block line whose code it is.
    int shown = -1;
    for (int i = 0; i <= line; ++i)
        if (kept[size_t(i)])
            ++shown;
    // If nothing was kept up to this line, the first line is the nearest one to show.
    return std::max(shown, 0);
}

namespace {

// One piece of an expanded text: a line of its own, a one-line call (its
// call line through its end-of-call line) or a block ("<;macro>" through
// "<;/macro>", calls inside included).
struct ExpandedUnit {
    int begin = 0;
    int end = 0; // one past the last line
    // True for calls and blocks. Only these can be reported as changed; plain lines are the user's
    // own.
    bool generated = false;
};

// The pieces follow each other without gaps or overlaps, and each holds at least one line, so
// joining them gives the whole text and the loop always moves on.
std::vector<ExpandedUnit> splitExpanded(const QStringList &lines)
{
    std::vector<ExpandedUnit> units;
    const int n = int(lines.size());
    int i = 0;
    while (i < n) {
        ExpandedUnit u{i, i + 1, false};
        if (hasMarker(lines[i], QStringLiteral("<;macro>"))) {
            int j = i + 1;
            // A block that is never closed runs to the end of the text; the limit keeps the piece
            // from reaching past it.
            while (j < n && !hasMarker(lines[j], QStringLiteral("<;/macro>")))
                ++j;
            u = {i, std::min(j + 1, n), true};
        } else if (hasMarker(lines[i], QStringLiteral("<;mac>"))) {
            // A call whose end line went missing owns only its call line.
            int j = i + 1;
            while (j < n && !isEndOfCall(lines[j]) && !hasMarker(lines[j], QStringLiteral("<;mac>"))
                   && !hasMarker(lines[j], QStringLiteral("<;macro>")))
                ++j;
            u = {i, (j < n && isEndOfCall(lines[j])) ? j + 1 : i + 1, true};
        }
        units.push_back(u);
        i = u.end;
    }
    return units;
}

QStringList unitLines(const QStringList &lines, const ExpandedUnit &u)
{
    return lines.mid(u.begin, u.end - u.begin);
}

QStringList compressedUnit(const QStringList &lines, const ExpandedUnit &u)
{
    QStringList part = unitLines(lines, u);
    if (u.generated && !isEndOfCall(part.last()) && hasMarker(part.first(), QStringLiteral("<;mac>")))
        part = {part.first()};
    compressMacros(part);
    return part;
}

// A changed block as plain lines: the macro lines become comments, the
// generated lines stay as the user left them, the end-of-call line goes.
QStringList plainUnit(const QStringList &lines, const ExpandedUnit &u)
{
    QStringList out;
    for (const QString &line : unitLines(lines, u)) {
        if (isEndOfCall(line))
            continue;
        // The tag gets its plain form back behind "-- ". Since splitComment cuts there, a later
        // expansion sees only a comment: ";;;;;<;mac> beep" becomes "-- <mac> beep" and is not
        // called again.
        if (line.startsWith(Prefix)) {
            QString macroLine = line;
            for (const char *marker : {"<;mac>", "<;macro>", "<;/macro>"}) {
                if (hasMarker(macroLine, QString::fromLatin1(marker))) {
                    QString tag = QString::fromLatin1(marker);
                    tag.remove(1, 1);
                    macroLine = replaceMarker(macroLine, QString::fromLatin1(marker), tag);
                    break;
                }
            }
            out << QStringLiteral("-- ") + macroLine.mid(Prefix.size());
        } else {
            out << line;
        }
    }
    return out;
}

} // namespace

QString changedMacroBlocksQuestion(const std::vector<ChangedMacroBlock> &blocks)
{
    QString text = QStringLiteral("Lines generated by these macros were changed in the expanded view:\r\n");
    // Lists five blocks at most to keep the question short; with 7 changed blocks it ends with
    // "and 2 more". Line numbers are stored from 0 and shown from 1.
    const int shown = std::min<int>(int(blocks.size()), 5);
    for (int i = 0; i < shown; ++i)
        text += QStringLiteral("  line %1: %2\r\n").arg(blocks[i].firstLine + 1).arg(blocks[i].macroLine.trimmed());
    if (int(blocks.size()) > shown)
        text += QStringLiteral("  and %1 more\r\n").arg(int(blocks.size()) - shown);
    text += QStringLiteral("Keep the changed lines as plain lines (the macro lines become comments)?\r\n"
                           "No: generate them again from the macros.");
    return text;
}

// Finds edits by compressing the text, expanding the result again and comparing both expansions
// piece by piece. The question is asked once for the lot, and only if something differs. On a yes,
// changed pieces become plain lines; otherwise they go back to their macro calls.
void compressMacrosKeepingEdits(QStringList &lines, const QString &fileName,
                                const std::function<bool(const std::vector<ChangedMacroBlock> &)> &keep)
{
    if (expandedBlockBalance(lines) != 0) {
        compressMacros(lines); // warns and leaves the text as it is
        return;
    }
    const std::vector<ExpandedUnit> stored = splitExpanded(lines);
    std::vector<QStringList> compressed;
    compressed.reserve(stored.size());
    // The pieces are joined and expanded in one run, because a call may depend on a user macro or
    // a state variable from an earlier piece.
    QStringList source;
    for (const ExpandedUnit &u : stored) {
        compressed.push_back(compressedUnit(lines, u));
        source << compressed.back();
    }

    // What the macros give now, without touching any project file.
    registerBuiltinMacros();
    MacroTables &t = macroTables();
    // The trial expansion works on the shared tables, so their contents are put aside here and put
    // back after it.
    const MacroTables saved = t;
    t.stateVariables.clear();
    t.userMacros.clear();
    Expansion expansion(fileName, false);
    expansion.run.dryRun = true;
    for (const QString &line : std::as_const(source))
        expansion.line(line);
    t = saved;
    const QStringList fresh = expansion.run.result;
    const std::vector<ExpandedUnit> now = splitExpanded(fresh);

    std::vector<ChangedMacroBlock> changed;
    std::vector<bool> isChanged(stored.size(), false);
    // Pieces are compared one for one; should they not line up (a stored
    // text the expander could not have written), nothing counts as changed.
    if (now.size() == stored.size()) {
        // Both sides must compress to the same source, piece by piece; otherwise two unrelated
        // pieces could be compared and taken for an edit.
        bool aligned = true;
        for (size_t i = 0; i < stored.size() && aligned; ++i)
            aligned = compressedUnit(fresh, now[i]) == compressed[i];
        for (size_t i = 0; aligned && i < stored.size(); ++i) {
            if (stored[i].generated && unitLines(lines, stored[i]) != unitLines(fresh, now[i])) {
                isChanged[i] = true;
                // The line number refers to the expanded text, which is the view the user edited.
                changed.push_back({compressed[i].value(0), stored[i].begin});
            }
        }
    }
    bool keepThem = false;
    if (!changed.empty()) {
        // A caller can supply its own way of deciding; without one the user is asked in a dialog.
        keepThem = keep ? keep(changed)
                        : DialogService::messageDlg(changedMacroBlocksQuestion(changed), DlgType::Confirmation,
                                                    mbYesNo) == mrYes;
    }
    QStringList out;
    for (size_t i = 0; i < stored.size(); ++i)
        out << ((keepThem && isChanged[i]) ? plainUnit(lines, stored[i]) : compressed[i]);
    lines = out;
}

} // namespace zorvo
