/*
 * Turns a script that mixes boxed sections with ordinary code lines into initialization and main
 * code for Python or MatLab, together with the channel map, input map and signal names. Each
 * translation runs in a fresh Translation that writes straight into the caller's
 * AcquisitionScript. After a preamble it reads line by line: a heading sets the mode, the mode
 * decides how the lines of the box are read, and code outside the boxes is copied to the main
 * code. An ADC box has to come before MAIN, which looks up its names and channel count. Problems
 * in single lines go to the report and the run continues.
 */
#include "measurement/scripts/acquisition_script_translator.h"

#include "editor/script_sections.h"
#include "shell/data/app_paths.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// What the current line belongs to. MissingBlock swallows a section that is left out up to its
// closing line; Procedure skips everything up to "end_procedure".
enum class Mode { None, Adc, Main, Block, MissingBlock, Procedure };

bool isClosingLine(const QString &line)
{
    // A heading such as "+== ADC ==+" passes this test too, so it may only be asked while a
    // section is open.
    return line.size() > 2 && line.front() == QLatin1Char('+') && line.back() == QLatin1Char('+');
}

bool isTripleQuoteLine(const QString &line)
{
    return line == QLatin1String("\"\"\"") || line == QLatin1String("'''");
}

// A name both languages accept as a variable or function name.
bool isIdentifier(const QString &name)
{
    // The empty test has to come first, since front() needs a character. Names that pass are
    // written unquoted into the generated code.
    if (name.isEmpty() || name.size() > 200 || name.front().isDigit())
        return false;
    for (const QChar ch : name)
        if (!(ch == QLatin1Char('_') || (ch.unicode() < 128 && ch.isLetterOrNumber())))
            return false;
    return true;
}

