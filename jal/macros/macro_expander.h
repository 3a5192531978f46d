#pragma once
// The JAL macro language: sources are edited with one-line "<mac>" calls and
// "<macro>" ... "</macro>" blocks, and stored expanded, with every macro line
// kept as a ";;;;;" comment followed by the JAL code generated for it.
// expandMacros and compressMacros convert between the two forms and must
// round-trip exactly.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

// Thrown by a generator that cannot produce code for its call (a missing or
// malformed argument). The expansion turns it into a "pragma error" line.
namespace zorvo {

class MacroError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InterruptEntry {
    QString proc_name;
    QString condition;
    int priority = 0;
};

// State that lives for the whole program run (string tables, I2C list and the
// like live with their generators). Definitions made by one expansion are
// available to the calls of the same text that follow them.
struct MacroTables {
    // Element 0: state-machine variables (name -> last state number).
    std::map<QString, int> stateVariables;
    // User macros: line 0 is the name as written, the rest the body.
    std::vector<QStringList> userMacros;
    std::vector<InterruptEntry> interruptTable;
    static constexpr int MaxUserMacros = 20;
    static constexpr int MaxInterrupts = 20;
};
MacroTables &macroTables();

// State of one expansion run, handed to every generator.
struct MacroRun {
    QString sourceFileName;        // the file being expanded
    bool generateInterrupts = false;
    bool inBlock = false;
    bool inUserDef = false;
    bool collectBreak = false;     // inside break_begin .. break_end
    QStringList breakLines;
    bool collectTuning = false;    // inside tuning_begin .. tuning_end
    QStringList tuningLines;
    bool breakOutput = false;      // break_begin's argument
    int tuningCommandBase = 0;
    int tuningLargeStep = 10;
    int uniqueCounter = 1;         // unique_name_k / unique_var_k
    bool dryRun = false;           // an expansion only to compare with: writes no project file
    QStringList result;            // the expanded text so far
    // String table under construction (stringtable .. stringtable_end; also
    // used by sine_table and stepper_acceleration).
    QString tableText;
    QString indexText;
    int tableLength = 0;
    // I2C device list, created by def_i2c_begin.
    bool i2cStarted = false;
    QStringList i2cList;
    int i2cDeviceCount = 0;

    int nextUnique() { return uniqueCounter++; }
};

// One call: the generator appends its lines to `output`.
struct MacroCall {
    QString name;       // lower case
    QStringList args;   // as written
    QString text;       // the call text (tabs turned to blanks, trimmed)
    QString rawText;    // the call text exactly as written
    QStringList output;
    MacroRun &run;

    // The i-th argument (1-based); a missing one is an error of the call.
    const QString &arg(int i) const;
    int intArg(int i) const;
    double floatArg(int i) const;
    void add(const QString &line) { output << line; }
};

using MacroGenerator = std::function<void(MacroCall &)>;

// Built-in macro names and their generators; user macros cannot shadow them.
class MacroRegistry {
public:
    static MacroRegistry &instance();
    void add(const QString &name, MacroGenerator generator);
    const MacroGenerator *find(const QString &name) const;
    QStringList names() const;

private:
    std::map<QString, MacroGenerator> m_generators;
};

// The file name of the JAL main program open in a code editor, or "" when
// none is open; the debug and tuning macros describe their variables in its
// project file. Installed by the editor.
using MainProgramProvider = std::function<QString()>;
void setMacroMainProgramProvider(MainProgramProvider provider);
QString macroMainProgram();

// Expands the macro form; on unbalanced blocks warns and leaves the lines.
void expandMacros(QStringList &lines, const QString &fileName, bool generateInterrupts);
// Turns an expanded text back into the macro form.
void compressMacros(QStringList &lines);
// Where compressMacros shows line `expandedLine` of an expanded text (both
// 0-based): a line it keeps at its own place in the macro form, a generated
// line at the macro line that generated it. A compiler reads the expanded
// text; its messages are shown in the macro form this way.
int compressedLineOf(const QStringList &expanded, int expandedLine);

// The lines a macro generated, as stored, and as the macro gives them now.
struct ChangedMacroBlock {
    QString macroLine;          // the call or "<macro>" line in the macro form
    int firstLine = 0;          // 0-based index of its first stored line
};
// Like compressMacros, but a block whose stored generated lines differ from
// what its macro produces now (the user edited them in the expanded view)
// is not thrown away unasked: `keep` is asked with the changed blocks, and
// when it answers true they stay as plain lines, the macro lines turned into
// "-- " comments so that they are not generated again. Without `keep` the
// user is asked.
void compressMacrosKeepingEdits(QStringList &lines, const QString &fileName,
                                const std::function<bool(const std::vector<ChangedMacroBlock> &)> &keep = {});
// The question asked by compressMacrosKeepingEdits.
QString changedMacroBlocksQuestion(const std::vector<ChangedMacroBlock> &blocks);

// Splits "name a1, a2 = "text"" into the lower-case name and its arguments.
void splitMacroArgs(const QString &callText, QString &name, QStringList &args);
int macroStrToInt(const QString &text, bool &ok);
double macroStrToFloat(const QString &text, bool &ok);

// The interrupt procedure calling every interrupt_sub in priority order.
void generateInterruptDispatcher(QStringList &out);

// The warning texts of an unbalanced source.
extern const char *const ExpandUnbalancedText;
extern const char *const CompressUnbalancedText;

} // namespace zorvo
