/*
 * Turns program lines into token bytes, with a hex listing and notes for each line.
 * tokenizeProgram() first runs the scan, which resets the switches and collects the procedures,
 * then sends program lines and the body lines of called procedures through tokenizeAndReport() to
 * tokenizeLine(). That method appends to the shared buffer and afterwards removes closing brackets
 * and quotes the line can do without. The optimize switch and the goto counter live in the scan
 * and carry over from line to line, so lines must be processed in order.
 */
#include "jal/ti/ti_tokenizer.h"

#include <QFileInfo>

#include "editor/code_tree/code_tree_model.h"
#include "jal/ti/ti_explorer.h"
#include "jal/ti/ti_program_file.h"
#include "jal/ti/ti_text.h"
#include "jal/ti/ti_token_table.h"

namespace zorvo {

namespace {

constexpr quint8 StoreArrow = 0x04;
constexpr quint8 BracketClose = 0x07;
constexpr quint8 ParenClose = 0x11;
constexpr quint8 Quote = 0x2A;
constexpr quint8 Colon = 0x3E;
constexpr quint8 Times = 0x82;
constexpr quint8 IfToken = 0xCE;
constexpr quint8 GotoToken = 0xD7;
constexpr int ListingWidth = 40;

QString listingHexByte(int byte)
{
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString leftTrimmed(const QString &s)
{
    int i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.mid(i);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QString replaceParens(QString s)
{
    // "FOO(1,2)" becomes "FOO 1 2 ", which words() splits into name and arguments; an argument
    // therefore cannot itself hold a blank, comma or parenthesis.
    for (QChar &c : s)
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(','))
            c = QLatin1Char(' ');
    return s;
}

QStringList words(const QString &s)
{
    return s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Every formal name, in any case and also inside longer words, becomes its
// argument; all at once, so that an argument is never replaced again.
QString substitute(const QString &line, const QStringList &formals, const QStringList &args)
{
    QString out;
    int i = 0;
    while (i < line.size()) {
        bool hit = false;
        // The first formal in list order that fits wins: with X, Y and arguments Y, 1 the line
        // "X+Y" becomes "Y+1". A formal must not be empty, or i would stand still; words() yields
        // no empty ones.
        for (int f = 0; f < formals.size(); ++f) {
            const QString &name = formals.at(f);
            if (QStringView(line).mid(i).startsWith(name, Qt::CaseInsensitive)) {
                out += args.at(f);
                i += int(name.size());
                hit = true;
                break;
            }
        }
        if (!hit)
            out += line.at(i++);
    }
    return out;
}

QString paddedLine(const QString &line)
{
    QString t = line;
    const int at = int(t.indexOf(QLatin1String(";:")));
    if (at >= 0)
        t = t.left(at);
    return TiText::trimmedRight(t).leftJustified(ListingWidth, QLatin1Char(' '));
}

} // namespace

TiTokenizer::TiTokenizer(const TiTokenTable &table, CodeTreeModel *explorer)
    : m_table(table), m_explorer(explorer)
{
}

void TiTokenizer::markVariable(QChar letter)
{
    CodeTreeNode *vars = TiExplorer::variablesNode(m_explorer);
    const int i = letter.unicode() - 'A';
    if (!vars || i < 0 || i >= vars->childCount() || i >= scan.variableNotes.size())
        return;
    // The scan cut the caption to "B =", so only letters met outside strings get their note back.
    vars->child(i)->caption = QString(letter) + QStringLiteral(" = ") + scan.variableNotes.at(i);
}

bool TiTokenizer::tokenizeLine(const QString &line, QString &listing, QString &notes)
{
    // The leading blank gives the first token a character in front of its digits, which turns into
    // "-" when the token is removed.
    listing = QStringLiteral(" ");
    notes.clear();
    bool result = true;
    QString text = line.trimmed();

    const int listingAt = int(text.indexOf(QLatin1String(";:")));
    if (listingAt >= 0)
        text = text.left(listingAt).trimmed();
    const int commentAt = int(text.indexOf(QLatin1Char(';')));
    if (commentAt >= 0) {
        const QString before = text.left(commentAt);
        // Blanks behind a closing quote are part of the text.
        text = TiText::trimmedRight(before).endsWith(QLatin1Char('"')) ? leftTrimmed(before) : before.trimmed();
    }
    bool keepOpen = false;
    // A trailing "|" suppresses the newline token, so the next line continues this one; a lone "|"
    // is left for the table to look up.
    if (text.size() >= 2 && text.endsWith(QLatin1Char('|'))) {
        text.chop(1);
        keepOpen = true;
    }

    const int start = int(buffer.size());
    // Per byte of this line: where its digits stand in the listing, and
    // whether it is a closer written inside a string.
    std::vector<int> listingPos;
    std::vector<bool> protectedByte;
    bool inString = false;
    bool content = false;
    // Must run before the digits are added to the listing, as it records the listing's present
    // length as their place.
    auto put = [&](quint8 b, bool isProtected) {
        buffer.append(char(b));
        listingPos.push_back(int(listing.size()));
        protectedByte.push_back(isProtected);
    };

    int pos = 0;
    while (pos < text.size()) {
        content = true;
        QStringView rest = QStringView(text).mid(pos);
        // The trimming took the blank behind a final "Pause"; it is put back so that a token text
        // ending in a blank can match.
        if (rest.compare(QLatin1String("pause"), Qt::CaseInsensitive) == 0) {
            text = text.left(pos) + QStringLiteral("Pause ");
            rest = QStringView(text).mid(pos);
        }
        int code = -1;
        int consumed = 0;
        // Tries the longest piece first, so a short token cannot win over a longer one that begins
        // the same way: with 4 characters left and a limit of 10 it tries 4, 3, then 2.
        for (int k = std::min(m_table.maxTokenTextLen(), int(rest.size())); k >= 2 && code < 0; --k) {
            code = m_table.findMultiChar(rest.left(k).toString());
            if (code >= 0)
                consumed = k;
        }
        if (code < 0) {
            const QChar c = rest.at(0);
            code = m_table.findSingleChar(c);
            if (code >= 0) {
                consumed = 1;
                if (c == QLatin1Char('"'))
                    inString = !inString;
                else if (!inString && c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                    markVariable(c);
            }
        }
        if (code == TiTokenTable::EscapeCode) {
            // "%%HH" or "%%HH%%", blanks allowed around the digits.
            QString after = rest.mid(consumed).toString().trimmed();
            const int hi = after.size() >= 2 ? hexDigit(after.at(0)) : -1;
            const int lo = after.size() >= 2 ? hexDigit(after.at(1)) : -1;
            if (hi < 0 || lo < 0) {
                code = -1;
            } else {
                // "%%3F" gives 3 * 16 + 15 = 63. The byte goes in raw, past the prefix and
                // multiplication handling below, and an escaped quote does not switch the string
                // state.
                const quint8 b = quint8(hi * 16 + lo);
                put(b, inString && (b == BracketClose || b == ParenClose));
                listing += listingHexByte(b) + QLatin1Char(' ');
                after = after.mid(2).trimmed();
                // The first "%%" behind the digits is taken as their closer: "%%3F%%41" is byte 3F
                // followed by the text "41".
                if (after.startsWith(QLatin1String("%%")))
                    after = after.mid(2);
                text = after;
                pos = 0;
                continue;
            }
        }
        // Stops at the first unknown text. Bytes already appended stay in the buffer, and the
        // notes so far give way to the unmatched text.
        if (code < 0) {
            listing += QStringLiteral(" == ERROR == ") + rest.toString();
            notes = rest.toString();
            result = false;
            break;
        }
        pos += consumed;

        // Code 259 is table 1, byte 3: bytes 5C 03, listed as "=5C03".
        const int table = code / 256;
        const quint8 byte = quint8(code % 256);
        bool drop = false;
        if (table >= 1 && table <= 11) {
            const quint8 prefix = TiTokenTable::prefixOfTable(table);
            put(prefix, false);
            listing += QLatin1Char('=') + listingHexByte(prefix);
            if (prefix == 0xBB && byte >= 0xB0 && byte <= 0xCA)
                notes += QStringLiteral("Lowercase characters used | ");
        } else {
            switch (byte) {
            case StoreArrow:
                inString = false;
                break;
            case Times:
                drop = !inString;
                break;
            case IfToken:
                notes += QStringLiteral("Possible replace IF by arithmetic | ");
                break;
            case GotoToken:
                ++scan.gotoCount;
                notes += QStringLiteral("GOTO found | ");
                break;
            default:
                break;
            }
        }
        // An implied multiplication needs no sign: the byte is left out of the buffer, and the
        // listing shows it as "-82".
        if (drop && scan.optimizeOn) {
            listing.chop(1);
            listing += QLatin1Char('-') + listingHexByte(byte) + QLatin1Char(' ');
        } else {
            put(byte, table == 0 && inString && (byte == BracketClose || byte == ParenClose));
            listing += listingHexByte(byte) + QLatin1Char(' ');
        }
    }

    bool noNewline = false;
    if (content && scan.optimizeOn) {
        // A byte behind a prefix byte is the second half of a token: in 5C 07 the 07 is no bracket
        // and must stay.
        auto tokenStart = [&](int i) {
            return i == start || !TiTokenTable::tableOfPrefix(quint8(buffer[i - 1]));
        };
        auto removable = [&](int i, bool quoteToo) {
            const quint8 b = quint8(buffer[i]);
            const bool closer = b == BracketClose || b == ParenClose || (quoteToo && b == Quote);
            return closer && tokenStart(i) && !protectedByte[size_t(i - start)];
        };
        // Only the character before the digits changes, to "-", so the listing keeps its length
        // and the other positions hold. Both vectors are erased in step with the buffer.
        auto remove = [&](int i) {
            const int at = listingPos[size_t(i - start)];
            if (at > 0)
                listing[at - 1] = QLatin1Char('-');
            buffer.remove(i, 1);
            listingPos.erase(listingPos.begin() + (i - start));
            protectedByte.erase(protectedByte.begin() + (i - start));
        };
        // For a final "(A)" in quotes the closing quote goes, then the parenthesis, being part of
        // the string, stops the loop.
        while (buffer.size() > start && removable(int(buffer.size()) - 1, true))
            remove(int(buffer.size()) - 1);
        // A quote is removed only before the store arrow, which ends the string itself; before a
        // colon it stays, or the string would run on over the colon.
        for (quint8 mark : {StoreArrow, Colon}) {
            for (int i = int(buffer.size()) - 1; i >= start + 1; --i)
                if (quint8(buffer[i]) == mark && removable(i - 1, mark == StoreArrow))
                    remove(i - 1); // the mark is now at i - 1, tested again next
        }
        const int n = int(buffer.size());
        if (n - start >= 2 && quint8(buffer[n - 2]) == 0x54 && tokenStart(n - 2)) {
            listing += QStringLiteral("--");
            noNewline = true;
        }
    }
    if (content && buffer.size() > start && !keepOpen && !noNewline)
        buffer.append(char(TiProgramFile::NewlineToken));
    return result;
}

int TiTokenizer::tokenizeAndReport(const QString &line, int lineNr, bool warnings, QString &listing)
{
    QString notes;
    if (!tokenizeLine(line, listing, notes)) {
        log.append({QStringLiteral("error in line :%1: ").arg(lineNr) + notes, 2});
        return 1;
    }
    if (warnings && !notes.isEmpty())
        log.append({QStringLiteral("warning in line :%1: ").arg(lineNr) + notes, 1});
    return 0;
}

int TiTokenizer::tokenizeProgram(const QStringList &scanLines, QStringList &tokenLines, bool listingMode,
                                 const QString &documentName)
{
    log.clear();
    // Outside listing mode the buffer stays as the caller prepared it; the code size below
    // subtracts a header in both modes.
    if (listingMode)
        buffer = QByteArray(TiProgramFile::HeaderSize, '\0');
    // Must come before the loop: calls look up the procedures found here, and the scan sets
    // optimizing on and the goto count to 0.
    scan.run(scanLines, documentName, m_explorer);

    int errors = 0;
    int expanded = 0;
    bool inProcedure = false;
    for (int i = 0; i < tokenLines.size(); ++i) {
        const QString line = tokenLines.at(i);
        const QString trimmed = line.trimmed();
        const QString lower = trimmed.toLower();
        const int lineNr = i + 1;
        if (inProcedure) {
            if (lower.startsWith(QLatin1String("end_procedure")))
                inProcedure = false;
            continue;
        }
        if (lower.startsWith(QLatin1String("procedure"))) {
            inProcedure = true;
            continue;
        }
        if (lower.startsWith(QLatin1String("include")))
            continue;
        // Holds from this line on, also for procedures called later.
        if (lower.startsWith(QLatin1String("optimize"))) {
            scan.optimizeOn = true;
            continue;
        }
        if (lower.startsWith(QLatin1String("no_optimize"))) {
            scan.optimizeOn = false;
            continue;
        }
        if (lower.startsWith(QLatin1String("call "))) {
            const QStringList callWords = words(replaceParens(trimmed.mid(5).trimmed()));
            QString header;
            QStringList body;
            if (callWords.isEmpty() || !scan.findProcedure(callWords.first(), header, body))
                continue;
            // Counted before the test and not taken back: 199990 plus a body of 20 is refused, and
            // so is every later call of a known procedure.
            expanded += int(body.size());
            if (expanded > MaxExpandedLines) {
                log.append({QStringLiteral("error in line :%1: too many procedure lines expanded").arg(lineNr), 2});
                ++errors;
                continue;
            }
            // Dropping "procedure" and the name leaves the formals. Spare arguments are ignored,
            // and formals without an argument stay in the body as written.
            QStringList formals = words(replaceParens(header.trimmed())).mid(2);
            const QStringList args = callWords.mid(1);
            formals = formals.mid(0, std::min(formals.size(), args.size()));
            // Every inserted line starts with ";:", so a later run skips it as a comment and
            // removeTokenListings() deletes it whole.
            QStringList inserted;
            for (int b = 0; b < body.size(); ++b) {
                const QString bodyLine = substitute(body.at(b), formals, args.mid(0, formals.size()));
                if (TiText::isCommentLine(bodyLine)) {
                    inserted.append(QStringLiteral(";: ") + bodyLine);
                    continue;
                }
                QString listing;
                errors += tokenizeAndReport(bodyLine, lineNr + b, false, listing);
                inserted.append(QStringLiteral(";:") + paddedLine(bodyLine) + QStringLiteral(";:") + listing);
            }
            inserted.append(QStringLiteral(";:"));
            if (listingMode) {
                for (int k = 0; k < inserted.size(); ++k)
                    tokenLines.insert(i + 1 + k, inserted.at(k));
                i += int(inserted.size());
            }
            continue;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        QString listing;
        errors += tokenizeAndReport(line, lineNr, true, listing);
        if (listingMode)
            tokenLines[i] = paddedLine(line) + QStringLiteral(";:") + listing;
    }

    log.append({errors > 0 ? QStringLiteral("%1 errors found").arg(errors) : QStringLiteral("no errors found"), 0});
    if (scan.gotoCount > 0)
        log.append({QStringLiteral("GOTO's encountered = %1").arg(scan.gotoCount), 0});
    // With 174 bytes in the buffer, a 74-byte header and the document "GAME.txt" the size is 100 +
    // 8 + 4 = 112; a buffer shorter than the header counts as 0 token bytes.
    const int tokenBytes = std::max(0, int(buffer.size()) - TiProgramFile::HeaderSize);
    log.append({QStringLiteral("CodeSize = %1").arg(tokenBytes + 8 + QFileInfo(documentName).completeBaseName().size()),
                0});
    return errors;
}

} // namespace zorvo