// An integer field; `fallback` when it is no number.
int intField(const QString &text, int fallback)
{
    bool ok = false;
    // Text such as "4x" counts as no number. The callers pass 0, which lies below their valid
    // range from 1, so their range check reports it.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Removes the first "==>" of `field` and trims it.
bool takeArrow(QString &field)
{
    const int at = field.indexOf(QLatin1String("==>"));
    if (at >= 0)
        field.remove(at, 3);
    field = field.trimmed();
    // An arrow alone and an empty field both end up empty here; only the result still tells them
    // apart.
    return at >= 0;
}

// The state of one run, carried from line to line. run() does not reset the mode, the counters or
// the collected text, so every run needs a new object. The script is held by reference and must
// outlive it.
class Translation
{
public:
    Translation(AcquisitionScriptTranslator::Syntax syntax, int calcCount, AcquisitionScript &out)
        : python(syntax == AcquisitionScriptTranslator::Syntax::Python),
          c(python ? QLatin1Char('#') : QLatin1Char('%')), calcCount(calcCount), s(out)
    {
    }

    void run(const QStringList &lines, const QString &folder);

private:
    // The line as the translation reads it: comment cut, trimmed.
    QString cleaned(const QString &raw) const
    {
        QString line = raw.trimmed();
        const int cut = line.indexOf(c);
        if (cut >= 0)
            line.truncate(cut);
        // The second trim removes the blanks that stood before the comment: "a = 1  # note"
        // becomes "a = 1".
        return line.trimmed();
    }
    // The same keeping the indentation, for Python code lines.
    QString codeLine(const QString &raw) const
    {
        // Leading blanks mean nothing in MatLab, while in Python they are syntax and only the end
        // of the line may be trimmed.
        if (!python)
            return cleaned(raw);
        QString line = raw;
        const int cut = line.indexOf(c);
        if (cut >= 0)
            line.truncate(cut);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        return line;
    }
    bool translateLine(const QString &line, int lineNumber);
    void header(const QString &line, int lineNumber);
    void closeSection();
    void sectionLine(const QString &line, int lineNumber);
    void parameterLine(QString p, int lineNumber);
    // The end of a statement the translation writes: in MatLab a ";", so
    // that Octave does not echo every value it assigns on every block.
    QString statementEnd() const { return python ? CrLf : QStringLiteral(";") + CrLf; }
    void note(int lineNumber, const QString &text)
    {
        s.report << QStringLiteral("Line %1: ").arg(lineNumber) + text;
    }

    // Has to stay declared before `c`: members are initialized in declaration order, and `c` is
    // chosen from this value.
    const bool python;
    const QChar c;
    const int calcCount;
    AcquisitionScript &s;
    QString ownFolder; // the script's folder: its block library scripts may lie beside it

    Mode mode = Mode::None;
    // Numbers the Python objects across all block names, so a block used twice gets two objects,
    // such as gain_1 and gain_2.
    int blockCounter = 1;
    // Counts every block heading, also those left out for a bad name or a lacking library script.
    int blocks = 0;
    QString blockName;    // the current block's object (Python) or script (MatLab)
    QString blockObject;  // what the closing line puts into the main code
    // The inputs for execute(), collected with a trailing comma ("x,y,") that closeSection() cuts
    // off.
    QString argList;
    // The lines that fetch the block's results, held back until its call has been written.
    QString blockTail;
    QString paramPrefix;
    // The output assignments of MAIN sections, held back until all other main code is written.
    QString mainTail;
};

void Translation::run(const QStringList &lines, const QString &folder)
{
    ownFolder = folder;
    // Only the generated texts, the report and the interactive flag start afresh. Channel count,
    // maps and signal names stay as the caller set them, so a script without an ADC section works
    // on those channels.
    s.interactive = false;
    s.initCode.clear();
    s.mainCode.clear();
    s.interStrings.clear();
    s.report.clear();
    // The count becomes part of array indexes further down; a negative one would lead below the
    // arrays.
    s.channelCount = qBound(0, s.channelCount, AcquisitionScript::MaxSignals);

    if (python) {
        // The folder is added to sys.path only when it is not there yet, so running the code again
        // does not lengthen the path. Python caches imported modules, hence the reload, and the
        // star import follows it in order to bind the reloaded names.
        const QString f = AcquisitionScriptTranslator::pythonStringLiteral(folder);
        s.initCode = QStringLiteral("import sys") + CrLf + QStringLiteral("if not(") + f
                     + QStringLiteral(" in sys.path):sys.path.append(") + f + QStringLiteral(")") + CrLf
                     + QStringLiteral("import importlib") + CrLf + QStringLiteral("import numpy") + CrLf
                     + QStringLiteral("import kestrix") + CrLf + QStringLiteral("importlib.reload(kestrix)") + CrLf
                     + QStringLiteral("from kestrix import *") + CrLf
                     + QStringLiteral("Zorvo.IOI = numpy.asarray(Zorvo.IOI, dtype=float)") + CrLf;
        s.mainCode = QStringLiteral("Zorvo.IOI = numpy.asarray(Zorvo.IOI, dtype=float)") + CrLf;
    } else {
        s.initCode = QStringLiteral("addpath(") + AcquisitionScriptTranslator::matlabStringLiteral(matLabMainPath)
                     + QStringLiteral(")") + statementEnd();
    }
    const std::pair<const char *, int> ia[] = {{"IA_max_Nimage = ", 2},
                                               {"IA_max_Nsignal = ", 4},
                                               {"IA_max_Nlabels = ", 20},
                                               {"IA_acquire = ", 118},
                                               {"IA_labels = ", 97}};
    // The same texts serve both languages because statementEnd() supplies the ending: "IA_acquire
    // = 118" is followed by ";" in MatLab only.
    for (const auto &[text, value] : ia)
        s.initCode += QLatin1String(text) + QString::number(value) + statementEnd();
    readScriptSection(lines, s.initCode, QStringLiteral("initialization"), python);
    readScriptSection(lines, s.mainCode, QStringLiteral("interactive_program"), python);

    // The lines as read, comment cut; the three-quote lines that only hide
    // the boxes from Python are found with their neighbours.
    QStringList clean;
    // Keeps one entry per line read, blank ones included, so that an index fits both lists and
    // gives the line number for the report.
    clean.reserve(lines.size());
    for (const QString &raw : lines)
        clean << cleaned(raw);
    // The nearest line in direction `step` that is not blank once its comment is cut. At the end
    // of the script it is an empty string, which fails the startsWith() tests below.
    auto neighbour = [&](int i, int step) -> QString {
        for (int j = i + step; j >= 0 && j < clean.size(); j += step)
            if (!clean.at(j).isEmpty())
                return clean.at(j);
        return {};
    };
    bool lastClosed = false;  // the last line read closed a section

    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = clean.at(i);
        if (line.isEmpty())
            continue;
        const int lineNumber = i + 1;
        if (mode == Mode::Procedure) {
            if (line.toLower().startsWith(QLatin1String("end_procedure"))) {
                mode = Mode::None;
                lastClosed = true;
            }
            continue;
        }
        // A `"""` directly before "+== ADC ==+" is dropped, and so is its partner after the
        // closing line, through `lastClosed`. Three quotes elsewhere stay in the code as a normal
        // string.
        if (python && mode == Mode::None && isTripleQuoteLine(line)
            && (lastClosed || neighbour(i, 1).startsWith(QLatin1String("+=="))
                || neighbour(i, 1).toLower().startsWith(QLatin1String("procedure")))) {
            // Three quotes that only hide a box or a procedure from Python:
            // with them the code made for a box would end up inside a string.
            lastClosed = false;
            continue;
        }
        // The mode has to be kept from before the call: only a change from an open section to None
        // means that this line closed one.
        const Mode before = mode;
        if (translateLine(line, lineNumber)) {
            lastClosed = before != Mode::None && mode == Mode::None;
            continue;
        }
        lastClosed = false;
        // Reached only by lines outside a section, so a field that begins with "procedure" inside
        // a box does not start the skipping.
        if (line.toLower().startsWith(QLatin1String("procedure"))) {
            mode = Mode::Procedure;
            continue;
        }
        s.mainCode += codeLine(lines.at(i)) + CrLf;
    }
    // A block still open here has had no call written, because only closeSection() does that.
    if (mode == Mode::Adc || mode == Mode::Main || mode == Mode::Block || mode == Mode::MissingBlock)
        s.report << QStringLiteral("The last section is not closed");
    // Comes last, so the output rows receive the values their variables have after all blocks and
    // code lines.
    s.mainCode += mainTail;
}

