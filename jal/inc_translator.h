#pragma once
// Turns a PIC assembler include file (p16f877.inc, p18f67k22.inc) and its
// linker script (16f877.lkr) into a JAL device file for the classic or
// enhanced mid-range or the PIC18 core: registers with their bank mirrors,
// bits, port pins with direction and value procedures, bank selection, fuse
// definitions and the memory layout. Works on lines in memory; reading and
// writing the files is the window's business.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// The window's caption; the generated header names it as the program version.
namespace zorvo {

inline const QString kIncTranslationCaption = QStringLiteral("MPlab INC-file translation to JAL-file (V11.0)");

struct IncTranslationInput {
    QString incPath;        // only its file name is used (header, chip name)
    QStringList incLines;   // the include file, as shown in the include pane
    QStringList lkrLines;   // the linker script, as shown in the linker pane
    QString caption = kIncTranslationCaption;
    QDateTime dateTime = QDateTime::currentDateTime();
};

class IncTranslator
{
public:
    // Messages about the inputs (unknown registers, odd configuration names,
    // too many shared banks, what could not be translated). Without a sink
    // they go to DialogService.
    using MessageSink = std::function<void(const QString &)>;
    explicit IncTranslator(MessageSink sink = {});

    // The whole generated file, one entry per line.
    QStringList translate(const IncTranslationInput &input);
    // False when the linker script was missing and the translation stopped
    // after "-- LKR FILE NOT FOUND !!!!".
    bool completed() const { return m_completed; }

    // Aligns the " at" and "=" columns of the declarations in `block` and
    // appends the lines to `out`; lines holding "-- " keep their columns.
    static void alignDeclarationColumns(QStringList &block, QStringList &out);

    // Order of the configuration names: ignoring case, with "_" and other
    // punctuation before digits and digits before letters (the order the
    // old Windows program sorted them in).
    static bool configNameLess(const QString &a, const QString &b);

    // Linker script of an include file: its name less the first character
    // with ".lkr", in the same folder ("p16f877.inc" -> "16f877.lkr"). When
    // that file is missing, "16f877_g.lkr" (the generic scripts Debian's
    // gputils ships) is taken if it exists, and both names are also looked
    // for in "../lkr/" (gputils' layout) and in the installed gputils'
    // "/usr/share/gputils/lkr/"; otherwise the plain name.
    static QString linkerScriptPath(const QString &incPath);
    // "16f877_inc_all.jal" for ".../p16f877.inc".
    static QString proposedOutputName(const QString &incPath);
    // "16F877" for ".../p16f877.inc".
    static QString targetChipName(const QString &incPath);

    // Start of the comment that stands in the output for each register, bit
    // or bank that could not be translated, saying why.
    static inline const QString kNotTranslated = QStringLiteral("-- not translated: ");

    // Highest RAM address of the include file and the number of RAM banks
    // it spans (4 without a "__MAXRAM" line).
    static int ramBanksOf(const QStringList &incLines);

private:
    void message(const QString &text);
    void writeHeader(const IncTranslationInput &in);
    void scanHeader(const QStringList &incLines);
    // True when `mirror` may be declared as a second address of the
    // register at `address`: inside the RAM, not unimplemented, and no other
    // register of the header there.
    bool isMirrorOf(int mirror, int address) const;
    // The pins of the index-th port, one bit each: those its bits block
    // names (RF1 to RF7: 0xFE); a port whose header names none has eight
    // pins when it is one of the first four, else three.
    int pinMaskOfPort(int index) const;
    // A fifth or later port with no pin in its high half: low half only.
    bool isNarrowPort(int index) const;
    void includePass(const IncTranslationInput &in);
    void writeBankSelection();
    void writePortDirections();
    void writePortValues();
    void writeFuses();
    bool writeLinkerPart(const IncTranslationInput &in);
    void reportUntranslated();

    // What a name of the generated file stands for, to tell a second
    // declaration of the same thing (an alias block of the header) from a
    // different thing under a name already taken.
    struct Declaration {
        QString where;  // "0x16" for a register, "PWM1CON : 4" for a bit
        QString owner;  // case-folded register of a bit (address when known)
        int number = 0; // address of a register, number of a bit
    };
    // True when `name` was free and is now declared; otherwise the pending
    // block gets a comment saying what the name already stands for.
    bool declare(const QString &name, const Declaration &what);
    void notTranslated(const QString &item, const QString &why);

    MessageSink m_sink;
    QStringList m_out;
    QStringList m_block;                                   // pending lines for column alignment
    std::vector<std::pair<QString, int>> m_registers;      // name and address, in order read
    QHash<QString, int> m_registerIndex;                   // case-folded name -> first address
    bool m_reportedBadAddress = false;
    QStringList m_missingRegisters;
    QHash<QString, Declaration> m_declared;               // case-folded name (JAL ignores case)
    QStringList m_untranslated;                           // what the comments name, for the message
    std::vector<std::pair<QString, int>> m_config;         // sorted names with inverted values
    QString m_ports;                                       // one letter per PORTx register
    int m_ramBanks = 4;
    // What the whole header says before the pass: the registers at each
    // address (case-folded names), the addresses it marks unimplemented
    // (__BADRAM), its highest RAM address, whether the chip has the
    // enhanced mid-range core (BSR at 0x08), and the pins of each port
    // (the R<letter><n> bits of its PORTx bits block, one bit per pin).
    QHash<int, QStringList> m_headerRegisters;
    std::vector<bool> m_badRam;
    int m_maxRam = -1;
    bool m_enhancedCore = false;
    QHash<QChar, int> m_headerPortPins;
    // The register the compiler reaches at a core address: the classic
    // name, or on the enhanced core the first register declared there
    // (INDF0 at 0x00, FSR0 at 0x04).
    QString coreRegister(int address, const QString &classicName, const QString &pic18Name) const;
    // The PIC18 core (a header naming PCLATU or TOSU): 256-byte banks, data
    // up to 0x3FFF, program images up to 0xFFFFFF, byte-wide fuses.
    bool m_pic18 = false;
    qint64 dataLimit() const;
    bool isInDataMemory(qint64 address) const;
    int bankSize() const;
    QString dataMemoryName() const; // "a 14-bit PIC (H'FFF')" in messages
    int m_bankCount = 0;
    bool m_completed = false;
    QString m_incBaseName;

    int registerAddress(const QString &name, bool &found) const;
};

} // namespace zorvo
