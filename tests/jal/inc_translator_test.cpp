/*
 * Runs the INC translator over installed gputils headers and over small hand-made ones, and checks
 * the JAL text it generates. A helper feeds header and linker script lines to the translator and
 * returns its output, its messages and whether it completed. The tests then parse that output back
 * into names, addresses and bit numbers and compare them with what separate readers here extract
 * from the same header and script, or with what gpasm makes of the header. Tests on real devices
 * are skipped when the header or gpasm is absent; the hand-made inputs run without either and pin
 * down exact lines.
 */
#include "jal/inc_translator.h"
#include "platform/text_codec.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// Both directories end in a slash because file names are appended to them directly.
const QString kHeaderDir = QStringLiteral("/usr/share/gputils/header/");
const QString kLkrDir = QStringLiteral("/usr/share/gputils/lkr/");

// A file that cannot be read gives an empty list. For a linker script that is the same input as a
// missing script, so the translation then ends uncompleted instead of the helper failing.
QStringList readLines(const QString &path)
{
    QString text;
    if (!readTextFile(path, text))
        return {};
    return splitLines(text);
}

// The result of one translator run, kept after the translator itself is gone.
struct Translation {
    QStringList out;
    QStringList messages;
    bool completed = false;
};

Translation translateLines(const QString &incPath, const QStringList &inc, const QStringList &lkr)
{
    Translation t;
    // The callback writes into t by reference, so t has to be declared before the translator and
    // outlive it; messages arrive while translate() runs.
    IncTranslator tr([&t](const QString &m) { t.messages << m; });
    IncTranslationInput in;
    // The lines are passed in separately, so the path need not exist; tests use names such as
    // /x/p16f999.inc to set the chip name in the output.
    in.incPath = incPath;
    in.incLines = inc;
    in.lkrLines = lkr;
    t.out = tr.translate(in);
    t.completed = tr.completed();
    return t;
}

Translation translateDevice(const QString &device)
{
    // Takes the bare device name, for example "16f877a", and builds p16f877a.inc from it. The
    // script is found through linkerScriptPath(), so the search rule is exercised along with the
    // translation.
    const QString inc = kHeaderDir + "p" + device + ".inc";
    return translateLines(inc, readLines(inc), readLines(IncTranslator::linkerScriptPath(inc)));
}

bool haveGputils()
{
    // One well-known header stands for the whole header directory; gpasm is looked up separately
    // because the cross-check runs it.
    return QFileInfo::exists(kHeaderDir + "p16f877a.inc") && !QStandardPaths::findExecutable("gpasm").isEmpty();
}

// ---------------------------------------------------------------------------
// Every address and bit number the generated file declares, checked against
// the real header by the assembler itself.

struct Declared {
    QMap<QString, int> bytes;        // register -> first address
    // The full address list of a register, its first address included, in the order written. A
    // register without mirrors has a list of one.
    QMap<QString, QList<int>> mirrors;
    // Bits and constants are lists, not maps, so a name declared twice is checked twice and not
    // silently merged.
    QList<std::pair<QString, int>> bits;      // bit name -> number
    QList<std::pair<QString, int>> constants; // "_NAME" constants -> number
    QStringList bitRegisters;        // registers the bits are declared at
};

Declared parseDeclarations(const QStringList &out)
{
    Declared d;
    // Accepts both address forms, "at 0x05" and "at {0x00,0x80}". The anchor leaves out
    // commented-out lines starting with ";", and the required "at" leaves out compiler aliases
    // such as "_ind is INDF".
    static const QRegularExpression byteRe(
        QStringLiteral("^var volatile byte\\s+(\\w+)\\s+at\\s+(\\{[^}]*\\}|0x[0-9A-F]+)\\s*$"));
    static const QRegularExpression bitRe(QStringLiteral("^var volatile bit\\s+(\\w+)\\s+at\\s+(\\w+)\\s*:\\s*(\\d+)\\s*$"));
    static const QRegularExpression constRe(QStringLiteral("^const byte\\s+_(\\w+)\\s*=\\s*(\\d+)\\s*$"));
    for (const QString &line : out) {
        QRegularExpressionMatch m = byteRe.match(line);
        if (m.hasMatch()) {
            // For "{0x00,0x80,0x100,0x180}" the braces are removed, the rest is split at the
            // commas, and "0x" is cut from each part before it is read as hexadecimal, giving 0,
            // 128, 256 and 384.
            QString at = m.captured(2);
            at.remove('{').remove('}');
            QList<int> addrs;
            for (const QString &a : at.split(',', Qt::SkipEmptyParts))
                addrs << a.trimmed().mid(2).toInt(nullptr, 16);
            d.bytes[m.captured(1)] = addrs.first();
            d.mirrors[m.captured(1)] = addrs;
            continue;
        }
        m = bitRe.match(line);
        if (m.hasMatch()) {
            // The pin names are made by the translator and are unknown to the header, so they must
            // not reach gpasm. Their registers, PORTx and TRISx, are still recorded and must be
            // declared.
            if (!m.captured(1).startsWith("pin_"))
                d.bits << std::make_pair(m.captured(1), m.captured(3).toInt());
            d.bitRegisters << m.captured(2);
            continue;
        }
        m = constRe.match(line);
        if (m.hasMatch())
            d.constants << std::make_pair(m.captured(1), m.captured(2).toInt());
    }
    return d;
}

// Assembles "if NAME != value / error / endif" for every declaration against
// the device's header; returns gpasm's output, empty on success.
QString checkWithGpasm(const QString &device, const Declared &d, int &checks)
{
    // Source and output go into a temporary directory that is removed on return, so runs do not
    // disturb each other.
    QTemporaryDir dir;
    QString src = QStringLiteral("        processor %1\n        include \"p%1.inc\"\n").arg(device);
    checks = 0;
    // For STATUS at 3 this writes "if STATUS != 0x3", an error line and "endif". The assembler
    // evaluates the name from the real header, so a wrong address in the generated file becomes an
    // assembly error that names the register.
    const auto check = [&](const QString &name, int value) {
        src += QStringLiteral("        if %1 != 0x%2\n        error \"%1 differs\"\n        endif\n")
                   .arg(name)
                   .arg(value, 0, 16);
        ++checks;
    };
    for (auto it = d.bytes.cbegin(); it != d.bytes.cend(); ++it)
        if (!it.key().startsWith("_shared_location_")) // the compiler's own, from the linker script
            check(it.key(), it.value());
    for (const auto &b : d.bits)
        check(b.first, b.second);
    for (const auto &c : d.constants)
        check(c.first, c.second);
    src += QStringLiteral("        end\n");
    const QString asmPath = dir.filePath("check.asm");
    testsupport::writeAll(asmPath, src.toUtf8());
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start("gpasm", {"-I", kHeaderDir, "-o", dir.filePath("check.hex"), asmPath});
    // This is also the way out when gpasm could not be started at all, as the wait then fails too.
    if (!p.waitForFinished(30000))
        return "gpasm did not finish";
    const QString output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    // The caller reads an empty string as success, so a failure without output needs a text of its
    // own.
    if (p.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("gpasm failed") : output;
    return {};
}

struct DeviceCase {
    const char *device;
    // Number of 128-byte RAM banks, which is also the number of addresses expected for each core
    // register.
    int ramBanks;
};

class RealDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(RealDevice, RegistersAndBitsMatchTheHeader)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const QString device = GetParam().device;
    const Translation t = translateDevice(device);
    ASSERT_TRUE(t.completed);
    const Declared d = parseDeclarations(t.out);

    // Every register named in a bits block and every port register is declared.
    for (const QString &reg : d.bitRegisters)
        EXPECT_TRUE(d.bytes.contains(reg) || reg == "OPTION_REG") << reg.toStdString();
    EXPECT_TRUE(d.bytes.contains("STATUS"));
    EXPECT_TRUE(d.bytes.contains("PORTA"));

    // Counts the comparisons written for gpasm. Without a lower limit, a parser that matched
    // nothing would produce an empty program and pass.
    int checks = 0;
    const QString failure = checkWithGpasm(device, d, checks);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_GT(checks, 60);

    // Mirrors: the core registers are at the same offset in every RAM bank.
    const int banks = GetParam().ramBanks;
    for (const char *core : {"INDF", "PCL", "STATUS", "FSR", "PCLATH", "INTCON"}) {
        const QList<int> at = d.mirrors.value(core);
        // This has to stop the test, because the loop below indexes the list up to the bank count.
        // A register that is not declared gives an empty list and fails here.
        ASSERT_EQ(at.size(), banks) << core;
        for (int b = 0; b < banks; ++b)
            EXPECT_EQ(at[b], at[0] + 128 * b) << core;
    }
    // TMR0 and PORTB repeat two banks up on devices with four banks.
    EXPECT_EQ(d.mirrors.value("TMR0").size(), banks > 2 ? 2 : 1);
    // On a four-bank chip TMR0 at 0x01 is repeated at 0x01 + 256 = 0x101, two banks of 128 bytes
    // further up.
    if (banks > 2)
        EXPECT_EQ(d.mirrors.value("TMR0").at(1), d.bytes.value("TMR0") + 256);
}