// Returns true when a section has used up the line, false when it is ordinary code that run() has
// to copy. The closing test stands before the MissingBlock test, or a section left out would never
// end.
bool Translation::translateLine(const QString &line, int lineNumber)
{
    if (mode == Mode::None) {
        if (!line.startsWith(QLatin1String("+==")))
            return false;
        header(line, lineNumber);
        return true;
    }
    if (isClosingLine(line)) {
        closeSection();
        return true;
    }
    if (mode == Mode::MissingBlock)
        return true;
    sectionLine(line, lineNumber);
    return true;
}

// Every path sets a mode other than None, also for a refused block; otherwise the lines of its box
// would be copied into the main code.
void Translation::header(const QString &line, int lineNumber)
{
    QString name = line;
    name.remove(QLatin1Char('+'));
    name.remove(QLatin1Char('='));
    name = name.trimmed();
    if (name.compare(QLatin1String("ADC"), Qt::CaseInsensitive) == 0) {
        // Channel numbering starts again at 1, replacing the caller's count or that of an earlier
        // ADC section.
        s.channelCount = 0;
        mode = Mode::Adc;
        return;
    }
    if (name.compare(QLatin1String("MAIN"), Qt::CaseInsensitive) == 0) {
        mode = Mode::Main;
        return;
    }
    if (++blocks > AcquisitionScriptTranslator::MaxBlocks) {
        note(lineNumber, QStringLiteral("more than %1 blocks; block \"%2\" left out")
                             .arg(AcquisitionScriptTranslator::MaxBlocks)
                             .arg(name));
        mode = Mode::MissingBlock;
        return;
    }
    if (!isIdentifier(name)) {
        note(lineNumber, QStringLiteral("\"%1\" is no block name; its section is left out").arg(name));
        mode = Mode::MissingBlock;
        return;
    }
    QString file = name;
    findScriptFile(file, python, ownFolder);
    if (!file.isEmpty()) {
        if (python) {
            blockName = name + QLatin1Char('_') + QString::number(blockCounter++);
            blockObject = blockName;
            // For a block "gain" that is the third one found, this writes
            // "gain_3=gain(len(Zorvo.IOI[0,]),fsamp)". It must precede the block's parameter
            // lines, which set attributes of this object.
            s.initCode += blockName + QLatin1Char('=') + name + QStringLiteral("(len(Zorvo.IOI[0,]),fsamp)") + CrLf;
        } else {
            blockName = QStringLiteral("Zorvo_") + name;
            blockObject = blockName + CrLf;
        }
        blockTail.clear();
        argList.clear();
        // The prefix ends at the first underscore: "notch_filter" gives "notch_", and "gain" gives
        // "gain_".
        const int underscore = name.indexOf(QLatin1Char('_'));
        paramPrefix = (underscore >= 0 ? name.left(underscore) : name) + QLatin1Char('_');
        mode = Mode::Block;
    } else {
        // Its lines would otherwise go into the code as they are, which no
        // interpreter accepts.
        note(lineNumber, QStringLiteral("no library script for block \"%1\"; its section is left out").arg(name));
        mode = Mode::MissingBlock;
    }
    if (!python && !file.isEmpty()) {
        readScriptSection(file, s.initCode, QStringLiteral("initialization"), false);
        // One block with an interactive program is enough to make the whole script interactive;
        // nothing later in the run clears the flag.
        if (readScriptSection(file, s.mainCode, QStringLiteral("interactive_program"), false)) {
            readScriptSection(file, s.interStrings, QStringLiteral("interactive_strings"), false);
            s.interactive = true;
        }
    }
}

