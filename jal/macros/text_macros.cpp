// Text output on a 2-row, 16-character display, strings sent character by
// character or through constant tables, string tables with an index table,
// constant conversion and sine tables.
#include "jal/macros/macro_generators.h"

#include <cmath>

namespace zorvo {

using macrogen::needArgs;

namespace {

const QString dq = QStringLiteral("\"");

// Display position p (1..32) as "row,column"; unreadable counts as 1 and
// anything below 1 as the first position.
QString rowColumn(const QString &position)
{
    bool ok = false;
    int p = macroStrToInt(position, ok);
    if (!ok)
        p = 1;
    // Position 16 becomes 15 and prints "0,15", while 17 becomes 16 and prints "1,0".
    p = std::max(p - 1, 0);
    return QString::number(p / 16) + "," + QString::number(p % 16);
}

// Starts at index from because lcd_write_string has already placed the first character with its
// positioning call and passes 1; lcd_write_line passes 0.
void charLines(MacroCall &c, const QString &text, int from)
{
    for (int i = from; i < text.size(); ++i)
        c.add("     LCD_char = " + dq + text[i] + dq);
}

// Sends the text through a constant array and a counted loop. The same unique number goes into the
// array name and the variable name, so several calls in one expansion do not declare a name twice.
void writeStringLoop(MacroCall &c)
{
    const QString target = c.arg(1), text = c.arg(2);
    const QString k = QString::number(c.run.nextUnique());
    const QString name = "unique_name_" + k, var = "unique_var_" + k;
    c.add("const byte " + name + " [] = " + dq + text + dq);
    c.add("var byte " + var);
    c.add("  for count(" + name + ") using " + var + " loop");
    c.add("    " + target + " = " + name + "[" + var + "]");
    c.add("  end loop");
}

// Takes the character after the backslash. The -1 for an unknown one makes write_string_inline
// emit nothing for that pair.
int escapeCode(QChar c)
{
    switch (c.unicode()) {
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    case '?': return 0x3F;
    case '\'': return 0x27;
    case '"': return 0x22;
    case '\\': return 0x5C;
    default: return -1;
    }
}

// Inserts `count` between the first "[" and the "]" after it.
QString withCount(const QString &text, int count)
{
    const int open = text.indexOf('[');
    const int close = text.indexOf(']', open);
    if (open < 0 || close < 0)
        return text;
    // Text between the brackets is replaced, and both brackets stay: "const byte t[] = " with 4
    // gives "const byte t[4] = ".
    return text.left(open + 1) + QString::number(count) + text.mid(close);
}

} // namespace

void registerTextMacros(MacroRegistry &r)
{
    r.add("lcd_write_line", [](MacroCall &c) {
        needArgs(c, 2);
        bool ok = false;
        // The conversion runs before ok is read, as && works from left to right. Row 1 needs a
        // readable 2; other numbers and unreadable text select row 0.
        const int row = macroStrToInt(c.args[0], ok) == 2 && ok ? 1 : 0;
        c.add("     LCD_clear_line (" + QString::number(row) + ")");
        charLines(c, c.args[1], 0);
    });
    r.add("lcd_write_string", [](MacroCall &c) {
        needArgs(c, 2);
        const QString &text = c.args[1];
        // text[0] below needs at least one character, so an empty argument ends the call here.
        if (text.isEmpty())
            throw MacroError("no text to write");
        c.add("     LCD_char_line_pos (" + dq + text[0] + dq + "," + rowColumn(c.args[0]) + ")");
        charLines(c, text, 1);
    });
    r.add("lcd_write_byte", [](MacroCall &c) {
        needArgs(c, 2);
        c.add("     LCD_char_line_pos (" + c.args[1] + "," + rowColumn(c.args[0]) + ")");
    });
    r.add("write_string", writeStringLoop);
    r.add("write_string_asloop", writeStringLoop);
    r.add("string_function", [](MacroCall &c) {
        const QString function = c.arg(1);
        QString t = c.arg(2);
        // The array is named after its own text: hello world gives hello_world. Quotes are removed
        // first because the literal gets its own pair further down.
        t.remove('"');
        QString n = t;
        n.replace(' ', '_');
        const QString var = "unique_var_" + QString::number(c.run.nextUnique());
        c.add("const byte " + n + "[] = " + dq + t + dq);
        c.add("var byte " + var);
        c.add("for count(" + n + ") using " + var + " loop");
        c.add("  " + function + "(" + n + "[" + var + "])");
        c.add("end loop");
    });
    r.add("write_string_inline", [](MacroCall &c) {
        const QString target = c.arg(1), text = c.arg(2);
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] != '\\') {
                c.add("     " + target + " = " + dq + text[i] + dq);
                continue;
            }
            // The escape uses up two characters, hence the extra step of i. A single backslash at
            // the end of the text stops the loop without output; a backslash followed by n gives
            // 0x0A.
            if (++i >= text.size())
                break;
            const int code = escapeCode(text[i]);
            if (code >= 0)
                c.add("     " + target + " = 0x" + macrogen::hex2(quint32(code)));
        }
    });
    r.add("file_id", [](MacroCall &c) {
        for (const char *line : {"   assembler", "     local xxx_file_id_label", "     page xxx_file_id_label",
                                 "     goto xxx_file_id_label", "    xxx_file_id_label:", "   end assembler"})
            c.add(line);
    });
    r.add("const", [](MacroCall &c) {
        // The raw text keeps the spacing as written. Only the first "const", in either letter
        // case, is replaced, and 5 is its length: "const x = 5" becomes "const dword x = 5".
        QString text = c.rawText;
        const int p = text.indexOf("const", 0, Qt::CaseInsensitive);
        if (p >= 0)
            text = text.left(p) + "const dword" + text.mid(p + 5);
        c.add(text);
    });

    r.add("stringtable", [](MacroCall &c) {
        const QString name = c.arg(1);
        // Opens a table in the run state, which string, string0 and string_val extend and
        // stringtable_end writes out. The index begins with 0, the offset of the first string.
        c.run.tableText = "const byte " + name + "[] = \n";
        c.run.tableLength = 0;
        c.run.indexText = "const byte " + name + "_index[] = {0,";
    });
    auto addString = [](MacroCall &c, bool zero) {
        MacroRun &run = c.run;
        const QString text = c.arg(1);
        run.tableText += "    " + dq + text + dq;
        run.tableLength += int(text.size());
        if (zero) {
            run.tableText += "   " + dq + "\\0" + dq + " ";
            run.tableLength += 1;
        }
        run.tableText += "\n";
        // The length so far is the offset at which the next string starts. With string0, "ab" and
        // "cde" add 3 and 7, as each also counts its zero.
        run.indexText += QString::number(run.tableLength) + ",";
    };
    r.add("string", [addString](MacroCall &c) { addString(c, false); });
    r.add("string0", [addString](MacroCall &c) { addString(c, true); });
    r.add("string_val", [](MacroCall &c) {
        MacroRun &run = c.run;
        const QString value = c.arg(1);
        // The first value opens the brace, and stringtable_end looks for that brace to tell a
        // value table from a text table.
        run.tableText += (run.tableLength == 0 ? "{" : ",") + value;
        run.tableLength += 1;
        if (run.tableLength % 5 == 0)
            run.tableText += "\n       ";
    });
    r.add("stringtable_end", [](MacroCall &c) {
        MacroRun &run = c.run;
        if (run.tableText.isEmpty())
            throw MacroError("stringtable_end without stringtable");
        if (run.tableLength == 0) {
            // A table without entries still gets one element, a zero byte, and no index.
            c.add(withCount(run.tableText, 1) + "  " + dq + "\\0" + dq);
            return;
        }
        const bool values = run.tableText.contains('{');
        // A text table is closed with a zero byte that the length does not include, so strings
        // "ab" and "cde" have length 5 and an array of 6.
        const int count = values ? run.tableLength : run.tableLength + 1;
        c.add(withCount(run.tableText, count) + (values ? QString("}") : " " + dq + "\\0" + dq));
        QString index = run.indexText;
        // Each index entry was written with a comma behind it. Without the last one, "{0,2,5"
        // holds two commas for three entries, which is why the count adds 1.
        index.chop(1);
        index = withCount(index, int(index.count(',')) + 1);
        if (!values)
            c.add(index + "}");
        // Checked after the table has been added, so the error line follows the full table. A
        // length of 250 still passes.
        if (run.tableLength > 250)
            c.add("pragma error  ;table too long [" + QString::number(run.tableLength) + "]");
    });

    r.add("sine_table", [](MacroCall &c) {
        if (c.args.size() < 3) {
            c.add("pragma error -- missing arguments: name = nr_bits, nr_steps");
            return;
        }
        const QString name = c.args[0];
        bool ok = false;
        int b = macroStrToInt(c.args[1], ok);
        if (!ok)
            b = 8;
        int s = macroStrToInt(c.args[2], ok);
        if (!ok)
            s = 10;
        // The lower limit of 10 steps also keeps s - 1 in the sine formula away from zero. A word
        // takes two bytes, so 115 words fill the same 230 bytes as the longest byte table.
        if (b < 4 || b > 16 || s < 10 || (s > 230 && b <= 8) || (s > 115 && b > 8)) {
            c.add("pragma error -- arguments out of range:");
            c.add("             -- nr_bits [4..16]");
            c.add("             -- if nr_bits<=8 then nr_steps [10..230]");
            c.add("             -- if nr_bits>8 then nr_steps [10..115]");
            return;
        }
        QList<qint64> values;
        // A quarter wave: dividing by s - 1 puts the last entry exactly at the peak. With 8 bits
        // and 10 steps the values run 0, 44 and so on up to 255.
        for (int i = 0; i < s; ++i)
            values << macrogen::roundEven(std::sin(double(i) / (s - 1) * M_PI / 2) * (std::ldexp(1.0, b) - 1));
        c.run.tableText = QString(b > 8 ? "const word " : "const byte ") + name + "(" + QString::number(s) +
                          ") = {" + macrogen::joinTable(values) + "}";
        c.run.tableLength = s;
        c.add(c.run.tableText);
        // The generated procedure walks the quarter wave up and down. At the last index it flips
        // the direction flag and steps back, and at 0 it flips again and goes to 1, so neither end
        // value is sent twice in a row.
        const QStringList tail = {
            "", "-- initialisation", "var bit  _" + name + "_up   = true", "",
            "procedure " + name + " (  byte in  out indx, byte out xH, byte out xL) is", "  var word XX",
            "  XX = " + name + "(indx)", "  xH = (XX & 0xFF00) >> 8", "  xL = (XX & 0xFF)", "",
            "  if _" + name + "_up then", "    if indx < " + QString::number(s - 1) + " then",
            "      indx = indx + 1", "    else", "      _" + name + "_up = false", "      indx = indx - 1",
            "    end if", "  else", "    if indx !=  0 then", "      indx = indx - 1", "    else",
            "      _" + name + "_up = true", "      indx = 1", "    end if", "  end if", "end procedure"};
        c.output << tail;
    });
}

} // namespace zorvo