// The registers a header names at each address (its register section:
// from the "Register Files" line to the first bits block).
QMap<int, QStringList> headerRegisters(const QString &device)
{
    // Holds a list per address because a header may give one address several names.
    QMap<int, QStringList> at;
    bool inRegisters = false;
    static const QRegularExpression equ(QStringLiteral("^(\\w+)\\s+EQU\\s+H'([0-9A-Fa-f]+)'"));
    for (const QString &raw : readLines(kHeaderDir + "p" + device + ".inc")) {
        const QString line = raw.trimmed();
        if (!inRegisters) {
            // Everything up to and including the heading is skipped, so constants defined ahead of
            // it are not taken for registers.
            inRegisters = line.contains("Register Files", Qt::CaseInsensitive);
            continue;
        }
        // The first bits heading ends the register section. Reading on would enter bit numbers 0
        // to 7 as addresses.
        if (line.contains("Bits", Qt::CaseInsensitive))
            break;
        const QRegularExpressionMatch m = equ.match(line);
        if (m.hasMatch())
            at[m.captured(2).toInt(nullptr, 16)] << m.captured(1);
    }
    return at;
}

struct ChipCase {
    const char *device;
    bool enhanced; // enhanced mid-range core: its core registers in every bank
    // A count of 0 turns off the checks that depend on the number of banks, as for the PIC18 in
    // the list below.
    int banks;
};

class RealChip : public ::testing::TestWithParam<ChipCase> {};

// Every address a register is declared at is that register: a second
// address only where the header names no other register, and on the
// enhanced core only for the core registers (0x00 to 0x0B), in every bank.
TEST_P(RealChip, SecondAddressesAreTheSameRegister)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const ChipCase c = GetParam();
    const Translation t = translateDevice(c.device);
    ASSERT_TRUE(t.completed);
    const Declared d = parseDeclarations(t.out);
    const QMap<int, QStringList> registers = headerRegisters(c.device);
    // With no registers read, the comparisons below would have nothing to contradict them and
    // would pass for any output.
    ASSERT_FALSE(registers.isEmpty());
    int checks = 0;
    EXPECT_EQ(checkWithGpasm(c.device, d, checks), QString());
    for (auto it = d.mirrors.cbegin(); it != d.mirrors.cend(); ++it) {
        if (it.key().startsWith("_shared_location_")) // the common RAM, from the linker script
            continue;
        const QList<int> &at = it.value();
        // Starts at the second address; the first one is the register's own place and was compared
        // with the header by gpasm.
        for (int i = 1; i < at.size(); ++i) {
            // An address the header leaves unnamed gives an empty list and is accepted. A named
            // one must carry a name that is also known at the first address, so a mirror laid over
            // a different register fails.
            const QStringList there = registers.value(at[i]);
            for (const QString &other : there)
                EXPECT_TRUE(registers.value(at[0]).contains(other))
                    << it.key().toStdString() << " at " << std::hex << at[i] << " is " << other.toStdString();
            // On the enhanced core a repeat must sit at the same offset in another bank: 0x8B %
            // 128 is 0x0B, the offset of INTCON, and is accepted.
            if (c.enhanced)
                EXPECT_TRUE(at[0] <= 0x0B && at[i] % 128 == at[0]) << it.key().toStdString() << " at " << std::hex << at[i];
        }
    }
    if (c.enhanced) {
        for (const char *core : {"INDF0", "INDF1", "PCL", "STATUS", "FSR0L", "FSR0H", "FSR1L", "FSR1H", "BSR", "WREG",
                                 "PCLATH", "INTCON"}) {
            // With 32 banks INTCON is expected at 0x0B, 0x8B and so on up to 0x0B + 128 * 31 =
            // 0xF8B.
            const QList<int> at = d.mirrors.value(core);
            ASSERT_EQ(at.size(), c.banks) << core;
            for (int b = 0; b < c.banks; ++b)
                EXPECT_EQ(at[b], at[0] + 128 * b) << core;
        }
        // Registers outside the core block have one address here, even where a classic chip would
        // repeat them, as it does TMR0.
        for (const char *single : {"TMR0", "OPTION_REG", "PORTA", "TRISA"})
            EXPECT_EQ(d.mirrors.value(single).size(), 1) << single;
    }
}

// The pins each port's bits block names (R<letter><n> at bit n), one bit
// per pin, for every port of the header.
QMap<QString, int> headerPortPins(const QString &device)
{
    // The port letter of the block being read, empty outside a port's block.
    QString port;
    // A bit mask per port letter: bit n is set when the header names pin n.
    QMap<QString, int> pins;
    static const QRegularExpression head(QStringLiteral("-\\s*PORT([A-Z])\\s+Bits"));
    static const QRegularExpression pinBit(QStringLiteral("^R([A-Z])(\\d)\\s+EQU\\s+H'0*(\\d)'"));
    for (const QString &raw : readLines(kHeaderDir + "p" + device + ".inc")) {
        const QString line = raw.trimmed();
        // Another register's bits heading also clears the port, so that equal-looking names in a
        // later block are not counted as pins.
        if (line.contains("Bits", Qt::CaseInsensitive)) {
            const QRegularExpressionMatch m = head.match(line);
            port = m.hasMatch() ? m.captured(1) : QString();
            continue;
        }
        const QRegularExpressionMatch m = pinBit.match(line);
        // A name counts when its letter is the block's port and its digit equals the bit number.
        // RF1 to RF7 in the PORTF block give the mask 0xFE, with bit 0 clear because there is no
        // RF0.
        if (!port.isEmpty() && m.hasMatch() && m.captured(1) == port && m.captured(2) == m.captured(3))
            pins[port] |= 1 << m.captured(3).toInt();
    }
    return pins;
}

// Every port gets its own procedures, each name once, and exactly the pins
// its header names: no pin_f0 on a PORTF of RF1 to RF7, no pin_a6 on a
// PORTA of RA0 to RA5, for the first ports as for the later ones.
TEST_P(RealChip, EveryPortHasExactlyTheHeadersPinsAndProceduresOnce)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const ChipCase c = GetParam();
    const Translation t = translateDevice(c.device);
    // Names are kept in lower case since JAL does not tell case apart; two routines that differ
    // only in case would clash.
    QSet<QString> routines;
    // The name ends at the first bracket or blank, so the part after the apostrophe stays in it.
    // "pin_a0'put" and a plain "pin_a0" are therefore different routines and no duplicates.
    static const QRegularExpression routine(QStringLiteral("^(procedure|function)\\s+(\\S+?)(\\(|\\s|$)"));
    for (const QString &line : t.out) {
        const QRegularExpressionMatch m = routine.match(line);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(2).toLower();
        EXPECT_FALSE(routines.contains(name)) << name.toStdString() << " defined twice";
        routines.insert(name);
    }
    const QMap<QString, int> pins = headerPortPins(c.device);
    ASSERT_FALSE(pins.isEmpty());
    for (auto it = pins.cbegin(); it != pins.cend(); ++it) {
        const QString L = it.key();
        SCOPED_TRACE(L.toStdString());
        const QString l = L.toLower();
        // Three masks in the form of the header's mask: pins declared at the port, direction bits
        // declared at TRIS, and pins with a put procedure.
        int declared = 0, directions = 0, puts = 0;
        for (int k = 0; k < 8; ++k) {
            // The number fills both places marked %2, so pin_d7 must be declared at bit 7 of
            // PORTD. The two blanks after "bit" are part of the generated text.
            if (!t.out.filter(QRegularExpression(
                    QStringLiteral("^var volatile bit  pin_%1%2\\s+at PORT%3 : %2$").arg(l).arg(k).arg(L))).isEmpty())
                declared |= 1 << k;
            // The direction names carry the port letter in upper case, unlike the pin names, as in
            // pin_E2_direction.
            if (!t.out.filter(QRegularExpression(
                    QStringLiteral("^var volatile bit  pin_%1%2_direction at TRIS%1 : %2$").arg(L).arg(k))).isEmpty())
                directions |= 1 << k;
            if (routines.contains(QStringLiteral("pin_%1%2'put").arg(l).arg(k)))
                puts |= 1 << k;
        }
        // Comparing whole masks finds a missing pin as well as one the header does not name.
        EXPECT_EQ(declared, it.value()) << std::hex << declared << " declared, the header names " << it.value();
        EXPECT_EQ(directions, it.value());
        EXPECT_EQ(puts, it.value());
    }
}