void Translation::closeSection()
{
    // Only a block section puts its call into the code: closing an ADC or
    // MAIN section after a block would run that block a second time.
    if (mode == Mode::Block) {
        if (python) {
            // With the inputs "x,y," a block gain_1 is called as "gain_1.execute(x,y)". Without
            // any input neither the call nor the lines fetching its results are written.
            QString args = argList;
            if (args.endsWith(QLatin1Char(',')))
                args.chop(1);
            args = args.trimmed();
            if (!blockObject.isEmpty() && !args.isEmpty()) {
                blockObject = blockObject + QStringLiteral(".execute(") + args + QStringLiteral(")") + CrLf;
                s.mainCode += blockObject + blockTail;
            }
        } else {
            s.mainCode += blockObject + blockTail;
        }
    }
    mode = Mode::None;
}

void Translation::sectionLine(const QString &line, int lineNumber)
{
    // The fields are the text before the first bar, between the bars and after the second one.
    // Further bars stay part of the last field.
    const QStringList fields = line.split(QLatin1Char('|'));
    QString l1 = fields.value(0).trimmed();
    const QString l2 = fields.value(1).trimmed();
    QString r = fields.size() > 2 ? QStringList(fields.mid(2)).join(QLatin1Char('|')).trimmed() : QString();
    // A line with a first or last field is a link even when that field is
    // only the arrow ("| y | ==>" names a block output after its field).
    const bool parameter = l1.isEmpty() && r.isEmpty();
    const bool arrowL1 = takeArrow(l1);
    const bool arrowR = takeArrow(r);
    const bool arrow = arrowL1 || arrowR;

    if (parameter) {
        parameterLine(l2, lineNumber);
        return;
    }
    // The middle field may name an input and an output: in MAIN, "x ==> | 1 2 | ==> y" links x to
    // input row 1 and y to output row 2.
    const int blank = l2.indexOf(QLatin1Char(' '));
    const QString t1 = blank >= 0 ? l2.left(blank) : l2;
    QString t2 = blank >= 0 ? l2.mid(blank + 1).trimmed() : QString();

    if (!l1.isEmpty()) {
        if (mode == Mode::Main) {
            // Searches downwards, so of two signals with the same name the one with the higher
            // number is taken. Valid signals start at 1; ending at 0 or -1 means not found.
            int i = AcquisitionScript::MaxSignals;
            for (; i >= 0; --i) {
                QString units, name;
                splitSignalName(s.signalNames[size_t(i)], units, name);
                if (name == l1)
                    break;
            }
            const int n = intField(t1, 0);
            if (i > 0 && n >= 1 && n <= calcCount) {
                // With "force" as signal 3, "force ==> | 2 |" stores inputMap[2] = 3. The code
                // reads that row as IOI(2,:) in MatLab and as Zorvo.IOI[1,] in Python, where rows
                // count from 0.
                s.inputMap[size_t(n)] = i;
                // Row n of the input matrix is the one the window fills for
                // this link.
                const QString e = python ? QStringLiteral("numpy.asarray(Zorvo.IOI[%1,], dtype=float)").arg(n - 1)
                                         : QStringLiteral("IOI(%1,:)").arg(n);
                s.mainCode += l1 + QStringLiteral(" = ") + e + statementEnd();
            } else if (i <= 0) {
                note(lineNumber, QStringLiteral("no signal named \"%1\"").arg(l1));
            } else {
                note(lineNumber, QStringLiteral("input row \"%1\" is not 1 to %2").arg(t1).arg(calcCount));
            }
        } else if (mode == Mode::Block) {
            // Goes into the main code at once and thus ahead of the call, which waits for the
            // closing line. Python also passes the inputs to execute(), in the order of their
            // lines.
            s.mainCode += t1 + QStringLiteral(" = ") + l1 + statementEnd();
            if (python)
                argList += t1 + QLatin1Char(',');
        }
    }

    if (!r.isEmpty() || (arrow && mode == Mode::Block)) {
        // A single entry serves as the output's: "| 2 | ==> y" means output row 2.
        if (t2.isEmpty())
            t2 = t1;
        if (mode == Mode::Adc) {
            const int e = intField(t2, 0);
            if (e < 1 || e > AcquisitionScript::MaxSignals) {
                // With 4 calculated signals, 6 channels are accepted: at the seventh, 6 + 4
                // already reaches the ten.
                note(lineNumber, QStringLiteral("frame position \"%1\" is not 1 to 10").arg(t2));
            } else if (s.channelCount + calcCount >= AcquisitionScript::MaxSignals) {
                // The calculated signals follow the acquired ones and must
                // stay within the ten signals.
                note(lineNumber, QStringLiteral("more than %1 acquired channels; \"%2\" left out")
                                     .arg(AcquisitionScript::MaxSignals - calcCount)
                                     .arg(r));
            } else {
                // Channels are numbered in the order of their lines, not by frame position. A
                // first line "| 7 | ==> force" gives channelMap[1] = 7 and signalNames[1] =
                // "force".
                ++s.channelCount;
                s.channelMap[size_t(s.channelCount)] = e;
                s.signalNames[size_t(s.channelCount)] = r;
            }
        } else if (mode == Mode::Main) {
            if (!r.isEmpty()) {
                const int k = intField(t2, 0);
                // Calculated signals follow the acquired ones: with 3 channels, output row 2 is
                // signal 5. The count must therefore be final before MAIN is read.
                const int signal = s.channelCount + k;
                // The last test matters when the caller's own channel count is used, as that may
                // already be as high as MaxSignals.
                if (k < 1 || k > calcCount || signal > AcquisitionScript::MaxSignals) {
                    note(lineNumber, QStringLiteral("output row \"%1\" is not 1 to %2; \"%3\" left out")
                                         .arg(t2)
                                         .arg(calcCount)
                                         .arg(r));
                } else {
                    s.signalNames[size_t(signal)] = r;
                    // The code names the variable, without the units.
                    QString units, name;
                    splitSignalName(r, units, name);
                    // Row 2 becomes "Zorvo.IOO[1,] = " in Python and "IOO(2,:) = " in MatLab.
                    mainTail += (python ? QStringLiteral("Zorvo.IOO[%1,] = ").arg(k - 1)
                                        : QStringLiteral("IOO(%1,:) = ").arg(k))
                                + name + statementEnd();
                }
            }
        } else if (mode == Mode::Block) {
            // "| y | ==> z" is fetched in Python by a method of the object, "z = gain_1.y()", and
            // in MatLab from the variable the block's script left behind, "z = y;".
            if (python)
                blockTail += (r.isEmpty() ? t2 : r) + QStringLiteral(" = ") + blockName + QLatin1Char('.') + t2
                             + QStringLiteral("()") + CrLf;
            else
                blockTail += r + QStringLiteral(" = ") + t2 + statementEnd();
        }
    }
}

