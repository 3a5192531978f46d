/*
 * Turns the lines of an assembler include file and its linker script into the lines of a JAL
 * device file, for the classic and enhanced 14-bit cores and the PIC18. translate() clears the
 * working state, settles the core, and then runs the writers in an order that matters: a first
 * scan of the header gathers facts from its later parts, and the include pass uses them to declare
 * registers and bits. That pass also leaves the ports, bank count and fuse settings that the later
 * writers read. Lines that need their columns lined up gather in m_block and move to m_out when
 * aligned, so the block has to be emptied before anything is written to m_out directly. Problems
 * go out as messages or as comments in the output, and the translation carries on after them.
 */
#include "jal/inc_translator.h"

#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace zorvo {

namespace {

// The dashes follow a three-character comment opening, so the long rule is 80 columns wide and the
// short one 69.
const QString kLongHyphens = QStringLiteral("-- ") + QString(77, QLatin1Char('-'));
const QString kShortHyphens = QStringLiteral("-- ") + QString(66, QLatin1Char('-'));

// Two digits are a minimum, not a limit: 0x5 gives "05", while 0x18C gives "18C". Register
// addresses above 0xFF rely on that.
QString incHexByte(int v)
{
    return QString::number(v, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Pads to four digits and lets longer values grow: 0x3F gives "003F", and a PIC18 address such as
// 0xF00000 keeps its six digits.
QString hex4(int v)
{
    return QString::number(v, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

bool containsCI(const QString &text, const QString &what)
{
    return text.contains(what, Qt::CaseInsensitive);
}

// Highest data (RAM) address of a 14-bit PIC: 32 banks of 128 bytes on the
// enhanced mid-range parts. Highest program-memory address a linker script
// names (configuration and EEPROM images included): 16 bits.
constexpr qint64 kMaxDataAddress = 0xFFF;
constexpr qint64 kMaxCodeAddress = 0xFFFF;
// The PIC18 core: 16 KB of data at most (the newest parts have their
// registers up to 0x3FFF), banks of 256 bytes, and a program space of
// 21 bits whose configuration, ID and EEPROM images a linker script places
// up to 0xFFFFFF (EEPROM at 0xF00000).
constexpr qint64 kMaxPic18DataAddress = 0x3FFF;
constexpr qint64 kMaxPic18CodeAddress = 0xFFFFFF;
constexpr int kPic18BankSize = 256;
// A device has a handful of configuration words; more is a damaged script.
constexpr qint64 kMaxConfigWords = 16;
// Banks of the enhanced mid-range core (a 5-bit BSR), and of the classic
// core (RP0 and RP1).
constexpr int kEnhancedBanks = 32;
constexpr int kClassicBanks = 4;
// The PIC18's access RAM is reachable from every bank: one copy.
constexpr int kPic18SharedBanks = 1;

// The hexadecimal number between the first two "'" at or after `from`;
// 0 when there is none or it is not a number.
qint64 hexBetweenQuotes(const QString &text, qsizetype from)
{
    // A negative position has to stop here, because indexOf() counts a negative start from the end
    // of the text and would search the tail of the line.
    if (from < 0)
        return 0;
    const qsizetype q1 = text.indexOf(QLatin1Char('\''), from);
    if (q1 < 0)
        return 0;
    const qsizetype q2 = text.indexOf(QLatin1Char('\''), q1 + 1);
    if (q2 < 0)
        return 0;
    bool ok = false;
    // Read into 64 bits so that an oversized number arrives intact and the caller's range check
    // can refuse it. Text that is no number comes back as 0, which callers cannot tell from a real
    // address 0.
    const qint64 v = text.mid(q1 + 1, q2 - q1 - 1).trimmed().toLongLong(&ok, 16);
    return ok ? v : 0;
}

// Tests against the 14-bit limit whatever the core. Its one use is the bank count for mirrors, and
// the PIC18 gets no mirrors; code that must respect the core uses isInDataMemory().
bool isDataAddress(qint64 a)
{
    return a >= 0 && a <= kMaxDataAddress;
}

// RAM banks spanned by RAM up to `maxRam` (a checked data address). A top
// address inside a bank still counts that bank (0xCF on a 16F84A means two).
int banksForMaxRam(qint64 maxRam)
{
    // Adding a whole bank before dividing counts the bank that holds the top address: 0x7F gives
    // 255 / 128 = 1, 0x80 gives 2, 0x1FF gives 4 and 0xFFF gives 32.
    return int((maxRam + 128) / 128);
}

QString hexText(qint64 v)
{
    return QString::number(v, 16).toUpper();
}

// Position of the assembler word "equ" (not part of a longer name); -1 if none.
qsizetype equPosition(const QString &line)
{
    // Static, so the expression is built once and not for each header line. The word boundaries
    // accept blanks or tabs on either side.
    static const QRegularExpression re(QStringLiteral("\\bequ\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(line);
    return m.hasMatch() ? m.capturedStart() : -1;
}

// Only the PIC18 core has an upper byte of its program counter latch and of
// its top of stack: a header that names PCLATU or TOSU is a PIC18's.
bool namesPic18Core(const QStringList &incLines)
{
    for (const QString &raw : incLines) {
        const QString line = raw.trimmed();
        // A cheap prefix test that spares other lines the regular expression. It also lets longer
        // names through, so the exact comparison further down decides.
        if (!line.startsWith(QLatin1String("PCLATU"), Qt::CaseInsensitive)
            && !line.startsWith(QLatin1String("TOSU"), Qt::CaseInsensitive))
            continue;
        const qsizetype equ = equPosition(line);
        if (equ < 0)
            continue;
        const QString name = line.left(equ).trimmed();
        if (name.compare(QLatin1String("PCLATU"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("TOSU"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The text after `key` (a whole word), blanks, "=" and blanks, up to the
// next blank: "START=0x20" gives "0x20". Empty when the line has none.
QString lkrValue(const QString &line, QLatin1String key)
{
    const qsizetype n = line.size();
    // Goes on to the next occurrence when one is unsuitable: with the key END, "XEND=5 END=0x7F"
    // skips the first because a word character stands before it, and yields "0x7F". The search
    // respects case, so the line must already be in upper case.
    for (qsizetype at = line.indexOf(key); at >= 0; at = line.indexOf(key, at + 1)) {
        if (at > 0 && isWordChar(line.at(at - 1)))
            continue;
        qsizetype i = at + key.size();
        while (i < n && line.at(i).isSpace())
            ++i;
        // This also rejects a longer word that merely begins with the key, as its next character
        // is neither a blank nor "=".
        if (i >= n || line.at(i) != QLatin1Char('='))
            continue;
        ++i;
        while (i < n && line.at(i).isSpace())
            ++i;
        qsizetype e = i;
        while (e < n && !line.at(e).isSpace())
            ++e;
        if (e > i)
            return line.mid(i, e - i);
    }
    return {};
}

// START= / END= values of a linker-script line (already upper case): "0X"
// hexadecimal or decimal; 0 when missing or unreadable.
qint64 lkrNumber(const QString &line, QLatin1String key)
{
    // "0X7F" gives 127 and "128" gives 128. A negative decimal is returned as it is and refused
    // later by the range check of writeLinkerPart(). A missing value counts as address 0, not as
    // an error.
    const QString t = lkrValue(line, key);
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1String("0X")))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    return ok ? v : 0;
}

// The core registers that the classic core shows in each of its banks. Only the classic branch of
// includePass() asks; the enhanced core goes by address instead.
bool isMirroredEverywhere(const QString &name)
{
    static const QStringList names = {"INDF", "PCL", "STATUS", "FSR", "PCLATH", "INTCON"};
    return names.contains(name, Qt::CaseInsensitive);
}

// Orders the kinds of character for configNameLess(): underscore and other signs first, then
// digits, then letters. Plain character codes would put the underscore after the capital letters.
int charRank(QChar c)
{
    if (c.isLetter())
        return 3;
    if (c.isDigit())
        return 2;
    return 1;
}

} // namespace

IncTranslator::IncTranslator(MessageSink sink)
    : m_sink(std::move(sink))
{
}

// With no sink set, the text goes to a message dialog, so a caller that must run without dialogs
// has to pass a sink.
void IncTranslator::message(const QString &text)
{
    if (m_sink)
        m_sink(text);
    else
        DialogService::showMessage(text);
}

// Strict ordering of fuse names without regard to case. "_CP_ALL" comes before "_CP0_ON", since at
// the fourth character the underscore ranks below the digit, and a name that is the start of
// another comes first. Names that differ only in case are equal here, and the check for repeated
// names in includePass() depends on that.
bool IncTranslator::configNameLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = a.at(i).toUpper();
        const QChar cb = b.at(i).toUpper();
        if (ca == cb)
            continue;
        const int ra = charRank(ca);
        const int rb = charRank(cb);
        if (ra != rb)
            return ra < rb;
        return ca.unicode() < cb.unicode();
    }
    return a.size() < b.size();
}

QString IncTranslator::linkerScriptPath(const QString &incPath)
{
    const QFileInfo fi(incPath);
    // Drops the extension and the leading letter: "p16f84a.inc" gives "16f84a". The first
    // character is removed whatever it is.
    const QString base = fi.completeBaseName().mid(1);
    const QString folder = fi.path() + QLatin1Char('/');
    const QString plain = folder + base + QStringLiteral(".lkr");
    // Beside the include file first; gputils keeps its scripts in the
    // "lkr" folder next to the "header" folder; a header copied elsewhere
    // finds the installed gputils' script of its chip.
    for (const QString &dir : {folder, folder + QStringLiteral("../lkr/"), QStringLiteral("/usr/share/gputils/lkr/")}) {
        // Both names are tried in one folder before the next folder, so a "_g" script beside the
        // include file wins over a plain one further away.
        for (const QString &suffix : {QStringLiteral(".lkr"), QStringLiteral("_g.lkr")}) {
            const QString candidate = dir + base + suffix;
            if (QFileInfo(candidate).isFile())
                return QFileInfo(candidate).absoluteFilePath();
        }
    }
    // No candidate exists: the caller still gets the expected path beside the include file, and it
    // has to cope with a file that cannot be opened.
    return plain;
}

// For "p16f84a.inc" this gives "16f84a_inc_all.jal".
QString IncTranslator::proposedOutputName(const QString &incPath)
{
    return QFileInfo(incPath).completeBaseName().mid(1) + QStringLiteral("_inc_all.jal");
}

QString IncTranslator::targetChipName(const QString &incPath)
{
    return QFileInfo(incPath).completeBaseName().mid(1).toUpper();
}

int IncTranslator::ramBanksOf(const QStringList &incLines)
{
    for (const QString &line : incLines) {
        // The first line with __MAXRAM decides. The search for the quotes starts 8 characters on,
        // the length of that word. H'01FF' gives (511 + 128) / 128 = 4 banks.
        const qsizetype p = line.indexOf(QLatin1String("__MAXRAM"), 0, Qt::CaseInsensitive);
        if (p >= 0) {
            // A top address beyond any 14-bit part is reported by the
            // translation; the mirrors then assume the usual four banks.
            const qint64 maxRam = hexBetweenQuotes(line, p + 8);
            return isDataAddress(maxRam) ? banksForMaxRam(maxRam) : 4;
        }
    }
    return 4;
}

// Lines up the declarations of one block and moves them to the output. The first pass finds the
// widest position of " at", the second pads the others to it; with INDF at position 23 and PCLATH
// at 25, the INDF line gets two blanks. Lines with neither " at" nor "=" pass unchanged. The block
// is empty afterwards, so a second call in a row does nothing.
void IncTranslator::alignDeclarationColumns(QStringList &block, QStringList &out)
{
    // Positions are counted from 1, 0 meaning "not there".
    int column = 0;
    for (const QString &line : std::as_const(block)) {
        // Comment lines take no part, because texts such as "X at Y is declared above" also hold "
        // at" and would push the whole column out.
        if (line.contains(QLatin1String("-- ")))
            continue;
        const int at = int(line.indexOf(QLatin1String(" at"))) + 1;
        if (at > column) {
            column = at;
        } else {
            // A constant has no " at". Its "=" is placed two positions after the column, beneath
            // the "t" of "at", which is why 2 is subtracted here and added again when padding.
            const int eq = int(line.indexOf(QLatin1Char('='))) + 1;
            if (eq - 2 > column)
                column = eq - 2;
        }
    }
    for (QString line : std::as_const(block)) {
        if (!line.contains(QLatin1String("-- "))) {
            const int at = int(line.indexOf(QLatin1String(" at"))) + 1;
            if (at > 0) {
                if (column > at)
                    line.insert(at - 1, QString(column - at, QLatin1Char(' ')));
            } else {
                // A line without "=" gives 0 here, and the test for at least 3 below then leaves
                // it alone.
                const int eq = int(line.indexOf(QLatin1Char('='))) + 1;
                if (eq >= 3 && column + 2 > eq)
                    line.insert(eq - 1, QString(column + 2 - eq, QLatin1Char(' ')));
            }
        }
        out << line;
    }
    block.clear();
}

// Gatekeeper for names in the output: true means the name was free, is now taken, and the caller
// should write its declaration. On false the reason is already in the block and the caller must
// write nothing. Names are compared without regard to case.
bool IncTranslator::declare(const QString &name, const Declaration &what)
{
    const QString key = name.toCaseFolded();
    const auto it = m_declared.constFind(key);
    if (it == m_declared.cend()) {
        m_declared.insert(key, what);
        return true;
    }
    // The same owner and number mean that the header merely repeats itself, so a remark is enough.
    // Anything else would give one name two meanings; it is noted as not translated and shows up
    // in the final message. The first declaration stands in both cases.
    if (it->owner == what.owner && it->number == what.number)
        m_block << QStringLiteral("-- ") + name + QStringLiteral(" at ") + what.where
                       + QStringLiteral(" is declared above (at ") + it->where + QLatin1Char(')');
    else
        notTranslated(name + QStringLiteral(" at ") + what.where,
                      QStringLiteral("the name is declared above at ") + it->where);
    return false;
}

// Puts the comment where the declaration would have stood and also keeps the item for
// reportUntranslated(). It writes to the block, so the caller's section must still empty the block
// afterwards.
void IncTranslator::notTranslated(const QString &item, const QString &why)
{
    m_block << kNotTranslated + item + QStringLiteral(", ") + why;
    m_untranslated << item + QStringLiteral(" (") + why + QLatin1Char(')');
}

void IncTranslator::reportUntranslated()
{
    if (m_untranslated.isEmpty())
        return;
    // One message, however many: the comments in the output give them all.
    constexpr int kListed = 10;
    QString text = QString::number(m_untranslated.size())
        + QStringLiteral(" names could not be translated; the output says why in its \"")
        + kNotTranslated.trimmed() + QStringLiteral("\" comments:");
    // At most ten items are listed: with 13, ten are named and the text ends in "... and 3 more".
    for (qsizetype i = 0; i < std::min<qsizetype>(kListed, m_untranslated.size()); ++i)
        text += QStringLiteral("\r\n") + m_untranslated.at(i);
    if (m_untranslated.size() > kListed)
        text += QStringLiteral("\r\n... and ") + QString::number(m_untranslated.size() - kListed)
            + QStringLiteral(" more");
    message(text);
}

// Depends on m_pic18, which translate() must have set before anything asks for a limit, a bank
// size or a memory name.
qint64 IncTranslator::dataLimit() const
{
    return m_pic18 ? kMaxPic18DataAddress : kMaxDataAddress;
}

bool IncTranslator::isInDataMemory(qint64 address) const
{
    return address >= 0 && address <= dataLimit();
}

int IncTranslator::bankSize() const
{
    return m_pic18 ? kPic18BankSize : 128;
}

QString IncTranslator::dataMemoryName() const
{
    return m_pic18 ? QStringLiteral("a PIC18 (H'3FFF')") : QStringLiteral("a 14-bit PIC (H'FFF')");
}

// Address 0 is a real register, so the result alone cannot say that a name is unknown; callers
// must look at `found`.
int IncTranslator::registerAddress(const QString &name, bool &found) const
{
    const auto it = m_registerIndex.constFind(name.toCaseFolded());
    found = it != m_registerIndex.cend();
    return found ? it.value() : 0;
}

// Reads the whole header once before any declaration is written. Mirrors need __MAXRAM and
// __BADRAM, and pins need the PORT bit blocks, and in the header these stand after the registers
// they concern. It fills only lookup tables and writes no output.
void IncTranslator::scanHeader(const QStringList &incLines)
{
    m_headerRegisters.clear();
    // One flag for each address from 0 to the limit inclusive: 4096 on the 14-bit cores, 16384 on
    // a PIC18. The size follows from m_pic18, so the core must be known by now.
    m_badRam.assign(size_t(dataLimit() + 1), false);
    // -1 means that no usable top address was found; isMirrorOf() then applies only the limit of
    // the core.
    m_maxRam = -1;
    m_enhancedCore = false;
    m_headerPortPins.clear();
    // Matches one address or a range: H'07'-H'09' fills both captures, H'8F' alone leaves the
    // second one empty. Eight digits at most keep the numbers well within 64 bits.
    static const QRegularExpression hexRange(QStringLiteral("H'([0-9A-Fa-f]{1,8})'(?:\\s*-\\s*H'([0-9A-Fa-f]{1,8})')?"),
                                             QRegularExpression::CaseInsensitiveOption);
    bool inRegisters = false;
    bool inBits = false;
    QChar portLetter; // of the PORTx bits block being read, null in others
    for (const QString &raw : incLines) {
        const QString line = raw.trimmed();
        if (!inRegisters) {
            // Equates ahead of this heading are not registers. The headings are themselves
            // comments, so this test and the one for "bits" must come before comment lines are
            // skipped.
            if (containsCI(line, QStringLiteral("files")) && containsCI(line, QStringLiteral("register")))
                inRegisters = true;
        } else if (const qsizetype bits = line.indexOf(QLatin1String("bits"), 0, Qt::CaseInsensitive); bits >= 0) {
            inBits = true;
            QString reg = line.left(bits);
            // Takes the text between the last dash and the word "bits": ";----- PORTA Bits -----"
            // leaves "PORTA". Only a five-character PORT name gives a letter; other blocks set it
            // to null, and their names are then not taken for pins.
            reg = reg.mid(reg.lastIndexOf(QLatin1Char('-')) + 1).trimmed();
            portLetter = reg.size() == 5 && reg.startsWith(QLatin1String("PORT"), Qt::CaseInsensitive) ? reg.at(4).toUpper()
                                                                                                      : QChar();
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const QString upper = line.toUpper();
        if (upper.contains(QLatin1String("__MAXRAM"))) {
            const qint64 top = hexBetweenQuotes(line, upper.indexOf(QLatin1String("__MAXRAM")) + 8);
            if (isInDataMemory(top))
                m_maxRam = int(top);
            // __MAXRAM closes the register part, so that the configuration equates after it are
            // not recorded as registers.
            inRegisters = inBits = false;
            continue;
        }
        if (upper.contains(QLatin1String("__BADRAM"))) {
            auto it = hexRange.globalMatch(line, upper.indexOf(QLatin1String("__BADRAM")) + 8);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                const qint64 from = m.captured(1).toLongLong(nullptr, 16);
                const qint64 to = m.captured(2).isEmpty() ? from : m.captured(2).toLongLong(nullptr, 16);
                // Both ends are cut to the size of the table before walking, so a damaged range
                // can neither index outside m_badRam nor loop for billions of steps.
                for (qint64 a = std::max<qint64>(from, 0); a <= std::min(to, dataLimit()); ++a)
                    m_badRam[size_t(a)] = true;
            }
            continue;
        }
        if (!inRegisters)
            continue;
        const qsizetype equ = equPosition(line);
        if (equ < 0)
            continue;
        const QString name = line.left(equ).trimmed();
        const qint64 value = hexBetweenQuotes(line, equ + 3);
        if (!inBits) {
            if (isInDataMemory(value)) {
                // One address can carry several names, and isMirrorOf() needs all of them, so they
                // are gathered in a list, folded to one case.
                m_headerRegisters[int(value)] << name.toCaseFolded();
                // BSR at 0x08 marks the enhanced mid-range core. The PIC18 has a BSR too, but at
                // another address, so it does not set this flag.
                if (value == 0x08 && name.compare(QLatin1String("BSR"), Qt::CaseInsensitive) == 0)
                    m_enhancedCore = true;
            }
        } else if (!portLetter.isNull() && name.size() >= 3 && name.at(0).toUpper() == QLatin1Char('R')
                   && name.at(1).toUpper() == portLetter && value >= 0 && value < 8) {
            // Only digits may follow the port letter, which keeps other bit names of the block
            // out. RA4 at bit 4 adds 0x10 to the mask of port A; RA4 at bit 5 adds nothing.
            bool digits = true;
            for (qsizetype i = 2; i < name.size(); ++i)
                digits = digits && name.at(i).isDigit();
            // The pin the name says, at the bit the header gives it.
            if (digits && name.mid(2).toInt() == value)
                m_headerPortPins[portLetter] |= 1 << value;
        }
    }
}

bool IncTranslator::isMirrorOf(int mirror, int address) const
{
    // The limit tests come first because the last one indexes m_badRam with the mirror address. An
    // address above __MAXRAM or marked by __BADRAM does not exist on this chip.
    if (mirror < 0 || mirror > dataLimit() || (m_maxRam >= 0 && mirror > m_maxRam) || m_badRam[size_t(mirror)])
        return false;
    // Names at the mirror that are not names of the register itself (FSR0
    // and FSR0L are one register) make it another register.
    const QStringList there = m_headerRegisters.value(mirror);
    const QStringList own = m_headerRegisters.value(address);
    for (const QString &n : there)
        if (!own.contains(n))
            return false;
    return true;
}

// The bits of a port that have pins. `index` is the place in m_ports, the order in which the
// header declares the ports, and not the letter.
int IncTranslator::pinMaskOfPort(int index) const
{
    if (index < 0 || index >= m_ports.size())
        return 0xFF;
    // Pins the header names win. Without them it is an assumption: eight pins for the first four
    // ports, three (0x07) for later ones.
    if (const int named = m_headerPortPins.value(m_ports.at(index)); named != 0)
        return named;
    return index < 4 ? 0xFF : 0x07;
}

// Narrow means a fifth or later port with no pin in its upper half: mask 0x07 is narrow, 0x17 is
// not. The first four ports keep their full set of procedures even when they have few pins.
bool IncTranslator::isNarrowPort(int index) const
{
    return index >= 4 && (pinMaskOfPort(index) & 0xF0) == 0;
}

QString IncTranslator::coreRegister(int address, const QString &classicName, const QString &pic18Name) const
{
    // The classic core's names, as always; the enhanced core names its
    // registers there differently (INDF0, FSR0): the one declared. The
    // PIC18's stand elsewhere (0xFEF, or 0x3FEF on the newest parts) under
    // the same names on every part.
    if (m_pic18)
        return pic18Name;
    if (!m_enhancedCore)
        return classicName;
    // The first register declared at the address gives the name, so this works only after
    // includePass() has filled m_registers.
    for (const auto &r : m_registers)
        if (r.second == address)
            return r.first;
    return classicName;
}

QStringList IncTranslator::translate(const IncTranslationInput &in)
{
    // Clears what an earlier run left, so one translator can be used again. The results of the
    // header scan are reset in scanHeader() itself.
    m_out.clear();
    m_block.clear();
    m_registers.clear();
    m_registerIndex.clear();
    m_reportedBadAddress = false;
    m_missingRegisters.clear();
    m_declared.clear();
    m_untranslated.clear();
    m_config.clear();
    m_ports.clear();
    m_bankCount = 0;
    m_completed = false;
    m_incBaseName = QFileInfo(in.incPath).completeBaseName();
    // Must be known before writeHeader(), because the scan it starts sizes its table and checks
    // addresses by the limits of the core.
    m_pic18 = namesPic18Core(in.incLines);

    writeHeader(in);
    includePass(in);
    // The bits of the last register are still waiting in the block here. Emptying it now keeps
    // their columns apart from the bank procedures that follow.
    alignDeclarationColumns(m_block, m_out);
    writeBankSelection();
    writePortDirections();
    writePortValues();
    writeFuses();
    // Stays false when there is no usable linker script. The output is still returned, but it ends
    // before the code, data and target lines.
    m_completed = writeLinkerPart(in);
    // Comes last because writeBankSelection() can still add to the list after the include pass.
    reportUntranslated();
    return m_out;
}

void IncTranslator::writeHeader(const IncTranslationInput &in)
{
    const QString incName = QFileInfo(in.incPath).fileName();
    m_out << kLongHyphens
          << QStringLiteral("-- <title This file is automatic generated from ") + incName
          << QStringLiteral("-- <License")
          << QStringLiteral("-- freeware, under the terms of the BSD-license")
          << kLongHyphens
          << QStringLiteral("-- <Description")
          << kLongHyphens
          << QStringLiteral("-- This file is automatic generated by:")
          << QStringLiteral("-- program / version = ") + in.caption
          << QStringLiteral("-- from = ") + incName
          << QStringLiteral("-- date = ") + dateTimeToStr(in.dateTime)
          << QStringLiteral("--")
          << QStringLiteral("-- For some devices, too many IO-pins are generated,")
          << QStringLiteral("-- (because this information is not available from the inc-file)")
          << QStringLiteral("--")
          << QStringLiteral("-- RAM and Configuration bits are ignored at this moment,")
          << QStringLiteral("--   (RAM is used to determine the number of ram banks)")
          << QStringLiteral("-- (but they can simply be added if meaningfull).")
          << kLongHyphens
          << QStringLiteral("--");

    // The revision block of older include files, up to the second "====" line.
    bool copying = false;
    // Counts only rules from the revision line on, since earlier lines are skipped before the
    // test. The copied lines go out unchanged, as ";" opens a comment in JAL as well. Without the
    // word "revision" nothing is copied.
    int rules = 0;
    for (const QString &line : in.incLines) {
        if (!copying && containsCI(line, QStringLiteral("revision")))
            copying = true;
        if (!copying)
            continue;
        if (!line.isEmpty())
            m_out << line;
        if (line.contains(QLatin1String("====")) && ++rules >= 2)
            break;
    }
    // Bank count for mirror addresses only. The number of bank procedures comes from m_bankCount,
    // which the include pass works out from the registers as well.
    m_ramBanks = ramBanksOf(in.incLines);
    scanHeader(in.incLines);

    m_out << QStringLiteral("--") << QStringLiteral("-- <code") << QString()
          << QStringLiteral("include compiler_constants") << QString();
}

// Walks the header as a small state machine: skip to the register heading, declare registers,
// attach bits to the register named by the last "bits" heading, and after __MAXRAM collect fuse
// settings. The states are left in that order and not entered again, which is why the
// configuration state is tested first.
void IncTranslator::includePass(const IncTranslationInput &in)
{
    bool inRegisters = false;
    bool inConfig = false;
    bool inBits = false;
    bool firstBits = true;
    QString bitsRegister;
    int banksSeen = 0;

    for (const QString &raw : in.incLines) {
        // The pane keeps the lines as the user sees them; trimming is only
        // for reading (a trimmed copy written back would change the file).
        const QString line = raw.trimmed();

        if (inConfig) {
            QString up = line.toUpper().trimmed();
            // The name is cut at the first blank further down, so a tab after it must become a
            // blank first. The trailing comment goes before "equ" is looked for, or that word in a
            // comment would count.
            up.replace(QLatin1Char('\t'), QLatin1Char(' '));
            const qsizetype semi = up.indexOf(QLatin1Char(';'));
            if (semi >= 0)
                up.truncate(semi);
            const qsizetype equ = equPosition(up);
            if (equ < 0)
                continue;
            const QString name = up.left(up.indexOf(QLatin1Char(' ')));
            // The addresses of the configuration, ID and device-ID words
            // are no fuse settings.
            if (name.isEmpty() || name.contains(QLatin1String("_CONFIG")) || name.startsWith(QLatin1String("_IDLOC"))
                || name.startsWith(QLatin1String("_DEVID")))
                continue;
            // H'3FFB' becomes 3FFB. H is no hexadecimal digit, so removing it cannot harm the
            // number.
            QString valueText = up.mid(equ + 3).trimmed();
            valueText.remove(QLatin1Char('H')).remove(QLatin1Char('\''));
            bool ok = false;
            // Stored is the complement, the bits this setting clears: 0x3FFB becomes 0x0004 on a
            // 14-bit core. writeFuses() can then build a group's mask by joining its entries. An
            // unreadable value becomes 0xFFFF, whose complement is 0, so it adds nothing to the
            // mask.
            int value = valueText.toInt(&ok, 16);
            if (!ok)
                value = 0xFFFF;
            // A PIC18 configures in bytes, the 14-bit cores in 14-bit words.
            value = ~value & (m_pic18 ? 0xFF : 0x3FFF);
            // Finds the place in the sorted list, so m_config is in order at each moment and needs
            // no sort later. An equal name, if present, stands exactly at this place.
            auto it = std::lower_bound(m_config.begin(), m_config.end(), name,
                                       [](const std::pair<QString, int> &e, const QString &n) {
                                           return configNameLess(e.first, n);
                                       });
            if (it != m_config.end() && it->first.compare(name, Qt::CaseInsensitive) == 0)
                continue; // a repeated name keeps its first value
            m_config.insert(it, {name, value});
            continue;
        }

        if (!inRegisters) {
            if (containsCI(line, QStringLiteral("files")) && containsCI(line, QStringLiteral("register")))
                inRegisters = true;
            continue;
        }

        const qsizetype bitsPos = line.indexOf(QLatin1String("bits"), 0, Qt::CaseInsensitive);
        if (bitsPos >= 0) {
            // The first "bits" heading ends the plain registers, so the ports met so far are known
            // here and their pins are declared once, ahead of the bit blocks. The registers are
            // emptied from the block first, so that the pins line up among themselves.
            if (firstBits) {
                firstBits = false;
                alignDeclarationColumns(m_block, m_out);
                for (int i = 0; i < m_ports.size(); ++i) {
                    const QString L = m_ports.mid(i, 1);
                    const QString l = L.toLower();
                    m_block << QString() << kShortHyphens << QStringLiteral("-- PORT") + L + QStringLiteral(" pins")
                            << kShortHyphens;
                    const int pins = pinMaskOfPort(i);
                    for (int k = 0; k < 8; ++k)
                        if (pins & (1 << k))
                            m_block << QStringLiteral("var volatile bit  pin_") + l + QString::number(k)
                                       + QStringLiteral(" at PORT") + L + QStringLiteral(" : ") + QString::number(k);
                }
                alignDeclarationColumns(m_block, m_out);
            }
            if (!m_block.isEmpty())
                alignDeclarationColumns(m_block, m_out);
            // The heading text is cut in the same way as in scanHeader(), so both passes see the
            // same register name.
            QString reg = line.left(bitsPos);
            reg = reg.mid(reg.lastIndexOf(QLatin1Char('-')) + 1).trimmed();
            // Some headings say OPTION while the register is declared as OPTION_REG; a bit must be
            // declared at the declared name.
            if (reg.compare(QLatin1String("OPTION"), Qt::CaseInsensitive) == 0)
                reg = QStringLiteral("OPTION_REG");
            bitsRegister = reg;
            inBits = true;
            m_block << QString() << kShortHyphens << QStringLiteral("-- ") + reg + QStringLiteral(" associated bits")
                    << kShortHyphens;
            continue;
        }

        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype equ = equPosition(line);
        // Among lines without "equ" only __MAXRAM matters. It gives the final bank count and
        // switches to the configuration part, and it switches even when its value is unusable.
        if (equ < 0) {
            const qsizetype p = line.indexOf(QLatin1String("__MAXRAM"), 0, Qt::CaseInsensitive);
            if (p >= 0) {
                const qint64 maxRam = hexBetweenQuotes(line, p + 8);
                if (isInDataMemory(maxRam)) {
                    // Registers already seen may lie above the stated top, so the larger count
                    // wins. A top of 0xFFF is 4095 / 256 + 1 = 16 banks on a PIC18 and 32 banks on
                    // a 14-bit core.
                    m_bankCount = std::max(banksSeen, m_pic18 ? int(maxRam / kPic18BankSize + 1) : banksForMaxRam(maxRam));
                } else {
                    m_bankCount = banksSeen;
                    message(QStringLiteral("__MAXRAM H'") + hexText(maxRam) + QStringLiteral("' is beyond the data memory of ")
                            + dataMemoryName() + QStringLiteral(",\r\nprobably an error in the INC file !!"));
                }
                banksSeen = m_bankCount;
                inConfig = true;
            }
            continue;
        }
        const QString name = line.left(equ).trimmed();
        const qint64 rawValue = hexBetweenQuotes(line, equ + 3);

        if (inBits) {
            // "RCSTA1 and 2 Bits" heads the bits of two registers; declared
            // at that text they would not compile, and either register
            // alone would be a guess.
            if (bitsRegister.isEmpty() || !std::all_of(bitsRegister.cbegin(), bitsRegister.cend(), isWordChar)) {
                notTranslated(name + QStringLiteral(" at ") + bitsRegister + QStringLiteral(" : ")
                                  + QString::number(rawValue),
                              QLatin1Char('"') + bitsRegister + QStringLiteral("\" is not the name of one register"));
                continue;
            }
            bool found = false;
            const int address = registerAddress(bitsRegister, found);
            // One message for each unknown register, however many bits it has. Its bits are still
            // declared below, at the name the heading gives.
            if (!found && !m_missingRegisters.contains(bitsRegister, Qt::CaseInsensitive)) {
                m_missingRegisters << bitsRegister;
                message(QStringLiteral("Register ") + bitsRegister.toUpper()
                        + QStringLiteral(" not found,\r\nprobably an error in the INC file !!"));
            }
            const qint64 value = rawValue;
            const int bank = found ? address / bankSize() : 0;
            // Aliased registers (PWM1CON and PWM1CON0 on a 10F322) repeat
            // their bits; the names are declared once, at the first block.
            Declaration bit;
            bit.where = bitsRegister + QStringLiteral(" : ") + QString::number(value);
            // The address serves as owner, so two names of one register count as the same and a
            // repeated bit is only remarked on. An unknown register can be told apart by its name
            // alone.
            bit.owner = found ? QString::number(address) : bitsRegister.toCaseFolded();
            // The number comes from the header unchecked, so it is capped before it is narrowed to
            // int.
            bit.number = int(std::min<qint64>(value, std::numeric_limits<int>::max()));
            if (!declare(name, bit))
                continue;
            m_block << QStringLiteral("var volatile bit  ") + name + QStringLiteral(" at ") + bitsRegister
                           + QStringLiteral(" : ") + QString::number(value);
            // Constants with the bit number are written only for registers in bank 0 and for
            // STATUS. The test by name matters on the PIC18, where STATUS lies far above the first
            // bank. An unknown register counts as bank 0.
            if (bank == 0 || bitsRegister.compare(QLatin1String("STATUS"), Qt::CaseInsensitive) == 0) {
                const QString constant = QLatin1Char('_') + name;
                // The constant goes through the same table of names, under an owner of its own,
                // because the name with the added underscore may be taken already.
                if (declare(constant, {QStringLiteral("constant ") + QString::number(value), QStringLiteral("const"),
                                       bit.number}))
                    m_block << QStringLiteral("const byte  ") + constant + QStringLiteral(" = ") + QString::number(value);
            }
            continue;
        }

        if (!isInDataMemory(rawValue)) {
            // Declaring it would run the bank count (and the bank procedures)
            // far past what any part of the core has.
            if (!m_reportedBadAddress) {
                // Only the first such register gives a message. The others still get a comment in
                // the output and a place in the final list.
                m_reportedBadAddress = true;
                message(QStringLiteral("Register ") + name.toUpper() + QStringLiteral(" at H'") + hexText(rawValue)
                        + QStringLiteral("' is beyond the data memory of ") + dataMemoryName()
                        + QStringLiteral(",\r\nprobably an error in the INC file !!"));
            }
            notTranslated(name + QStringLiteral(" at H'") + hexText(rawValue) + QLatin1Char('\''),
                          QStringLiteral("beyond the data memory of ") + dataMemoryName());
            continue;
        }
        const int a = int(rawValue);
        const int bank = a / bankSize();
        // A heading appears when an address enters a bank above those seen so far. After bank 0
        // alone, 0x18C is 396 / 128 = 3, so the count jumps to 4 and the heading says BANK=3.
        // Later registers in a lower bank get no new heading.
        if (a >= bankSize() * banksSeen) {
            banksSeen = a / bankSize() + 1;
            m_block << QString() << kShortHyphens
                    << QStringLiteral("-- Special Function Registers in BANK=") + QString::number(bank)
                           + QStringLiteral(" of ") + m_incBaseName
                    << kShortHyphens;
        }
        m_bankCount = std::max(m_bankCount, banksSeen);
        // Must come before the register is entered in the tables, so that a repeated name keeps
        // the address it was first declared at.
        if (!declare(name, {QStringLiteral("0x") + incHexByte(a), QStringLiteral("byte"), a}))
            continue;
        // The list keeps the order of the header, which coreRegister() uses to pick the first name
        // at an address; the index answers lookups by name for the bit blocks.
        m_registers.emplace_back(name, a);
        m_registerIndex.insert(name.toCaseFolded(), a);

        const QString head = QStringLiteral("var volatile byte ") + name + QStringLiteral(" at ");
        const auto isOneOf = [&](std::initializer_list<const char *> names) {
            for (const char *n : names)
                if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        // Second addresses only where the chip has them: the enhanced core
        // repeats its core registers (0x00 to 0x0B) in every bank and
        // nothing else; the classic core its core registers in the first
        // four banks and TMR0, PORTB, OPTION_REG and TRISB two banks up.
        // An address the header gives another register, or marks
        // unimplemented, is no mirror.
        std::vector<int> mirrors;
        // Set for registers that can have mirrors. The braces are written even when no second
        // address survives the checks, as in "{0x06}".
        bool braces = false;
        if (m_pic18) {
            // The PIC18 reaches its special registers through the access
            // bank from every bank: one address each.
        } else if (m_enhancedCore) {
            // Register 0x03 on a part with 32 banks gets the candidates 0x83, 0x103 and so on up
            // to 3 + 128 * 31 = 0xF83.
            if (a <= 0x0B) {
                braces = true;
                for (int b = 1; b < m_ramBanks; ++b)
                    mirrors.push_back(a + 128 * b);
            }
        } else if (bank == 0 && isMirroredEverywhere(name)) {
            // STATUS at 0x03 gets 0x83, 0x103 and 0x183 with four banks, and only 0x83 with two.
            braces = true;
            for (int b = 1; b < std::min(m_ramBanks, 4); ++b)
                mirrors.push_back(a + 128 * b);
        } else if ((bank == 0 && isOneOf({"TMR0", "PORTB"})) || (bank == 1 && isOneOf({"OPTION_REG", "TRISB"}))) {
            // Two banks up is 256 addresses: TMR0 at 0x01 repeats at 0x101 and TRISB at 0x86 at
            // 0x186. With two banks or fewer there is nothing there.
            braces = true;
            if (m_ramBanks > 2)
                mirrors.push_back(a + 256);
        }
        if (braces) {
            // The addresses so far are candidates by rule of the core; isMirrorOf() now drops
            // those this chip's header contradicts.
            QString d = head + QStringLiteral("{0x") + incHexByte(a);
            for (int m : mirrors)
                if (isMirrorOf(m, a))
                    d += QStringLiteral(",0x") + incHexByte(m);
            m_block << d + QStringLiteral("}");
        } else {
            m_block << head + QStringLiteral("0x") + incHexByte(a);
        }
        // One letter once: a second register of the same letter would
        // declare the same pins again.
        if (name.startsWith(QLatin1String("port"), Qt::CaseInsensitive) && name.size() >= 5
            && !m_ports.contains(name.at(4).toUpper()))
            m_ports += name.at(4).toUpper();
    }
    // For a header without __MAXRAM, the highest bank that holds a register sets the number of
    // bank procedures.
    m_bankCount = std::max(m_bankCount, banksSeen);
}

void IncTranslator::writeBankSelection()
{
    m_block << QString() << kShortHyphens << QStringLiteral("-- register bank selection") << kShortHyphens;
    if (m_enhancedCore || m_pic18) {
        // The enhanced and PIC18 cores have no RP0 and RP1: they select any
        // of their banks by writing the bank number to BSR (movlb).
        const int banks = std::min(m_bankCount, m_pic18 ? int((dataLimit() + 1) / kPic18BankSize) : kEnhancedBanks);
        // The count is capped at what the core can have: 32 banks on the enhanced core, 0x4000 /
        // 256 = 64 on the PIC18.
        for (int b = 0; b < banks; ++b)
            m_block << QString() << QStringLiteral("procedure bank_") + QString::number(b) + QStringLiteral(" is")
                    << QStringLiteral("  asm movlb ") + QString::number(b) << QStringLiteral("end procedure");
        alignDeclarationColumns(m_block, m_out);
        return;
    }
    // RP0 and RP1 reach four banks; a procedure for a higher bank would
    // quietly select one of the first four.
    const int reachable = std::min(m_bankCount, 4);
    // Bit 0 of the bank number drives RP0 and bit 1 drives RP1: bank 2 clears RP0 and sets RP1.
    // With a single bank RP1 is left out.
    for (int b = 0; b < reachable; ++b) {
        m_block << QString() << QStringLiteral("procedure bank_") + QString::number(b) + QStringLiteral(" is")
                << ((b & 1) ? QStringLiteral("  asm bsf RP0") : QStringLiteral("  asm bcf RP0"));
        if (m_bankCount > 1)
            m_block << ((b & 2) ? QStringLiteral("  asm bsf RP1") : QStringLiteral("  asm bcf RP1"));
        m_block << QStringLiteral("end procedure");
    }
    // With eight banks counted, bank_0 to bank_3 are written and the remark reads "bank_4 to
    // bank_7".
    if (m_bankCount > reachable) {
        m_block << QString();
        notTranslated(QStringLiteral("bank_") + QString::number(reachable) + QStringLiteral(" to bank_")
                          + QString::number(m_bankCount - 1),
                      QStringLiteral("RP0 and RP1 select banks 0 to 3 only"));
    }
    // The writers that follow append straight to m_out, so the block must be empty by now or its
    // lines would end up behind theirs.
    alignDeclarationColumns(m_block, m_out);
}

void IncTranslator::writePortDirections()
{
    m_out << QString() << kShortHyphens << QStringLiteral("-- Port and pin directions") << kShortHyphens << QString()
          << QStringLiteral("const bit input           = on")
          << QStringLiteral("const bit output          = off")
          << QStringLiteral("const byte all_input      = 0b_1111_1111")
          << QStringLiteral("const byte all_output     = 0b_0000_0000") << QString();
    for (int i = 0; i < m_ports.size(); ++i) {
        const QString L = m_ports.mid(i, 1);
        const QString tris = QStringLiteral("TRIS") + L;
        const int pins = pinMaskOfPort(i);
        // A wide port gets its direction as a variable laid over the TRIS register. A narrow one
        // gets a put and get pair of the same name instead, which masks to the lower four bits.
        if (!isNarrowPort(i)) {
            m_out << QStringLiteral("var volatile byte port_") + L + QStringLiteral("_direction at ") + tris;
            for (int k = 0; k < 8; ++k)
                if (pins & (1 << k))
                    m_out << QStringLiteral("var volatile bit  pin_") + L + QString::number(k)
                                 + QStringLiteral("_direction at ") + tris + QStringLiteral(" : ") + QString::number(k);
            // The upper half is replaced and the lower kept: TRIS 0x3C with x = 0x0A gives 0x0C |
            // 0xA0 = 0xAC, and the get then returns 0x0A.
            m_out << QString()
                  << QStringLiteral("procedure port_") + L + QStringLiteral("_high_direction'put( byte in x ) is")
                  << QStringLiteral("   ") + tris + QStringLiteral(" = ( ") + tris
                         + QStringLiteral(" & 0x0F ) | (( x & 0x0F ) << 4)")
                  << QStringLiteral("end procedure")
                  << QStringLiteral("function port_") + L + QStringLiteral("_high_direction'get return byte is")
                  << QStringLiteral("   return ") + tris + QStringLiteral(" >> 4")
                  << QStringLiteral("end function");
        } else {
            // A port of four pins or fewer: its own direction procedures
            // (each port its own, so that no name is defined twice).
            const QString l = L.toLower();
            m_out << QStringLiteral("procedure port_") + l + QStringLiteral("_direction'put( byte in x ) is")
                  << QStringLiteral("  ") + tris + QStringLiteral(" = x & 0x0F")
                  << QStringLiteral("end procedure")
                  << QStringLiteral("function port_") + l + QStringLiteral("_direction'get return byte is")
                  << QStringLiteral("   return ") + tris + QStringLiteral(" & 0x0F")
                  << QStringLiteral("end function");
            for (int k = 0; k < 8; ++k)
                if (pins & (1 << k))
                    m_out << QStringLiteral("var volatile bit  pin_") + L + QString::number(k)
                                 + QStringLiteral("_direction at ") + tris + QStringLiteral(" : ") + QString::number(k);
        }
        // Written for wide and narrow ports alike. TRIS 0x3C with x = 0x0A gives 0x30 | 0x0A =
        // 0x3A.
        m_out << QString()
              << QStringLiteral("procedure port_") + L + QStringLiteral("_low_direction'put( byte in x ) is")
              << QStringLiteral("   ") + tris + QStringLiteral(" = ( ") + tris + QStringLiteral(" & 0xF0 ) | ( x & 0x0F )")
              << QStringLiteral("end procedure")
              << QStringLiteral("function port_") + L + QStringLiteral("_low_direction'get return byte is")
              << QStringLiteral("   return ") + tris + QStringLiteral(" & 0x0F")
              << QStringLiteral("end function") << QString();
    }
}

// Output goes through a shadow byte for each port: a write changes the shadow and then copies all
// of it to the port. Changing one bit on the port itself would read the pin levels back and could
// alter other outputs. Shadows and flush procedures are written first because the later procedures
// refer to them.
void IncTranslator::writePortValues()
{
    m_out << QString() << QStringLiteral("-- port and pin value");
    for (const QChar c : std::as_const(m_ports))
        m_out << QStringLiteral("var byte _port_") + c + QStringLiteral("_shadow");
    for (const QChar c : std::as_const(m_ports)) {
        const QString L(c);
        m_out << QString() << QStringLiteral("procedure _port_") + L + QStringLiteral("_flush is")
              << QStringLiteral("  port") + L + QStringLiteral(" = _port_") + L + QStringLiteral("_shadow")
              << QStringLiteral("end procedure");
    }
    for (int i = 0; i < m_ports.size(); ++i) {
        const QString L = m_ports.mid(i, 1);
        const QString shadow = QStringLiteral("_port_") + L + QStringLiteral("_shadow");
        m_out << QString();
        const int pins = pinMaskOfPort(i);
        for (int k = 0; k < 8; ++k) {
            if (!(pins & (1 << k)))
                continue;
            // MyBit is laid over bit k of the shadow, so assigning it changes that bit alone
            // before the whole byte goes to the port.
            m_out << QString()
                  << QStringLiteral("procedure pin_") + L + QString::number(k) + QStringLiteral("'put( bit in x ) is")
                  << QStringLiteral("pragma inline")
                  << QStringLiteral("var bit MyBit at ") + shadow + QStringLiteral(" : ") + QString::number(k)
                  << QStringLiteral("  MyBit = x")
                  << QStringLiteral("  port") + L + QStringLiteral(" = ") + shadow
                  << QStringLiteral("end procedure");
        }
        // In the wide form the parameter itself lies at the shadow, so passing the value already
        // stores it and only the flush remains. The narrow form must merge instead, to keep the
        // upper four bits of the shadow.
        if (!isNarrowPort(i)) {
            m_out << QStringLiteral("procedure port") + L + QStringLiteral("'put( byte in x at ") + shadow + QStringLiteral(") is")
                  << QStringLiteral("   _port_") + L + QStringLiteral("_flush")
                  << QStringLiteral("end procedure");
        } else {
            m_out << QStringLiteral("procedure port") + L + QStringLiteral("'put( byte in x ) is")
                  << QStringLiteral("  ") + shadow + QStringLiteral(" = ( ") + shadow + QStringLiteral("  & 0xF0 ) | ( x & 0x0F )")
                  << QStringLiteral("  _port_") + L + QStringLiteral("_flush")
                  << QStringLiteral("end procedure");
        }
    }
    for (int i = 0; i < m_ports.size(); ++i) {
        const QString L = m_ports.mid(i, 1);
        const QString shadow = QStringLiteral("_port_") + L + QStringLiteral("_shadow");
        // A half port: its variable, a put that merges x into the shadow and
        // flushes it, and a get from the port.
        const auto half = [&](const QString &suffix, const QString &merge, const QString &get) {
            const QString name = QStringLiteral("port_") + L + suffix;
            m_out << QString()
                  << QStringLiteral("var byte ") + name
                  << QStringLiteral("procedure ") + name + QStringLiteral("'put( byte in x ) is")
                  << QStringLiteral("   ") + shadow + QStringLiteral(" = ( ") + shadow + merge
                  << QStringLiteral("   _port_") + L + QStringLiteral("_flush")
                  << QStringLiteral("end procedure")
                  << QStringLiteral("function ") + name + QStringLiteral("'get return byte is")
                  << QStringLiteral("   return port") + L + get
                  << QStringLiteral("end function");
        };
        half(QStringLiteral("_low"), QStringLiteral("  & 0xF0 ) | ( x & 0x0F )"), QStringLiteral(" & 0x0F"));
        // With shadow 0x3C and x = 0x0A, the low half gives 0x3A and the high half 0xAC. A narrow
        // port has no pins in its upper half and so gets no high half.
        if (!isNarrowPort(i))
            half(QStringLiteral("_high"), QStringLiteral(" & 0x0F ) | ( x << 4 )"), QStringLiteral(" >> 4"));
    }
}

// Takes entries out of m_config as it writes them, so the list is empty at the end and this can
// run only once for each include pass.
void IncTranslator::writeFuses()
{
    m_out << kShortHyphens << QStringLiteral("-- Fuses") << kShortHyphens << QString();

    // Oscillator choices first: they are named after the mode, not a group.
    const auto isOscillator = [](const QString &n) {
        return n.contains(QLatin1String("_OSC")) || n.startsWith(QLatin1String("_EXTCLK"))
            || n.startsWith(QLatin1String("_INTRC")) || n.startsWith(QLatin1String("_EXTRC"));
    };
    // The mask joins the bits that the oscillator settings clear, and each setting is then the
    // mask with its own cleared bits removed. With HS = 0x3FFE, XT = 0x3FFD and RC = 0x3FFF the
    // stored values are 1, 2 and 0, the mask is 3, and the entries come out as HS 2, XT 1 and RC
    // 3.
    int mask = 0;
    for (const auto &e : m_config)
        if (isOscillator(e.first))
            mask |= e.second;
    QStringList lines;
    // Goes from the end backwards so that erasing an entry does not move those still to be
    // visited. The output is therefore in descending order of names.
    for (int i = int(m_config.size()) - 1; i >= 0; --i) {
        const auto &e = m_config[size_t(i)];
        if (!isOscillator(e.first))
            continue;
        // "_HS_OSC" loses its leading underscore and then "_OSC", which leaves "HS".
        QString n = e.first.mid(1);
        n.remove(QLatin1String("_OSC"));
        lines << QStringLiteral(" ") + n + QStringLiteral(" = 0x") + hex4(mask ^ e.second);
        m_config.erase(m_config.begin() + i);
    }
    // Written even when no oscillator setting was found, then with mask 0 and nothing between the
    // braces.
    m_out << QStringLiteral("pragma fuse_def OSC  0x") + hex4(mask) + QStringLiteral("  {") << lines
          << QStringLiteral("}") << QString();

    // Names without a group are told in one message, in their order.
    QStringList ungrouped;
    // Each round takes the last name, derives its group and removes at least that entry, so the
    // loop comes to an end.
    while (!m_config.empty()) {
        const QString last = m_config.back().first;
        const qsizetype u1 = last.indexOf(QLatin1Char('_'));
        // The group runs up to the second underscore: "_WDT_ON" belongs to "_WDT". A name without
        // a second one has no group and is set aside for the message.
        const qsizetype u2 = u1 < 0 ? -1 : last.indexOf(QLatin1Char('_'), u1 + 1);
        if (u2 < 0) {
            m_config.pop_back();
            // Names come off the end of the sorted list, so putting each in front restores the
            // ascending order.
            ungrouped.prepend(last);
            continue;
        }
        const QString group = last.left(u2);
        // The group's own entries only: "_CP" must not take in "_CPD_ON",
        // nor "_WDT" the "_WDTE_" names.
        const QString prefix = group + QLatin1Char('_');
        // The same reckoning as for the oscillator: _WDT_ON = 0x3FFF and _WDT_OFF = 0x3FFB are
        // stored as 0 and 4, the mask is 4, and the entries become ON = 0x0004 and OFF = 0x0000.
        int groupMask = 0;
        for (const auto &e : m_config)
            if (e.first.startsWith(prefix, Qt::CaseInsensitive))
                groupMask |= e.second;
        QStringList entries;
        for (int i = int(m_config.size()) - 1; i >= 0; --i) {
            const auto &e = m_config[size_t(i)];
            if (!e.first.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            QString option = e.first.mid(prefix.size());
            // A JAL name cannot begin with a digit, so an option such as "19" is written as "_19".
            if (!option.isEmpty() && option.at(0).isDigit())
                option.prepend(QLatin1Char('_'));
            entries << QStringLiteral(" ") + option + QStringLiteral(" = 0x") + hex4(groupMask ^ e.second);
            m_config.erase(m_config.begin() + i);
        }
        QString groupName = group;
        groupName.remove(QLatin1Char('_'));
        const auto writeEntry = [&](const QString &fuseName) {
            m_out << QStringLiteral("pragma fuse_def  ") + fuseName + QStringLiteral("  0x") + hex4(groupMask)
                         + QStringLiteral("  {")
                  << entries << QStringLiteral("}");
        };
        writeEntry(groupName);
        static const QList<std::pair<QString, QString>> aliases = {
            {QStringLiteral("BODEN"), QStringLiteral("BOR")},
            {QStringLiteral("PWRTE"), QStringLiteral("PowerUp")},
            {QStringLiteral("WDT"), QStringLiteral("WatchDog")},
            {QStringLiteral("CP"), QStringLiteral("Protection")},
        };
        // These groups are written a second time under another name with the same mask and
        // entries. The comparison is exact, so "WDTE" gets no "WatchDog".
        for (const auto &a : aliases) {
            if (groupName == a.first) {
                m_out << QString();
                writeEntry(a.second);
            }
        }
        m_out << QString();
    }
    if (!ungrouped.isEmpty())
        message(QStringLiteral("Error in INC-file, section Fuses,\r\nNo underscores in the middle of:")
                + ungrouped.join(QStringLiteral(", ")));
}

bool IncTranslator::writeLinkerPart(const IncTranslationInput &in)
{
    m_out << kShortHyphens << QStringLiteral("-- LKR file") << kShortHyphens << QString()
          << QStringLiteral("-- Interpretating LKR-file");
    // A single line counts as no script, since splitting an empty text still yields one empty
    // line. Returning here also leaves out the core register names and the target lines.
    if (in.lkrLines.size() <= 1) {
        m_out << QStringLiteral("-- LKR FILE NOT FOUND !!!!");
        return false;
    }

    // Starts at -1 so that a script without program pages gives a code size of 0.
    int largestPageEnd = -1;
    std::vector<std::pair<int, int>> dataRanges;
    bool haveShared = false;
    int sharedStart = 0;
    int sharedEnd = 0;
    int sharedBanks = 0;
    bool reportedBadLine = false;
    const qint64 codeLimit = m_pic18 ? kMaxPic18CodeAddress : kMaxCodeAddress;
    // A PIC18 script holds the lines of its debug, extended-mode and C
    // run-time builds in #IFDEF branches: the plain build is the one whose
    // symbols are not defined.
    std::vector<bool> branchTaken;
    for (const QString &raw : in.lkrLines) {
        const QString line = raw.trimmed().toUpper();
        if (m_pic18 && line.startsWith(QLatin1Char('#'))) {
            // An #IFDEF branch starts as not taken, #ELSE flips the innermost one and #FI drops
            // it. An #ELSE or #FI with no open branch is ignored, as are other directives.
            if (line.startsWith(QLatin1String("#IFDEF")))
                branchTaken.push_back(false);
            else if (line.startsWith(QLatin1String("#IFNDEF")))
                branchTaken.push_back(true);
            else if (line.startsWith(QLatin1String("#ELSE")) && !branchTaken.empty())
                branchTaken.back() = !branchTaken.back();
            else if (line.startsWith(QLatin1String("#FI")) && !branchTaken.empty())
                branchTaken.pop_back();
            continue;
        }
        // A line counts only when all the branches around it are taken, so an #IFNDEF inside a
        // skipped #IFDEF stays skipped.
        if (std::find(branchTaken.cbegin(), branchTaken.cend(), false) != branchTaken.cend())
            continue;
        const bool isCode = line.startsWith(QLatin1String("CODEPAGE"));
        const bool isAccess = m_pic18 && line.startsWith(QLatin1String("ACCESSBANK"));
        const bool isData = line.startsWith(QLatin1String("DATABANK")) || line.startsWith(QLatin1String("SHAREBANK")) || isAccess;
        if (!isCode && !isData)
            continue;
        // Cut to just outside the permitted range before narrowing to int: a huge or negative
        // number then still fails the check below instead of turning into a valid address.
        const int start = int(std::clamp<qint64>(lkrNumber(line, QLatin1String("START")), -1, codeLimit + 1));
        const int end = int(std::clamp<qint64>(lkrNumber(line, QLatin1String("END")), -1, codeLimit + 1));
        // Every range is checked against the device's address space before
        // its size is computed or walked.
        const int limit = int(isCode ? codeLimit : dataLimit());
        // The PIC18 scripts name their configuration bytes "config".
        const bool configRange = isCode
            && (line.contains(QLatin1String(".CONFIG"))
                || (m_pic18 && lkrValue(line, QLatin1String("NAME")) == QLatin1String("CONFIG")));
        // Shared RAM is written one line an address, and it lies within one
        // bank on every core.
        const bool sharedRange = (line.startsWith(QLatin1String("SHAREBANK")) || isAccess)
            && !lkrValue(line, QLatin1String("NAME")).contains(QLatin1String("SFR"));
        // Both ends are inclusive, so a difference of 16 already means 17 configuration words.
        // Only the first refused line gives a message; later ones are dropped without one.
        if (start < 0 || end < 0 || start > limit || end > limit
            || (configRange && end - start >= kMaxConfigWords)
            || (sharedRange && end - start >= bankSize())) {
            if (!reportedBadLine) {
                reportedBadLine = true;
                message(QStringLiteral("Address range out of bounds, line ignored:\r\n") + raw.trimmed()
                        + QStringLiteral("\r\nProbably some error in the LKR-file"));
            }
            continue;
        }
        if (isCode) {
            const QString rest = line.mid(8);
            // Looks at the value behind the first "=" of the line, so a program page is recognised
            // only when its name comes first, as in "CODEPAGE NAME=page0 START=0x0 END=0x7FF".
            const QString afterEq = rest.mid(rest.indexOf(QLatin1Char('=')) + 1).trimmed();
            if (afterEq.startsWith(QLatin1String("PAGE")))
                largestPageEnd = std::max(largestPageEnd, end);
            // The start is given in hexadecimal and the size in decimal: 0x2100 to 0x213F is
            // written as "0x2100, 64".
            if (line.contains(QLatin1String("EEDATA")))
                m_out << QStringLiteral("pragma eeprom  0x") + hex4(start) + QStringLiteral(", ")
                             + QString::number(end - start + 1);
            if (configRange) {
                // One configuration word becomes a plain constant, several become an array with
                // its count: 0x8007 to 0x8008 gives a count of 2 and both addresses.
                if (start == end) {
                    m_out << QStringLiteral("const word _fuse_base     = 0x") + hex4(start);
                } else {
                    m_out << QStringLiteral("const word _fuses_ct             = ") + QString::number(end - start + 1);
                    QStringList addresses;
                    for (int a = start; a <= end; ++a)
                        addresses << QStringLiteral("0x") + hex4(a);
                    m_out << QStringLiteral("const word _fuse_base[_fuses_ct] = { ") + addresses.join(QLatin1Char(','))
                                 + QStringLiteral(" }");
                }
            }
        } else if (line.startsWith(QLatin1String("DATABANK"))) {
            // Banks named after the special function registers are not free RAM and must not be
            // offered as data space.
            if (!lkrValue(line, QLatin1String("NAME")).contains(QLatin1String("SFR")))
                dataRanges.emplace_back(start, end);
        } else if (sharedRange) {
            // The first shared line gives the addresses. Further ones stand for the same RAM seen
            // in other banks, so they are only counted.
            if (!haveShared) {
                haveShared = true;
                sharedStart = start;
                sharedEnd = end;
            }
            ++sharedBanks;
        }
    }

    // The highest page end plus one is the size: a last page ending at 0xFFF gives 4096.
    m_out << QStringLiteral("pragma code ") + QString::number(largestPageEnd + 1);
    QStringList ranges;
    for (const auto &r : dataRanges)
        ranges << QStringLiteral("0x") + hex4(r.first) + QStringLiteral("-0x") + hex4(r.second);
    if (haveShared)
        ranges << QStringLiteral("0x") + hex4(sharedStart) + QStringLiteral("-0x") + hex4(sharedEnd);
    m_out << QStringLiteral("pragma data ") + ranges.join(QStringLiteral(", ")) << QString();

    // The classic core reaches four banks, so four copies at most; the
    // enhanced core has its common RAM in each of its 32 banks.
    const int coreBanks = m_pic18 ? kPic18SharedBanks : m_enhancedCore ? kEnhancedBanks : kClassicBanks;
    // The count sets how many addresses each shared location gets, so one too high would name
    // addresses in banks the core does not have.
    if (sharedBanks > coreBanks) {
        message(QStringLiteral("More than ") + QString::number(coreBanks)
                + QStringLiteral(" shared banks\r\nProbably some error in the LKR-file"));
        sharedBanks = coreBanks;
    }
    if (haveShared) {
        // Locations are numbered down to 0 at the highest address. With 0x70 to 0x7F in four
        // banks, the first line is _shared_location_F at 0x70, 0xF0, 0x170 and 0x1F0, and the last
        // is _shared_location_0 at 0x7F and its copies.
        for (int s = sharedStart; s <= sharedEnd; ++s) {
            QStringList at;
            for (int b = 0; b < sharedBanks; ++b)
                at << QStringLiteral("0x") + incHexByte(b * 128 + s);
            QString decl = QStringLiteral("var volatile byte  _shared_location_")
                + QString::number(sharedEnd - s, 16).toUpper() + QStringLiteral(" at { ")
                + at.join(QLatin1Char(',')) + QStringLiteral(" }");
            // Only locations 1 and 0 are declared, for the two compiler registers below; the
            // others go out as comments, so their RAM is not claimed here.
            if (sharedEnd - s > 1)
                decl.prepend(QLatin1Char(';'));
            m_out << decl;
        }
    }
    // The compiler's own names are tied to declared registers. coreRegister() is needed because
    // the names at these addresses differ between the cores, INDF on the classic one and INDF0 on
    // the PIC18, for example.
    m_out << QString() << QStringLiteral("-- some registers needed by the compiler")
          << QStringLiteral("var volatile byte _pic_isr_w  is _shared_location_0")
          << QStringLiteral("var volatile byte _pic_accum  is _shared_location_1") << QString()
          << QStringLiteral("var volatile byte _ind    is ") + coreRegister(0x00, QStringLiteral("INDF"), QStringLiteral("INDF0"))
          << QStringLiteral("var volatile byte _pcl    is ") + coreRegister(0x02, QStringLiteral("PCL"), QStringLiteral("PCL"))
          << QStringLiteral("var volatile byte _status is ") + coreRegister(0x03, QStringLiteral("STATUS"), QStringLiteral("STATUS"))
          << QStringLiteral("var volatile byte _fsr    is ") + coreRegister(0x04, QStringLiteral("FSR"), QStringLiteral("FSR0L"))
          << QStringLiteral("var volatile byte _pclath is ") + coreRegister(0x0A, QStringLiteral("PCLATH"), QStringLiteral("PCLATH"))
          << QString()
          // The enhanced core: its own instruction set and a 16-level
          // stack; the PIC18 core: its own and a 31-level stack.
          << (m_pic18 ? QStringLiteral("const target_cpu = pic_16")
              : m_enhancedCore ? QStringLiteral("const target_cpu = pic_14h") : QStringLiteral("const target_cpu = pic_14"))
          << QString()
          << (m_pic18 ? QStringLiteral("pragma stack 31")
              : m_enhancedCore ? QStringLiteral("pragma stack 16") : QStringLiteral("pragma stack 8"))
          << QString()
          << QStringLiteral("pragma target chip ") + targetChipName(in.incPath);
    // Tells translate() that the linker part was written to its end; refused lines and excess
    // shared banks do not change this result.
    return true;
}

} // namespace zorvo