// The bank procedures and the compiler's registers are those of the chip's
// core: the enhanced core selects its banks with BSR (movlb) and has no RP0
// and RP1; a classic chip keeps them. A real header gives one message at most.
TEST_P(RealChip, BankSelectionFitsTheCoreWithOneMessageAtMost)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const ChipCase c = GetParam();
    const Translation t = translateDevice(c.device);
    ASSERT_TRUE(t.completed);
    // The word boundaries keep names such as _RP0 out of the match, because an underscore counts
    // as a word character.
    const QStringList rp = t.out.filter(QRegularExpression(QStringLiteral("\\bRP[01]\\b")));
    const QStringList bankProcedures = t.out.filter(QRegularExpression(QStringLiteral("^procedure bank_\\d+ is$")));
    // Three cases are told apart here: the enhanced core, a classic chip with a known bank count,
    // and the PIC18, whose count of 0 passes over both branches and is checked further down.
    if (c.enhanced) {
        EXPECT_TRUE(rp.isEmpty()) << rp.join('\n').toStdString();
        ASSERT_EQ(bankProcedures.size(), c.banks);
        for (int b = 0; b < c.banks; ++b) {
            // The line after the procedure head must load this bank's own number. value() gives an
            // empty string past the end, so a truncated output fails the comparison and does not
            // stop the program.
            const qsizetype at = t.out.indexOf(QStringLiteral("procedure bank_%1 is").arg(b));
            ASSERT_GE(at, 0) << b;
            EXPECT_EQ(t.out.value(at + 1), QStringLiteral("  asm movlb %1").arg(b));
        }
        EXPECT_TRUE(t.out.contains("pragma stack 16"));
        EXPECT_TRUE(t.out.contains("const target_cpu = pic_14h"));
        EXPECT_TRUE(t.out.filter(IncTranslator::kNotTranslated + "bank_").isEmpty());
    } else if (c.banks > 0) {
        EXPECT_TRUE(t.out.filter(QRegularExpression(QStringLiteral("movlb"))).isEmpty());
        EXPECT_EQ(bankProcedures.size(), c.banks);
        EXPECT_FALSE(rp.isEmpty());
        EXPECT_TRUE(t.out.contains("pragma stack 8"));
    }
    // A PIC18: its own core, stack and program space, the whole script read.
    if (QString(c.device).startsWith("18")) {
        EXPECT_TRUE(t.out.contains("const target_cpu = pic_16"));
        EXPECT_TRUE(t.out.contains("pragma stack 31"));
        // 131072 is 0x20000, the size of a code page that ends at 0x1FFFF.
        EXPECT_TRUE(t.out.contains("pragma code 131072"));
        EXPECT_TRUE(t.messages.filter("out of bounds").isEmpty()) << t.messages.join("\n").toStdString();
    }
    if (c.banks > 0) {
        EXPECT_LE(t.messages.size(), 1) << t.messages.join("\n---\n").toStdString();
        EXPECT_TRUE(t.messages.filter("Fuses").isEmpty()) << "the ID and device-ID addresses are no fuses";
    }
    EXPECT_TRUE(t.messages.filter("shared banks").isEmpty()) << t.messages.join("\n").toStdString();
    // The registers the compiler is given exist in the generated file.
    const Declared d = parseDeclarations(t.out);
    // Matches the compiler's aliases, for example "var volatile byte _fsr    is FSR", and captures
    // the register on the right, which has to be declared somewhere in the same file.
    static const QRegularExpression alias(QStringLiteral("^var volatile byte _\\w+\\s+is (\\w+)$"));
    for (const QString &line : t.out) {
        const QRegularExpressionMatch m = alias.match(line);
        if (m.hasMatch() && !m.captured(1).startsWith("_shared_location_") && c.banks > 0)
            EXPECT_TRUE(d.bytes.contains(m.captured(1))) << line.toStdString();
    }
}

// The fuse names without a group are told in one message.
TEST_P(RealChip, FuseNamesWithoutAGroupInOneMessage)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const Translation t = translateDevice(GetParam().device);
    // None is fine as well; the rule is that such names are gathered and not reported one by one.
    EXPECT_LE(t.messages.filter("section Fuses").size(), 1) << t.messages.join("\n").toStdString();
}

// The device name becomes part of the test name, which may contain letters, digits and underscores
// but must be different for each case.
INSTANTIATE_TEST_SUITE_P(Gputils, RealChip,
                         ::testing::Values(ChipCase{"16f1705", true, 32}, ChipCase{"16f1947", true, 32},
                                           ChipCase{"18f67k22", false, 0}, ChipCase{"16f877a", false, 4}),
                         [](const auto &info) { return std::string(info.param.device); });

// What the linker script says about memory, read here without the translator's help. A start or
// end of -1 means that the script has no such line.
struct LkrFacts {
    int codeEnd = -1;
    QStringList dataRanges;
    // Range of the first SHAREBANK line; the following ones add to sharedBanks but not to this
    // text.
    QString shared;
    int sharedBanks = 0;
    int eeStart = -1, eeSize = 0;
    int cfgStart = -1, cfgEnd = -1;
};

LkrFacts readLkr(const QString &path)
{
    LkrFacts f;
    // Wants hexadecimal numbers for both ends and the keyword at the start of the line, so script
    // comments do not match.
    static const QRegularExpression re(
        QStringLiteral("^(CODEPAGE|DATABANK|SHAREBANK)\\s+NAME=(\\S+)\\s+START=0x([0-9A-Fa-f]+)\\s+END=0x([0-9A-Fa-f]+)"));
    for (const QString &line : readLines(path)) {
        const QRegularExpressionMatch m = re.match(line.trimmed());
        if (!m.hasMatch())
            continue;
        const QString kind = m.captured(1), name = m.captured(2).toLower();
        const int s = m.captured(3).toInt(nullptr, 16), e = m.captured(4).toInt(nullptr, 16);
        const QString range = QStringLiteral("0x%1-0x%2").arg(s, 4, 16, QChar('0')).arg(e, 4, 16, QChar('0')).toUpper().replace("0X", "0x");
        // Program memory may be split over several pages, so the highest end is kept. Two pages
        // ending at 0x7FF and 0xFFF give 0xFFF.
        if (kind == "CODEPAGE" && name.startsWith("page"))
            f.codeEnd = std::max(f.codeEnd, e);
        else if (kind == "CODEPAGE" && name == "eedata")
            f.eeStart = s, f.eeSize = e - s + 1;
        else if (kind == "CODEPAGE" && name == ".config")
            f.cfgStart = s, f.cfgEnd = e;
        else if (kind == "DATABANK" && !name.startsWith("sfr"))
            f.dataRanges << range;
        else if (kind == "SHAREBANK") {
            if (f.shared.isEmpty())
                f.shared = range;
            ++f.sharedBanks;
        }
    }
    return f;
}

TEST_P(RealDevice, MemoryPragmasMatchTheLinkerScript)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const QString device = GetParam().device;
    const QString incPath = kHeaderDir + "p" + device + ".inc";
    const QString lkrPath = IncTranslator::linkerScriptPath(incPath);
    ASSERT_EQ(lkrPath, kLkrDir + device + "_g.lkr"); // the generic script stands in for the plain name
    const LkrFacts f = readLkr(lkrPath);
    // A script that could not be read would leave -1 here and make the comparisons below
    // meaningless.
    ASSERT_GT(f.codeEnd, 0);
    const QStringList out = translateDevice(device).out;

    EXPECT_TRUE(out.contains(QStringLiteral("pragma code %1").arg(f.codeEnd + 1)));
    QStringList data = f.dataRanges;
    if (!f.shared.isEmpty())
        data << f.shared;
    EXPECT_TRUE(out.contains("pragma data " + data.join(", "))) << data.join(", ").toStdString();
    if (f.eeStart >= 0)
        EXPECT_TRUE(out.contains(QStringLiteral("pragma eeprom  0x%1, %2").arg(f.eeStart, 4, 16, QChar('0')).arg(f.eeSize)));
    else
        EXPECT_TRUE(out.filter("pragma eeprom").isEmpty());
    // One configuration word is written as a single constant. Several are written as a count and
    // an array, so 0x2007 to 0x2008 gives 2 and the list 0x2007,0x2008.
    if (f.cfgStart == f.cfgEnd) {
        EXPECT_TRUE(out.contains(QStringLiteral("const word _fuse_base     = 0x%1").arg(f.cfgStart, 4, 16, QChar('0'))));
    } else {
        EXPECT_TRUE(out.contains(QStringLiteral("const word _fuses_ct             = %1").arg(f.cfgEnd - f.cfgStart + 1)));
        QStringList addrs;
        for (int a = f.cfgStart; a <= f.cfgEnd; ++a)
            addrs << QStringLiteral("0x%1").arg(a, 4, 16, QChar('0'));
        EXPECT_TRUE(out.contains("const word _fuse_base[_fuses_ct] = { " + addrs.join(',') + " }"));
    }
    // The shared locations: the two compiler registers are real declarations,
    // one address in every shared bank.
    const QStringList shared = out.filter(QRegularExpression("^;?var volatile byte  _shared_location_"));
    if (f.sharedBanks > 0) {
        // Cuts the two addresses out of the fixed-width text "0x0070-0x007F": four digits from
        // position 2 and four from position 9.
        const int first = f.shared.mid(2, 4).toInt(nullptr, 16), last = f.shared.mid(9, 4).toInt(nullptr, 16);
        // One line is expected per shared byte, counting those that are commented out.
        ASSERT_EQ(shared.size(), last - first + 1);
        // The locations are numbered downwards from the last address, so number 0 is the last line
        // and lies at the highest shared address.
        const QString loc0 = shared.last();
        EXPECT_FALSE(loc0.startsWith(';'));
        EXPECT_TRUE(loc0.contains("_shared_location_0 "));
        // Counts the addresses by their commas. A location is listed in at most four banks even if
        // the script has more.
        EXPECT_EQ(loc0.count(",") + 1, std::min(f.sharedBanks, 4));
        EXPECT_TRUE(loc0.contains(QStringLiteral("{ 0x%1").arg(last, 2, 16, QChar('0')).toUpper().replace("{ 0X", "{ 0x")));
        // Two locations are used by the compiler; the higher-numbered ones are written as
        // comments, and the list starts with the highest number.
        EXPECT_TRUE(shared.first().startsWith(';'));
    } else {
        EXPECT_TRUE(shared.isEmpty());
    }
    // The file begins with its header, with no empty line before it.
    EXPECT_EQ(out.first(), "-- " + QString(77, '-'));
    EXPECT_EQ(out.last(), "pragma target chip " + device.toUpper());
}

