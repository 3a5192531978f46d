// Debug breaks and EEPROM tuning: the variables used inside a
// break_begin/break_end or tuning_begin/tuning_end stretch are sent over the
// debug channel or kept in data EEPROM, and described in the main program's
// project file for the outside tool.
#include "jal/macros/macro_generators.h"

#include "jal/scanner/jal_scanner.h"
#include "platform/ini_file.h"

#include <QFileInfo>
#include <set>

namespace zorvo {

namespace {

// Marks in run.result the spot where break_begin stood. break_end finds it by exact match and puts
// the Break procedure there. It starts with ";", so a break_begin that is never closed leaves just
// a comment line in the program.
const QString Placeholder = QStringLiteral(";qwertuiowd[d[sadsfsd");
const QString Ruler = QStringLiteral("-- ") + QString(68, '-');

// How one kind of variable is sent and stored. The call texts are openings only: users append the
// element name, or an index and the name, and then the closing bracket.
struct KindInfo {
    const char *debugCall;   // nullptr: not sent
    const char *readCall;    // nullptr: not kept in EEPROM
    const char *writeCall;
    int bytes;
    int typeNumber;          // -1: none
};

// Codes come in pairs that are treated alike. An unknown code gets null calls, so break_end and
// tuning_end skip the variable instead of writing a broken line.
KindInfo kindInfo(int code)
{
    switch (code) {
    // Bits can be sent over the debug channel but have no EEPROM calls, so tuning_end passes them
    // over.
    case 4: case 5: return {"  break_write_bit(", nullptr, nullptr, 0, 6};
    case 6: case 7: return {"  break_write(", "  data_eeprom_read(", "  data_eeprom_write(", 1, 0};
    case 62: case 63: return {"  break_write(", "  data_eeprom_read(", "  data_eeprom_write(", 1, 3};
    case 64: case 65: return {"  break_write_word(", "  data_eeprom_read_word(", "  data_eeprom_write_word(", 2, 1};
    case 66: case 67: return {"  break_write_word(", "  data_eeprom_read_word(", "  data_eeprom_write_word(", 2, 4};
    case 68: case 69: return {"  break_write_dword(", "  data_eeprom_read_dword(", "  data_eeprom_write_dword(", 4, 2};
    case 70: case 71: return {"  break_write_dword(", "  data_eeprom_read_dword(", "  data_eeprom_write_dword(", 4, 5};
    default: return {nullptr, nullptr, nullptr, 0, -1};
    }
}

struct Variable {
    QString name;
    int code = 0;
    int count = 1;
    // Names to use in generated calls: the bare name for a single variable, or one indexed name
    // per element. A count of 3 for "buf" gives buf[0], buf[1] and buf[2].
    QStringList elements() const
    {
        if (count <= 1)
            return {name};
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << name + "[" + QString::number(i) + "]";
        return out;
    }
};

// Every word of the collected lines that names a known variable, in order.
std::vector<Variable> extractVariables(const QStringList &lines)
{
    static const QString separators = QStringLiteral(" !%&()*+-/<=>[]^|");
    const JalVariableMap &known = jalScanState().jalVariables;
    std::vector<Variable> out;
    for (const QString &line : lines) {
        QString word;
        // Looks up the word gathered so far. The word is cleared before the early returns, so an
        // unknown word can't run into the next one. As brackets are separators, "buf[i]" is looked
        // up as "buf" and then "i".
        auto flush = [&] {
            const QString w = word.trimmed();
            word.clear();
            if (w.isEmpty())
                return;
            auto it = known.find(w);
            if (it == known.end())
                return;
            const int object = it->second;
            // The scanner packs the kind and the element count into one number, with the kind in
            // the lower part. For example 390 is 3 * 128 + 6: kind 6 with 3 elements.
            Variable v{w, object % 128, object > 128 ? object / 128 : 1};
            out.push_back(v);
        };
        for (QChar ch : line) {
            if (separators.contains(ch))
                flush();
            else
                word += ch;
        }
        // The last word of a line has no separator behind it, so it must be looked up here.
        flush();
    }
    return out;
}

// Rewrites the section of the open main program's "_jal.jpr" file.
void writeProjectSection(const QString &section, const std::vector<Variable> &vars, bool tuning, int commandBase)
{
    const QString main = macroMainProgram();
    if (main.isEmpty())
        return;
    const QFileInfo info(main);
    // Takes off the suffix and its dot, so "prog.jal" leads to "prog_jal.jpr". A name without a
    // suffix is used whole.
    const QString base = info.suffix().isEmpty() ? main : main.left(main.size() - info.suffix().size() - 1);
    IniFile ini(base + "_jal.jpr");
    // The numbered keys of an earlier, longer list would otherwise stay behind the new ones.
    ini.eraseSection(section);
    if (tuning)
        ini.writeInteger(section, "command_base", commandBase);
    // Counts elements, not variables, so an array of 3 takes three numbered names and adds 3 to
    // "N".
    int i = 0;
    for (const Variable &v : vars) {
        const KindInfo k = kindInfo(v.code);
        for (const QString &element : v.elements()) {
            ini.writeString(section, "name" + QString::number(i), element);
            const bool typed = k.typeNumber >= 0 && (!tuning || k.bytes > 0);
            if (typed)
                ini.writeInteger(section, "type" + QString::number(i), k.typeNumber);
            ++i;
        }
    }
    ini.writeInteger(section, "N", i);
    ini.updateFile();
}

QString trimmedLower(const QString &s)
{
    return s.trimmed().toLower();
}

} // namespace

void registerDebugMacros(MacroRegistry &r)
{
    r.add("break_begin", [](MacroCall &c) {
        bool on = false;
        if (!c.args.isEmpty()) {
            const QString a = trimmedLower(c.args[0]);
            bool ok = false;
            const int v = macroStrToInt(a, ok);
            on = a == "true" || !ok || v != 0;
        }
        // Kept in the run because the choice is made here but needed only when break_end builds
        // the procedure.
        c.run.breakOutput = on;
        c.add(Placeholder);
        c.run.collectBreak = true;
        c.run.breakLines.clear();
    });
    r.add("break_end", [](MacroCall &c) {
        MacroRun &run = c.run;
        // A break_end without an open break_begin gives nothing and leaves the project file alone.
        if (!run.collectBreak)
            return;
        // Expansion::line collects a line before it expands the call on it, so the last entry is
        // the break_end line itself and must not be searched for variables.
        QStringList lines = run.breakLines;
        if (!lines.isEmpty())
            lines.removeLast();
        // Sorted by name, each once.
        std::vector<Variable> found = extractVariables(lines);
        std::vector<Variable> vars;
        // Uses the same case rule as the sort below, so "Count" and "count" are sent once, under
        // the spelling met first.
        std::set<QString, CaseInsensitiveLess> seen;
        for (const Variable &v : found)
            if (seen.insert(v.name).second)
                vars.push_back(v);
        std::sort(vars.begin(), vars.end(), [](const Variable &a, const Variable &b) {
            return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
        });

        // Block output is switched off on entry to the procedure. It comes on again at the end,
        // and once after the procedure, only when break_begin asked for output.
        QStringList text = {"include break_debug", "Procedure Break (byte in nr) is",
                            "  break_debug_block_output = false", "  break_write(0xF5)", "  break_write(0xFA)",
                            "  break_write(nr)"};
        for (const Variable &v : vars) {
            const KindInfo k = kindInfo(v.code);
            if (!k.debugCall)
                continue;
            for (const QString &element : v.elements())
                text << QString(k.debugCall) + element + ")";
        }
        if (run.breakOutput)
            text << "  break_debug_block_output = true";
        text << "end procedure";
        if (run.breakOutput)
            text << "break_debug_block_output = true";
        // The variables are known only now, but the procedure has to stand where break_begin was.
        // The text therefore goes back into lines already expanded, not into this call's own
        // output. There it lies between the call line and the end-of-call line of break_begin, so
        // compression removes it too.
        const int at = run.result.indexOf(Placeholder);
        if (at >= 0) {
            run.result.removeAt(at);
            for (int i = 0; i < text.size(); ++i)
                run.result.insert(at + i, text[i]);
        }
        // A dry run only compares texts, so it must not rewrite the project file.
        if (!run.dryRun)
            writeProjectSection("Debug", vars, false, 0);
        run.breakLines.clear();
        run.collectBreak = false;
    });
    // Arguments are the large step and the command base, both optional. One that is missing or not
    // an integer leaves the run's present value as it is.
    r.add("tuning_begin", [](MacroCall &c) {
        bool ok = false;
        if (c.args.size() >= 1) {
            const int v = macroStrToInt(trimmedLower(c.args[0]), ok);
            if (ok)
                c.run.tuningLargeStep = v;
        }
        if (c.args.size() >= 2) {
            const int v = macroStrToInt(trimmedLower(c.args[1]), ok);
            if (ok)
                c.run.tuningCommandBase = v;
        }
        c.run.collectTuning = true;
        c.run.tuningLines.clear();
    });
    r.add("tuning_end", [](MacroCall &c) {
        MacroRun &run = c.run;
        if (!run.collectTuning)
            return;
        // The last collected line is the tuning_end call itself, as in break_end.
        QStringList lines = run.tuningLines;
        if (!lines.isEmpty())
            lines.removeLast();
        // Not sorted, unlike in break_end: the order in which the variables stand in the lines
        // decides their index and their place in EEPROM.
        const std::vector<Variable> vars = extractVariables(lines);
        QStringList reads, writes;
        QString offsets, sizes;
        int counter = 0, offset = 0;
        for (const Variable &v : vars) {
            const KindInfo k = kindInfo(v.code);
            if (!k.readCall)
                continue;
            for (const QString &element : v.elements()) {
                // The calls pass the entry's number, while the byte offset goes into the indices
                // table under that same number. A word followed by a byte gives calls with 0 and
                // 1, indices 0,2, lengths 2,1 and a total of 3 bytes. Reads and writes must use
                // the same numbers, or values would come back into the wrong variables.
                reads << QString(k.readCall) + QString::number(counter) + "," + element + ")";
                writes << QString(k.writeCall) + QString::number(counter) + "," + element + ")";
                offsets += QString::number(offset) + ",";
                sizes += QString::number(k.bytes) + ",";
                ++counter;
                offset += k.bytes;
            }
        }
        // Drops the comma after the last entry. With no variables the texts are empty and stay so.
        offsets.chop(1);
        sizes.chop(1);
        const QString generated = "-- This is an automatically generated procedure from Zorvo";
        // Unlike the Break procedure, this text is the output of the closing call, so it lands
        // where tuning_end stands.
        c.output << Ruler << "-- The next lines are automatically generated from Zorvo" << Ruler
                 << "const tuning_command_base = " + QString::number(run.tuningCommandBase)
                 << "const tuning_large_step = " + QString::number(run.tuningLargeStep) << ""
                 << "const byte _tuning_indices[] = {" + offsets + "}"
                 << "const byte _tuning_lengths[] = {" + sizes + "}"
                 << "const tuning_Nbytes = " + QString::number(offset) << ""
                 << "include Pic_Data_EEprom" << "include Data_EEprom_Tuning" << "" << Ruler << generated << Ruler
                 << "Procedure EEPROM_parameters_read is";
        c.output << reads;
        c.output << "end procedure" << Ruler << Ruler << generated << Ruler << "Procedure EEPROM_parameters_write is";
        c.output << writes;
        c.output << "end procedure" << Ruler << "" << "-- now fill the EEprom with initial values"
                 << "EEPROM_parameters_write" << "" << Ruler << generated << Ruler
                 << "function tuning_command (byte in data) return bit is" << "  if (data >= tuning_command_base) &"
                 << "     (data <= (tuning_command_base + 5)) then" << "    tuning_command_action(data)"
                 << "    -- get new values if they were changed" << "    if tuning_EEprom_changed then"
                 << "      EEPROM_parameters_read" << "      tuning_EEprom_changed = false" << "    end if"
                 << "    return true" << "  else" << "    return false" << "  end if" << "end function" << Ruler;
        if (!run.dryRun)
            writeProjectSection("Tuning", vars, true, run.tuningCommandBase);
        run.tuningLines.clear();
        run.collectTuning = false;
    });
}

} // namespace zorvo