void Translation::parameterLine(QString p, int lineNumber)
{
    // Drops a remark in brackets: "cut [Hz] = 50" becomes "cut= 50". Without a closing bracket the
    // rest of the line goes too.
    const int bracket = p.indexOf(QLatin1Char('['));
    if (bracket >= 0) {
        const int close = p.indexOf(QLatin1Char(']'));
        p = p.left(bracket).trimmed() + (close >= 0 ? p.mid(close + 1).trimmed() : QString());
    }
    if (p.isEmpty())
        return;
    // Stays set after a block is closed, so a parameter line in a later ADC or MAIN section still
    // goes to the latest block.
    if (blockName.isEmpty()) {
        note(lineNumber, QStringLiteral("parameter \"%1\" before any block; left out").arg(p));
        return;
    }
    // Python sets an attribute of the block's object ("notch_1.cut=50"), MatLab a plain variable
    // with the block's prefix ("notch_cut=50;").
    const QString o = python ? blockName + QLatin1Char('.') : paramPrefix;
    const int eq = p.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        const QString name = p.left(eq).trimmed();
        QString value = p.mid(eq + 1).trimmed();
        if (value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("1");
        else if (value.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("0");
        s.initCode += o + name + QLatin1Char('=') + value + statementEnd();
    } else if (!p.contains(QLatin1Char('>'))) {
        // "0 < cut < 50" writes cut_min=0 and cut_max=50, and "cut < 50" only cut_max=50. A
        // leading digit or minus sign marks the left part as a number, since no name begins that
        // way. Text without any sign writes nothing.
        const QStringList parts = p.split(QLatin1Char('<'));
        const QString a = parts.value(0).trimmed();
        const QString b = parts.value(1).trimmed();
        const QString rest = parts.size() > 2 ? QStringList(parts.mid(2)).join(QLatin1Char('<')).trimmed() : QString();
        if (!b.isEmpty() && !a.isEmpty() && (a.front() == QLatin1Char('-') || a.front().isDigit())) {
            s.initCode += o + b + QStringLiteral("_min=") + a + statementEnd();
            if (!rest.isEmpty())
                s.initCode += o + b + QStringLiteral("_max=") + rest + statementEnd();
        } else if (!a.isEmpty() && !b.isEmpty()) {
            s.initCode += o + a + QStringLiteral("_max=") + b + statementEnd();
        }
    } else {
        // "cut > 5" sets a lower limit, cut_min=5.
        const int gt = p.indexOf(QLatin1Char('>'));
        s.initCode += o + p.left(gt).trimmed() + QStringLiteral("_min=") + p.mid(gt + 1).trimmed() + statementEnd();
    }
}

} // namespace