// The two-bank and four-bank chips make both branches of the TMR0 check run.
INSTANTIATE_TEST_SUITE_P(Gputils, RealDevice,
                         ::testing::Values(DeviceCase{"16f84a", 2}, DeviceCase{"16f628a", 4}, DeviceCase{"16f877", 4},
                                           DeviceCase{"16f877a", 4}, DeviceCase{"16f887", 4}, DeviceCase{"16c64", 2}),
                         [](const auto &info) { return std::string(info.param.device); });

// ---------------------------------------------------------------------------
// Nothing of the header is lost: every register and bit is declared in the
// generated file or named in a "-- not translated:" comment, and no name is
// declared twice.

// What a header defines, read the way the translator reads it: the "EQU"
// lines between the "Register Files" line and "__MAXRAM" are registers, the
// ones after a "<register> Bits" line are that register's bits.
struct HeaderNames {
    QList<std::pair<QString, int>> registers; // name, address
    struct Bit {
        QString name;
        // The heading's text as it stands, which need not be a register name: "RCSTA1 and 2" is
        // kept like this.
        QString reg;
        int number;
    };
    QList<Bit> bits;
};

// Walks the header once with two pieces of state: whether the register section has begun, and
// whose bits block is being read. It is kept separate from the translator so that the two can
// disagree.
HeaderNames readHeaderNames(const QStringList &lines)
{
    static const QRegularExpression equRe(QStringLiteral("^(\\w+)\\s+EQU\\s+H'([0-9A-Fa-f]+)'"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The register is all the text between the dashes and "Bits".
    static const QRegularExpression bitsRe(QStringLiteral("^;-+\\s*(.*\\S)\\s+Bits\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    HeaderNames h;
    bool inRegisters = false;
    QString bitsOf;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (!inRegisters) {
            inRegisters = line.contains("Register Files", Qt::CaseInsensitive);
            continue;
        }
        // The configuration names follow this line and are also EQU lines; without the stop they
        // would be counted as bits of the last register.
        if (line.contains("__MAXRAM", Qt::CaseInsensitive))
            break;
        // A heading is a comment line, so the pattern is tried on lines starting with ";" and
        // cannot match a definition.
        const QRegularExpressionMatch b = line.startsWith(';') ? bitsRe.match(line) : QRegularExpressionMatch();
        if (b.hasMatch()) {
            // Headers title this block OPTION while the register itself is called OPTION_REG;
            // without the change its bits would be looked for at a name that is not declared.
            bitsOf = b.captured(1).compare("OPTION", Qt::CaseInsensitive) == 0 ? QStringLiteral("OPTION_REG")
                                                                                : b.captured(1);
            continue;
        }
        const QRegularExpressionMatch m = equRe.match(line);
        if (!m.hasMatch())
            continue;
        const int value = m.captured(2).toInt(nullptr, 16);
        // Before the first bits heading an EQU value is an address, after it a bit number. "STATUS
        // EQU H'0003'" is a register at 3, while "C EQU H'0000'" under "STATUS Bits" is bit 0 of
        // STATUS.
        if (bitsOf.isEmpty())
            h.registers << std::make_pair(m.captured(1), value);
        else
            h.bits << HeaderNames::Bit{m.captured(1), bitsOf, value};
    }
    return h;
}

// Names declared at the top level of a generated file (not inside a
// procedure, not pseudo-variables), case-folded as JAL compares them, with
// how often each is declared.
QMap<QString, int> topLevelNames(const QStringList &out)
{
    static const QRegularExpression declRe(
        QStringLiteral("^(?:var\\s+(?:volatile\\s+)?(?:byte|bit|word)|const(?:\\s+(?:byte|bit|word))?)\\s+(\\w+)"));
    // The name must be followed by "is" or "return". Routines with an apostrophe or a parameter
    // list do not match and are left out of the count, since they may share a name stem with a
    // variable.
    static const QRegularExpression routineRe(QStringLiteral("^(?:procedure|function)\\s+(\\w+)\\s+(?:is|return)"));
    QMap<QString, int> names;
    bool inRoutine = false;
    for (const QString &line : out) {
        // The end line is tested first, so that the flag is cleared before the next line is
        // judged; a flag left set would hide all later declarations.
        if (line.startsWith("end procedure") || line.startsWith("end function")) {
            inRoutine = false;
            continue;
        }
        QRegularExpressionMatch m = routineRe.match(line);
        if (m.hasMatch()) {
            ++names[m.captured(1).toCaseFolded()];
            inRoutine = true;
            continue;
        }
        // Reached for routines whose names are not counted. They still have to set the flag, or
        // their local variables would be taken for top-level ones.
        if (line.startsWith("procedure ") || line.startsWith("function ")) {
            inRoutine = true;
            continue;
        }
        if (inRoutine || !(line.startsWith("var ") || line.startsWith("const ")))
            continue;
        m = declRe.match(line);
        // Folding the case makes "C" and "c" one name with a count of 2, which the caller reports
        // as a double declaration.
        if (m.hasMatch())
            ++names[m.captured(1).toCaseFolded()];
    }
    return names;
}

// Checks one translation against its header; returns the faults found, one
// a line, empty when there are none.
QString lostOrDoubled(const QString &incPath, const Translation &t, const HeaderNames &h)
{
    QStringList faults;
    // The first check looks at the generated text alone: a name that occurs more than once is a
    // fault, whatever the header says.
    const QMap<QString, int> names = topLevelNames(t.out);
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (it.value() > 1)
            faults << QStringLiteral("declared %1 times: %2").arg(it.value()).arg(it.key());

    // Reads the first address and ignores mirrors, because the header gives each register at that
    // one address.
    static const QRegularExpression byteRe(
        QStringLiteral("^var volatile byte\\s+(\\w+)\\s+at\\s+\\{?0x([0-9A-F]+)"));
    static const QRegularExpression bitRe(QStringLiteral("^var volatile bit\\s+(\\w+)\\s+at\\s+(\\w+)\\s*:\\s*(\\d+)\\s*$"));
    QMap<QString, int> bytes;
    QMap<QString, std::pair<QString, int>> bits;
    QStringList comments;
    QSet<QString> commentedItems; // "BF at SSP2STAT : 0" of "-- not translated: BF at SSP2STAT : 0, why"
    QSet<QString> commentedNames; // "BF"
    for (const QString &line : t.out) {
        if (line.startsWith(IncTranslator::kNotTranslated)) {
            comments << line;
            // The item ends at the first ", " and the reason follows. Its name ends at " at ", so
            // one comment line yields both the full place and the bare name.
            const QString item = line.mid(IncTranslator::kNotTranslated.size()).section(", ", 0, 0);
            commentedItems.insert(item);
            commentedNames.insert(item.section(" at ", 0, 0));
            continue;
        }
        if (!line.startsWith("var volatile "))
            continue;
        QRegularExpressionMatch m = byteRe.match(line);
        if (m.hasMatch())
            bytes.insert(m.captured(1).toCaseFolded(), m.captured(2).toInt(nullptr, 16));
        m = bitRe.match(line);
        if (m.hasMatch())
            bits.insert(m.captured(1).toCaseFolded(), {m.captured(2).toCaseFolded(), m.captured(3).toInt()});
    }
    // Maps each register name to its address, so that two names of one register can be recognised
    // as the same place.
    QMap<QString, int> headerAddress;
    for (const auto &r : h.registers) {
        headerAddress.insert(r.first.toCaseFolded(), r.second);
        // The default of -1 differs from every address, so a register that is not declared counts
        // as lost. A second LATA at 0x10D also fails the address comparison, since the first one
        // at 0x10C is declared, and is accepted through its comment.
        if (bytes.value(r.first.toCaseFolded(), -1) != r.second && !commentedNames.contains(r.first))
            faults << QStringLiteral("register lost: %1 at 0x%2").arg(r.first).arg(r.second, 0, 16);
    }
    for (const auto &b : h.bits) {
        // Built in the same form as the items of the comments, because the two are compared as
        // text.
        const QString where = QStringLiteral("%1 at %2 : %3").arg(b.name, b.reg).arg(b.number);
        // A bit may be declared under another name of its register: PWM1POL at PWM1CON serves
        // PWM1CON0 too when both are at 0x16. The defaults -1 and -2 differ on purpose, so that
        // two registers missing from the header do not pass as equal.
        const auto it = bits.constFind(b.name.toCaseFolded());
        // Declared at this register or at another name of the same address.
        const bool declared = it != bits.cend() && it->second == b.number
            && (it->first == b.reg.toCaseFolded()
                || headerAddress.value(it->first, -1) == headerAddress.value(b.reg.toCaseFolded(), -2));
        if (!declared && !commentedItems.contains(where))
            faults << "bit lost: " + where;
    }
    // Whatever the comments name, the window was told.
    const QStringList told = t.messages.filter("could not be translated");
    // Comments and message must go together: none of either, or one message that begins with the
    // number of comments, as in "4 names could not be translated".
    if (comments.isEmpty() != told.isEmpty() || told.size() > 1)
        faults << QStringLiteral("%1 comments, %2 messages").arg(comments.size()).arg(told.size());
    else if (!told.isEmpty() && !told.first().startsWith(QString::number(comments.size()) + " names"))
        faults << QStringLiteral("%1 comments, message: %2").arg(comments.size()).arg(told.first());
    return faults.isEmpty() ? QString() : QFileInfo(incPath).fileName() + ":\n" + faults.join('\n');
}

// Fixed totals for one header. They belong to the header's contents and have to be counted anew if
// the installed headers change.
struct KeptCase {
    const char *device;
    int registers; // as counted from the header, to show the count reads it
    int bits;
};

// GoogleTest finds this by its name and argument type when it prints a parameter; without it, it
// would show the bytes of the struct.
void PrintTo(const KeptCase &c, std::ostream *os)
{
    *os << c.device;
}

class EveryRegisterKept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(EveryRegisterKept, RegistersAndBitsOfEveryBank)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const QString inc = kHeaderDir + "p" + GetParam().device + ".inc";
    const HeaderNames h = readHeaderNames(readLines(inc));
    // The totals are checked first, because a reader that missed half of the header would also
    // miss half of the losses.
    ASSERT_EQ(h.registers.size(), GetParam().registers);
    ASSERT_EQ(h.bits.size(), GetParam().bits);
    const Translation t = translateDevice(GetParam().device);
    ASSERT_TRUE(t.completed);
    const QString faults = lostOrDoubled(inc, t, h);
    EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Gputils, EveryRegisterKept,
                         ::testing::Values(KeptCase{"16f1827", 159, 602}, KeptCase{"12f1840", 118, 420},
                                           KeptCase{"16f1937", 176, 759}, KeptCase{"16f1459", 145, 557},
                                           KeptCase{"18f4550", 160, 764}, KeptCase{"10f322", 68, 331},
                                           KeptCase{"16f877a", 60, 246}),
                         [](const auto &info) { return std::string(info.param.device); });

TEST(IncTranslator, EveryGputilsHeaderKeepsItsNames)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    // Sorted by name, so the faults reported first are the same ones on each run.
    const QStringList headers = QDir(kHeaderDir).entryList({"p*.inc"}, QDir::Files, QDir::Name);
    // Guards against a nearly empty directory, where the loop would have little or nothing to
    // check.
    ASSERT_GT(headers.size(), 100);
    QStringList faults;
    for (const QString &name : headers) {
        const QString inc = kHeaderDir + name;
        const QStringList lines = readLines(inc);
        // Missing scripts are allowed here: completion is not checked, because the register and
        // bit declarations are the subject.
        const Translation t = translateLines(inc, lines, readLines(IncTranslator::linkerScriptPath(inc)));
        const QString f = lostOrDoubled(inc, t, readHeaderNames(lines));
        // Reports at most five headers. A broken rule tends to hit many headers in the same way,
        // and the full list would bury the cause.
        if (!f.isEmpty() && faults.size() < 5)
            faults << f;
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n\n").toStdString();
}

TEST(IncTranslator, WhatCannotBeTranslatedIsSaidWhere)
{
    // Aliased registers with the same bits, a bit name taken by another
    // register, a register name twice, a register in bank 4, bits of two
    // registers under one heading and banks the RP bits cannot reach.
    const QStringList inc = {
        ";----- Register Files -----",
        "STATUS EQU H'0003'",
        "PWM1CON EQU H'0016'",
        "PWM1CON0 EQU H'0016'",
        "SSP1STAT EQU H'0094'",
        "SSP2STAT EQU H'0214'",
        "LATA EQU H'010C'",
        "LATA EQU H'010D'",
        ";----- STATUS Bits -----",
        "C EQU H'0000'",
        ";----- PWM1CON Bits -----",
        "PWM1POL EQU H'0004'",
        ";----- PWM1CON0 Bits -----",
        "PWM1POL EQU H'0004'",
        ";----- SSP1STAT Bits -----",
        "BF EQU H'0000'",
        ";----- SSP2STAT Bits -----",
        "BF EQU H'0000'",
        "UA EQU H'0001'",
        ";----- RCSTA1 and 2 Bits -----",
        "SPEN EQU H'0007'",
        "  __MAXRAM H'FFF'",
    };
    // The linker script is empty, so the run stops at that point; the declarations and the bank
    // procedures have been written by then.
    const Translation t = translateLines("/x/p16f999.inc", inc, {});
    const QStringList &out = t.out;
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte SSP2STAT\\s+at 0x214$")));
    // 0x214 is 4 * 128 + 0x14, so SSP2STAT belongs to bank 4.
    EXPECT_TRUE(out.contains("-- Special Function Registers in BANK=4 of p16f999"));
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile bit  UA\\s+at SSP2STAT : 1$")));
    // PWM1CON and PWM1CON0 are both at 0x16, so their PWM1POL is one and the same bit. It is
    // declared once, and the second mention is a plain remark, not a loss.
    EXPECT_EQ(out.filter(QRegularExpression("^var volatile bit  PWM1POL\\s")).size(), 1);
    EXPECT_EQ(out.filter(QRegularExpression("^const byte  _PWM1POL\\s")).size(), 1);
    EXPECT_TRUE(out.contains("-- PWM1POL at PWM1CON0 : 4 is declared above (at PWM1CON : 4)"));
    EXPECT_EQ(out.filter(QRegularExpression("^var volatile bit  BF\\s")).size(), 1);
    // The same name at a different address is another matter: the first declaration keeps the
    // name, and the comment says where it stands.
    EXPECT_TRUE(out.contains("-- not translated: BF at SSP2STAT : 0, the name is declared above at SSP1STAT : 0"));
    EXPECT_EQ(out.filter(QRegularExpression("^var volatile byte LATA\\s")).size(), 1);
    EXPECT_TRUE(out.contains("-- not translated: LATA at 0x10D, the name is declared above at 0x10C"));
    EXPECT_TRUE(out.contains("-- not translated: SPEN at RCSTA1 and 2 : 7, \"RCSTA1 and 2\" is not the name of one register"));
    EXPECT_FALSE(out.contains(QRegularExpression("^var volatile bit  SPEN")));
    // __MAXRAM of 0xFFF means 0x1000 / 128 = 32 banks, but RP0 and RP1 are two bits and reach four
    // of them. Banks 4 to 31 are named in one comment.
    EXPECT_TRUE(out.contains("procedure bank_3 is"));
    EXPECT_FALSE(out.contains("procedure bank_4 is"));
    EXPECT_TRUE(out.contains("-- not translated: bank_4 to bank_31, RP0 and RP1 select banks 0 to 3 only"));
    // The whole list is compared, so there must be no other message. The count of 4 covers the
    // range of banks as one entry and leaves out the PWM1POL alias.
    EXPECT_EQ(t.messages, QStringList({"4 names could not be translated; the output says why in its "
                                       "\"-- not translated:\" comments:\r\n"
                                       "LATA at 0x10D (the name is declared above at 0x10C)\r\n"
                                       "BF at SSP2STAT : 0 (the name is declared above at SSP1STAT : 0)\r\n"
                                       "SPEN at RCSTA1 and 2 : 7 (\"RCSTA1 and 2\" is not the name of one register)\r\n"
                                       "bank_4 to bank_31 (RP0 and RP1 select banks 0 to 3 only)"}));
}

TEST(IncTranslator, RevisionBlockOfOlderHeadersIsCopied)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const QStringList out = translateDevice("16c64").out;
    // The list search wants the pattern to match the whole line, hence the ".*" on both sides.
    const qsizetype rev = out.indexOf(QRegularExpression(".*Revision History.*"));
    ASSERT_GE(rev, 0);
    EXPECT_EQ(out.at(rev + 2).left(5), ";====");
    EXPECT_TRUE(out.contains(";1.01   04/22/96 Added TRISE bits"));
    // ends at the second "====" line, before "-- <code"
    const qsizetype code = out.indexOf("-- <code");
    EXPECT_TRUE(out.at(code - 2).startsWith(";===="));
    // Two rules between the heading and the code section show that the block was copied to its end
    // and that nothing after it was taken along.
    EXPECT_EQ(out.mid(rev, code - rev).filter("====").size(), 2);
}

TEST(IncTranslator, FuseGroupsOfARealHeader)
{
    if (!haveGputils())
        GTEST_SKIP() << "gputils not installed";
    const Translation t = translateDevice("16f877a");
    const QStringList &out = t.out;
    // Oscillator: the "_xx_OSC" names, mask 3, values as the chip wants them.
    const qsizetype osc = out.indexOf("pragma fuse_def OSC  0x0003  {");
    ASSERT_GE(osc, 0);
    // The options come in descending order of their names, and their values are cut down to the
    // two bits of the mask 0x0003.
    EXPECT_EQ(out.mid(osc + 1, 5), QStringList({" XT = 0x0001", " RC = 0x0003", " LP = 0x0000", " HS = 0x0002", "}"}));
    // "_CP" and "_CPD" stay apart, and CP is repeated as Protection.
    const qsizetype cp = out.indexOf("pragma fuse_def  CP  0x2000  {");
    ASSERT_GE(cp, 0);
    // ALL and ON share the value 0 under this one-bit mask; both names are kept so that either can
    // be written in a program.
    EXPECT_EQ(out.mid(cp + 1, 4), QStringList({" ON = 0x0000", " OFF = 0x2000", " ALL = 0x0000", "}"}));
    EXPECT_GE(out.indexOf("pragma fuse_def  Protection  0x2000  {"), cp);
    const qsizetype cpd = out.indexOf("pragma fuse_def  CPD  0x0100  {");
    ASSERT_GE(cpd, 0);
    // If the CP and CPD names were mixed into one group, the mask would cover both 0x2000 and
    // 0x0100 and neither list would match.
    EXPECT_EQ(out.mid(cpd + 1, 3), QStringList({" ON = 0x0000", " OFF = 0x0100", "}"}));
    // "_WRT_256" gets a leading "_" so that the option is a name.
    EXPECT_TRUE(out.contains(" _256 = 0x0400"));
    EXPECT_TRUE(out.contains(" _1FOURTH = 0x0200"));
    // WDT and WatchDog share the mask; WDTE is a group of its own.
    EXPECT_TRUE(out.contains("pragma fuse_def  WDT  0x0004  {"));
    // The same mask is expected under several names: WatchDog is the long form of WDT, while WDTE
    // comes from names of its own in the header.
    EXPECT_TRUE(out.contains("pragma fuse_def  WatchDog  0x0004  {"));
    EXPECT_TRUE(out.contains("pragma fuse_def  WDTE  0x0004  {"));
    EXPECT_TRUE(out.contains("pragma fuse_def  BOR  0x0040  {"));
    EXPECT_TRUE(out.contains("pragma fuse_def  PowerUp  0x0008  {"));
    // The addresses of the ID and device-ID words (_IDLOC0, _DEVID1) are no
    // fuses: neither a fuse definition nor an error about the header.
    EXPECT_TRUE(t.messages.filter("No underscores in the middle of:").isEmpty()) << t.messages.join('\n').toStdString();
    EXPECT_TRUE(out.filter(QRegularExpression("IDLOC|DEVID")).isEmpty());
}

TEST(IncTranslator, ConfigurationNamesSortWithUnderscoreFirst)
{
    // In plain character order "_" comes after the capital letters, which would put _CPD_OFF ahead
    // of _CP_ALL. With "_" first, the names of one group stay next to each other.
    EXPECT_TRUE(IncTranslator::configNameLess("_CP_ALL", "_CPD_OFF"));
    EXPECT_TRUE(IncTranslator::configNameLess("_WDT_ON", "_WDTE_OFF"));
    // Case plays no part in the order.
    EXPECT_TRUE(IncTranslator::configNameLess("_wdt_on", "_WDTE_OFF"));
    EXPECT_TRUE(IncTranslator::configNameLess("_WRT_256", "_WRT_HALF"));
    EXPECT_TRUE(IncTranslator::configNameLess("_ZZ", "DATA_CP_ON"));
    // A name must not be less than itself; sorting relies on that.
    EXPECT_FALSE(IncTranslator::configNameLess("_CP", "_CP"));
    // A name that is the beginning of another one comes first.
    EXPECT_TRUE(IncTranslator::configNameLess("_CP", "_CP_ON"));
}

// ---------------------------------------------------------------------------
// Small hand-made inputs for the rules a real header does not exercise.

QStringList smallInc(bool withMaxRam)
{
    // Holds the odd cases on purpose: EECON1 lies in bank 3, OPTION is the heading for OPTION_REG,
    // and ADCON9 has a bits block but no register line.
    QStringList inc = {
        ";----- Register Files -----",
        "INDF EQU H'0000'",
        "TMR0 EQU H'0001'",
        "STATUS EQU H'0003'",
        "PORTA EQU H'0005'",
        "PORTB EQU H'0006'",
        "PORTC EQU H'0007'",
        "PORTD EQU H'0008'",
        "PORTE EQU H'0009'",
        "OPTION_REG EQU H'0081'",
        "TRISE EQU H'0089'",
        "EECON1 EQU H'018C'",
        ";----- STATUS Bits -----",
        "C EQU H'0000'",
        ";----- OPTION Bits -----",
        "PSA EQU H'0003'",
        ";----- ADCON9 Bits -----",
        "ADON EQU H'0000'",
        "ADGO EQU H'0002'",
        ";----- EECON1 Bits -----",
        "RD EQU H'0000'",
    };
    // The line is optional because its absence changes the number of banks the translator assumes.
    // 0xFF means two banks of 128 bytes.
    if (withMaxRam)
        inc << "  __MAXRAM H'FF'";
    // These come after the bits and are configuration names. The two _WDT values differ in bit 2
    // alone, and _NOGROUP has no second underscore to split a group from an option.
    inc << "_CONFIG EQU H'2007'"
        << "_WDT_ON EQU H'3FFF'"
        << "_WDT_OFF EQU H'3FFB'"
        << "_NOGROUP EQU H'3FFF'";
    return inc;
}

TEST(IncTranslator, WithoutMaxRamFourBanksAreMirrored)
{
    // With no RAM limit given, four banks are assumed: INDF repeats every 0x80, while TMR0 and
    // OPTION_REG repeat 0x100 higher, at 0x101 and 0x181.
    const QStringList out = translateLines("/x/p16f999.inc", smallInc(false), {}).out;
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte INDF\\s+at \\{0x00,0x80,0x100,0x180\\}$")));
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte TMR0\\s+at \\{0x01,0x101\\}$")));
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte OPTION_REG\\s+at \\{0x81,0x181\\}$")));
}

TEST(IncTranslator, RulesOnASmallHeader)
{
    const Translation t = translateLines("/x/p16f999.inc", smallInc(true), {});
    const QStringList &out = t.out;
    // The empty script keeps the run from completing, but everything that comes from the header is
    // there and can be checked.
    EXPECT_FALSE(t.completed);
    EXPECT_EQ(out.last(), "-- LKR FILE NOT FOUND !!!!");

    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte PORTC\\s+at 0x07$")));
    // EECON1 at 0x18C is 3 * 128 + 0x0C. Its bank gets a section although __MAXRAM ends at 0xFF.
    EXPECT_TRUE(out.contains("-- Special Function Registers in BANK=3 of p16f999"));
    // STATUS bits: the bit and the constant; OPTION_REG (bank 1) only the bit.
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile bit  C\\s+at STATUS : 0$")));
    EXPECT_TRUE(out.contains(QRegularExpression("^const byte  _C\\s+= 0$")));
    EXPECT_TRUE(out.contains("-- OPTION_REG associated bits"));
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile bit  PSA\\s+at OPTION_REG : 3$")));
    EXPECT_FALSE(out.contains(QRegularExpression("_PSA")));
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile bit  RD\\s+at EECON1 : 0$")));
    // An unknown register is reported once and its bits treated as bank 0.
    EXPECT_EQ(t.messages.filter("ADCON9").size(), 1);
    EXPECT_TRUE(t.messages.contains("Register ADCON9 not found,\r\nprobably an error in the INC file !!"));
    // The constant is the proof of the bank 0 treatment: PSA in bank 1 gets none, while ADGO of
    // the unknown register does.
    EXPECT_TRUE(out.contains(QRegularExpression("^const byte  _ADGO\\s+= 2$")));
    // Ports: A to D get eight pins and nibble procedures, E three pins and
    // the fixed port_e procedures.
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile bit  pin_d7\\s+at PORTD : 7$")));
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile bit  pin_e2\\s+at PORTE : 2$")));
    EXPECT_FALSE(out.contains(QRegularExpression("pin_e3")));
    EXPECT_TRUE(out.contains("procedure port_e_direction'put( byte in x ) is"));
    EXPECT_TRUE(out.contains("var volatile bit  pin_E2_direction at TRISE : 2"));
    EXPECT_FALSE(out.contains("procedure port_E_high_direction'put( byte in x ) is"));
    EXPECT_TRUE(out.contains("procedure port_D_high_direction'put( byte in x ) is"));
    EXPECT_TRUE(out.contains("procedure portE'put( byte in x ) is"));
    // The ports differ here: port A writes through a shadow variable, named in the parameter, and
    // port E above has a plain parameter.
    EXPECT_TRUE(out.contains("procedure portA'put( byte in x at _port_A_shadow) is"));
    // Bank selection for the four banks seen.
    const qsizetype b3 = out.indexOf("procedure bank_3 is");
    ASSERT_GE(b3, 0);
    // Bank 3 is binary 11, so both select bits are set; for another bank the matching line would
    // clear one.
    EXPECT_EQ(out.mid(b3 + 1, 3), QStringList({"  asm bsf RP0", "  asm bsf RP1", "end procedure"}));
    // Two names of group _WDT: one entry and its WatchDog twin with the same mask.
    const qsizetype wdt = out.indexOf("pragma fuse_def  WDT  0x0004  {");
    ASSERT_GE(wdt, 0);
    // 0x3FFF and 0x3FFB differ in bit 2, which gives the mask 0x0004. Under that mask ON is 0x0004
    // and OFF is 0.
    EXPECT_EQ(out.mid(wdt + 1, 6), QStringList({" ON = 0x0004", " OFF = 0x0000", "}", "",
                                                  "pragma fuse_def  WatchDog  0x0004  {", " ON = 0x0004"}));
    EXPECT_TRUE(t.messages.contains("Error in INC-file, section Fuses,\r\nNo underscores in the middle of:_NOGROUP"));
}

TEST(IncTranslator, MaxRamDecidesTheMirrors)
{
    // RAM up to 0xFF: two banks, so INDF is mirrored once and TMR0 not at all.
    const QStringList out = translateLines("/x/p16f999.inc", smallInc(true), {}).out;
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte INDF\\s+at \\{0x00,0x80\\}$")));
    // A single address may also stand in braces, as here, while PORTC is written without them. The
    // parsers in these tests accept both forms.
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte TMR0\\s+at \\{0x01\\}$")));
}

TEST(IncTranslator, LinkerScriptRules)
{
    // The first line looks like a code page but is a comment, and its end of 0xFFFF must not reach
    // the code size. The sfr0 bank must not show up as data memory, and the fifth SHAREBANK is one
    // more than a location can list.
    const QStringList lkr = {
        "// comment CODEPAGE NAME=page START=0x0 END=0xFFFF",
        "CODEPAGE   NAME=page0   START=0x0      END=0x7FF",
        "CODEPAGE   NAME=page1   START=0x800    END=0xFFF",
        "CODEPAGE   NAME=.config START=0x2007   END=0x2008   PROTECTED",
        "CODEPAGE   NAME=eedata  START=0x2100   END=0x217F   PROTECTED",
        "DATABANK   NAME=sfr0    START=0x0      END=0x1F     PROTECTED",
        "DATABANK   NAME=gpr0    START=0x20     END=0x6F",
        "SHAREBANK  NAME=gprnobnk START=0x70    END=0x72",
        "SHAREBANK  NAME=gprnobnk START=0xF0    END=0xF2",
        "SHAREBANK  NAME=gprnobnk START=0x170   END=0x172",
        "SHAREBANK  NAME=gprnobnk START=0x1F0   END=0x1F2",
        "SHAREBANK  NAME=gprnobnk START=0x270   END=0x272",
    };
    const Translation t = translateLines("/x/p16f999.inc", smallInc(true), lkr);
    const QStringList &out = t.out;
    ASSERT_TRUE(t.completed);
    const qsizetype start = out.indexOf("-- Interpretating LKR-file");
    ASSERT_GE(start, 0);
    // Compares everything after the heading to the end of the file, so an extra or missing line
    // fails as well. The numbers follow from the script: 0xFFF + 1 = 4096 words of code, 0x217F -
    // 0x2100 + 1 = 128 bytes of EEPROM, and three shared bytes numbered 2, 1 and 0 upwards from
    // 0x70.
    EXPECT_EQ(out.mid(start + 1), QStringList({
        "const word _fuses_ct             = 2",
        "const word _fuse_base[_fuses_ct] = { 0x2007,0x2008 }",
        "pragma eeprom  0x2100, 128",
        "pragma code 4096",
        "pragma data 0x0020-0x006F, 0x0070-0x0072",
        "",
        ";var volatile byte  _shared_location_2 at { 0x70,0xF0,0x170,0x1F0 }",
        "var volatile byte  _shared_location_1 at { 0x71,0xF1,0x171,0x1F1 }",
        "var volatile byte  _shared_location_0 at { 0x72,0xF2,0x172,0x1F2 }",
        "",
        "-- some registers needed by the compiler",
        "var volatile byte _pic_isr_w  is _shared_location_0",
        "var volatile byte _pic_accum  is _shared_location_1",
        "",
        "var volatile byte _ind    is INDF",
        "var volatile byte _pcl    is PCL",
        "var volatile byte _status is STATUS",
        "var volatile byte _fsr    is FSR",
        "var volatile byte _pclath is PCLATH",
        "",
        "const target_cpu = pic_14",
        "",
        "pragma stack 8",
        "",
        "pragma target chip 16F999",
    }));
    // The fifth shared bank is dropped from the address lists and reported, and the translation
    // still completes.
    EXPECT_TRUE(t.messages.contains("More than 4 shared banks\r\nProbably some error in the LKR-file"));

    // Start and end are equal here, so the single-constant form is expected in place of the count
    // and the array.
    const QStringList single = {"x", "CODEPAGE NAME=.config START=0x2007 END=0x2007 PROTECTED"};
    EXPECT_TRUE(translateLines("/x/p16f999.inc", smallInc(true), single).out.contains("const word _fuse_base     = 0x2007"));
}

// A PIC18 header and its linker script, written here by hand in the shape of
// the assembler's own files (registers in the access bank at 0xF60 to
// 0xFFF, byte-wide configuration options, a 128 KB code page, #IFDEF
// branches for the debug and extended-mode builds).
QStringList pic18Inc()
{
    // FSR0 and ACCESS stand ahead of the register heading with plain numbers; they must be passed
    // over, or they would appear as registers at address 0.
    return {
        "        LIST",
        ";  MPASM PIC18F67K22 processor include",
        "        NOLIST",
        "        IFNDEF __18F67K22",
        "           MESSG \"Processor-header file mismatch.  Verify selected processor.\"",
        "        ENDIF",
        "FSR0            EQU 0",
        "ACCESS          EQU 0",
        ";----- Register Files -----------------------------------------------------",
        "PORTA            EQU  H'0F80'",
        "TRISA            EQU  H'0F92'",
        "STATUS           EQU  H'0FD8'",
        "BSR              EQU  H'0FE0'",
        "FSR0L            EQU  H'0FE9'",
        "INDF0            EQU  H'0FEF'",
        "PCL              EQU  H'0FF9'",
        "PCLATH           EQU  H'0FFA'",
        "PCLATU           EQU  H'0FFB'",
        "TOSU             EQU  H'0FFF'",
        ";----- PORTA Bits -----------------------------------------------------",
        "RA0              EQU  H'0000'",
        "RA1              EQU  H'0001'",
        ";----- STATUS Bits -----------------------------------------------------",
        "C                EQU  H'0000'",
        "       __MAXRAM  H'0FFF'",
        "       __BADRAM  H'0F26'",
        ";----- CONFIG1H Options --------------------------------------------------",
        "_FOSC_LP_1H          EQU  H'F0'    ; LP oscillator",
        "_FOSC_XT_1H          EQU  H'F1'    ; XT oscillator",
        "_CONFIG1H        EQU  H'300001'",
        "_IDLOC0          EQU  H'200000'",
    };
}

QStringList pic18Lkr()
{
    // The same page or bank appears in both branches of some conditions. The expected output
    // follows the #ELSE branches, where the ends are numbers; _CODEEND in the debug branch is a
    // symbol that cannot be read as one.
    return {
        "// Linker script for the 18F67K22",
        "LIBPATH .",
        "#IFDEF _CRUNTIME",
        "  #IFDEF _EXTENDEDMODE",
        "    FILES c018i_e.o",
        "  #ELSE",
        "    FILES c018i.o",
        "  #FI",
        "#FI",
        "#IFDEF _DEBUGCODESTART",
        "  CODEPAGE   NAME=page       START=0x0               END=_CODEEND",
        "  CODEPAGE   NAME=debug      START=_DEBUGCODESTART   END=_CEND        PROTECTED",
        "#ELSE",
        "  CODEPAGE   NAME=page       START=0x0               END=0x1FFFF",
        "#FI",
        "CODEPAGE   NAME=idlocs     START=0x200000          END=0x200007       PROTECTED",
        "CODEPAGE   NAME=config     START=0x300000          END=0x30000D       PROTECTED",
        "CODEPAGE   NAME=devid      START=0x3FFFFE          END=0x3FFFFF       PROTECTED",
        "CODEPAGE   NAME=eedata     START=0xF00000          END=0xF003FF       PROTECTED",
        "#IFDEF _EXTENDEDMODE",
        "  DATABANK   NAME=gpre       START=0x0            END=0x5F",
        "#ELSE",
        "  ACCESSBANK NAME=accessram  START=0x0            END=0x5F",
        "#FI",
        "DATABANK   NAME=gpr0       START=0x60           END=0xFF",
        "DATABANK   NAME=gpr1       START=0x100          END=0x1FF",
        "DATABANK   NAME=sfr15      START=0xF00          END=0xF5F          PROTECTED",
        "ACCESSBANK NAME=accesssfr  START=0xF60          END=0xFFF          PROTECTED",
        "SECTION    NAME=CONFIG     ROM=config",
    };
}

TEST(IncTranslator, Pic18HeaderGivesThePic18CoreAndItsMemory)
{
    const Translation t = translateLines("/x/p18f67k22.inc", pic18Inc(), pic18Lkr());
    const QStringList &out = t.out;
    ASSERT_TRUE(t.completed);
    // A correct 128 KB code page and the configuration and EEPROM images
    // far above it are no errors.
    EXPECT_TRUE(t.messages.isEmpty()) << t.messages.join("\n---\n").toStdString();

    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte PORTA\\s+at 0xF80$")));
    EXPECT_TRUE(out.contains(QRegularExpression("^var volatile byte STATUS\\s+at 0xFD8$")));
    // PIC18 banks have 256 bytes, so 0xF80 / 256 gives bank 15. Divided by 128 it would be bank
    // 31.
    EXPECT_TRUE(out.contains("-- Special Function Registers in BANK=15 of p18f67k22"));
    EXPECT_TRUE(out.filter(IncTranslator::kNotTranslated).isEmpty()) << out.filter(IncTranslator::kNotTranslated).join('\n').toStdString();
    // Sixteen banks of 256 bytes, selected through BSR.
    EXPECT_TRUE(out.filter(QRegularExpression("\\bRP[01]\\b")).isEmpty());
    // The RAM limit 0xFFF gives 0x1000 / 256 = 16 banks, numbered 0 to 15.
    EXPECT_EQ(out.filter(QRegularExpression("^procedure bank_\\d+ is$")).size(), 16);
    const qsizetype b15 = out.indexOf("procedure bank_15 is");
    ASSERT_GE(b15, 0);
    EXPECT_EQ(out.value(b15 + 1), "  asm movlb 15");
    // Configuration options are bytes.
    const qsizetype fosc = out.indexOf("pragma fuse_def  FOSC  0x000F  {");
    ASSERT_GE(fosc, 0) << out.filter("fuse_def").join('\n').toStdString();
    // Of 0xF0 and 0xF1 the mask 0x0F keeps the low four bits, leaving 0 for LP and 1 for XT. The
    // _1H ending stays part of the option's name.
    EXPECT_EQ(out.mid(fosc + 1, 3), QStringList({" XT_1H = 0x0001", " LP_1H = 0x0000", "}"}));

    const qsizetype start = out.indexOf("-- Interpretating LKR-file");
    ASSERT_GE(start, 0);
    // The range from 0x300000 to 0x30000D has 14 addresses, and the array must list each of them.
    // They are built in a loop, in upper-case digits with a lower-case prefix.
    QStringList config;
    for (int a = 0x300000; a <= 0x30000D; ++a)
        config << QStringLiteral("0x%1").arg(a, 0, 16).toUpper().replace("0X", "0x");
    EXPECT_EQ(out.mid(start + 1, 6), QStringList({
        "const word _fuses_ct             = 14",
        "const word _fuse_base[_fuses_ct] = { " + config.join(',') + " }",
        "pragma eeprom  0xF00000, 1024",
        "pragma code 131072",
        "pragma data 0x0060-0x00FF, 0x0100-0x01FF, 0x0000-0x005F",
        "",
    }));
    // The access RAM is the one copy every bank reaches.
    EXPECT_TRUE(out.contains(";var volatile byte  _shared_location_5F at { 0x00 }"));
    // The number is the hexadecimal distance from the last shared address 0x5F: that address
    // itself is location 0, and address 0x00 is location 5F.
    EXPECT_TRUE(out.contains("var volatile byte  _shared_location_0 at { 0x5F }"));
    const qsizetype tail = out.indexOf("-- some registers needed by the compiler");
    ASSERT_GE(tail, 0);
    // The aliases point to INDF0 and FSR0L here, because this core has no INDF or FSR; the stack
    // depth and the target constant change with the core as well.
    EXPECT_EQ(out.mid(tail + 1), QStringList({
        "var volatile byte _pic_isr_w  is _shared_location_0",
        "var volatile byte _pic_accum  is _shared_location_1",
        "",
        "var volatile byte _ind    is INDF0",
        "var volatile byte _pcl    is PCL",
        "var volatile byte _status is STATUS",
        "var volatile byte _fsr    is FSR0L",
        "var volatile byte _pclath is PCLATH",
        "",
        "const target_cpu = pic_16",
        "",
        "pragma stack 31",
        "",
        "pragma target chip 18F67K22",
    }));

    // Beyond even a PIC18's program space the line is still refused.
    const QStringList bad = {"x", "CODEPAGE   NAME=page       START=0x0               END=0x1000000"};
    // The end 0x1000000 lies above even the EEPROM image at 0xF003FF, which was accepted before,
    // so the limit has to be somewhere between the two.
    EXPECT_EQ(translateLines("/x/p18f67k22.inc", pic18Inc(), bad).messages.filter("Address range out of bounds").size(), 1);
}

TEST(IncTranslator, ColumnAlignment)
{
    // Mixes lines that take part in the alignment with ones that must stay as they are: a comment
    // containing "=", an assignment that is no declaration, and an empty line.
    QStringList block = {
        "-- a comment at the start = kept",
        "var volatile byte INDF at 0x00",
        "var volatile byte OPTION_REG at 0x81",
        "const byte  _C = 0",
        "x=1",
        "",
    };
    QStringList out;
    IncTranslator::alignDeclarationColumns(block, out);
    // The lines are moved and not copied: the block comes back empty, so the caller can fill it
    // again for the next group.
    EXPECT_TRUE(block.isEmpty());
    // The longest name, OPTION_REG, sets the column. INDF is padded until its "at" stands below
    // the other one, and the "=" of the constant is moved out to the same area.
    EXPECT_EQ(out, QStringList({
        "-- a comment at the start = kept",
        "var volatile byte INDF       at 0x00",
        "var volatile byte OPTION_REG at 0x81",
        "const byte  _C                = 0",
        "x=1",
        "",
    }));
}

TEST(IncTranslator, FileNames)
{
    // The leading "p" and the extension are dropped for the file name; the chip name is the same
    // stem in upper case.
    EXPECT_EQ(IncTranslator::proposedOutputName("/a/b/p16f877.inc"), "16f877_inc_all.jal");
    EXPECT_EQ(IncTranslator::targetChipName("/a/b/p16f877.inc"), "16F877");
    QTemporaryDir dir;
    const QString inc = dir.filePath("p16f999.inc");
    // With no script in the directory the plain name is returned although the file does not exist,
    // so the caller has a name to report as missing.
    EXPECT_EQ(IncTranslator::linkerScriptPath(inc), dir.filePath("16f999.lkr"));
    testsupport::writeAll(dir.filePath("16f999_g.lkr"), "x\n");
    EXPECT_EQ(IncTranslator::linkerScriptPath(inc), dir.filePath("16f999_g.lkr"));
    testsupport::writeAll(dir.filePath("16f999.lkr"), "x\n");
    // Both scripts exist now, and the plain name wins over the generic "_g" one.
    EXPECT_EQ(IncTranslator::linkerScriptPath(inc), dir.filePath("16f999.lkr"));
    // A gputils header copied elsewhere finds the installed script of its chip.
    if (haveGputils()) {
        // The directory holds scripts for another chip alone, so the search has to go on to the
        // installed ones and find the generic script there.
        const QString copy = dir.filePath("p16f877a.inc");
        ASSERT_TRUE(QFile::copy(kHeaderDir + "p16f877a.inc", copy));
        EXPECT_EQ(IncTranslator::linkerScriptPath(copy), kLkrDir + "16f877a_g.lkr");
    }
}

} // namespace