// Follows the program's setting at the time of the call; a translator already constructed keeps
// its own syntax.
AcquisitionScriptTranslator::Syntax AcquisitionScriptTranslator::programSyntax()
{
    return pythonSyntax ? Syntax::Python : Syntax::MatLab;
}

// The count limits the row numbers and the free channels, so it is bounded once here. With 0 every
// input and output row is refused.
AcquisitionScriptTranslator::AcquisitionScriptTranslator(Syntax syntax, int calcCount)
    : m_syntax(syntax), m_calcCount(qBound(0, calcCount, AcquisitionScript::MaxCalculated))
{
}

// Fails only when the file cannot be read, and `script` is then untouched. Lines that could not be
// translated are told in the script's report, with true returned. The file's folder also serves
// the search for block scripts.
bool AcquisitionScriptTranslator::translate(const QString &fileName, AcquisitionScript &script, QString *error) const
{
    QStringList lines;
    if (!readScriptLines(fileName, lines, error))
        return false;
    translateLines(lines, folderPart(fileName), script);
    return true;
}

// `script` is input as well as output: its channel count and signal names are used where the lines
// do not set them.
void AcquisitionScriptTranslator::translateLines(const QStringList &lines, const QString &folder,
                                                 AcquisitionScript &script) const
{
    Translation(m_syntax, m_calcCount, script).run(lines, folder);
}

QString AcquisitionScriptTranslator::pythonStringLiteral(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t u = ch.unicode();
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('"')) {
            // Without the doubled backslash, a folder such as C:\new would be read with a line
            // break in it.
            out += QLatin1Char('\\') + ch;
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            // Python's \x takes exactly two digits, hence the padding: a line feed becomes \x0a.
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A valid pair is copied whole and its second half skipped. This test must come before
            // the next one, which would escape both halves separately.
            out += ch;
            out += text.at(++i);
        } else if (ch.isSurrogate() || u == 0x2028 || u == 0x2029) {
            // A lone surrogate cannot be encoded as UTF-8, so it is written as an escape of
            // exactly four digits.
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    return out + QLatin1Char('"');
}

// Single-quoted MatLab text knows no backslash escapes, so only the quote is doubled: it's becomes
// 'it''s'. Control characters turn into blanks, so such a text is not kept exactly.
QString AcquisitionScriptTranslator::matlabStringLiteral(const QString &text)
{
    QString out = QStringLiteral("'");
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\''))
            out += QStringLiteral("''");
        else if (ch.unicode() < 0x20)
            out += QLatin1Char(' ');  // a line break would end the statement
        else
            out += ch;
    }
    return out + QLatin1Char('\'');
}

} // namespace zorvo
