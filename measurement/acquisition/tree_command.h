#pragma once
// The command lines of the acquisition window's settings tree ("Range = 0 ..
// 40000", "Upper *2", "Samp_Freq = 500 Hz"): the table of command words and
// the parser that splits a caption into its word, an operator and up to two
// numbers. Plain functions; the window applies the result.
#include <QString>
#include <QStringList>

namespace zorvo {

enum TreeCommandCode : int {
    TreeCmdNone = 0,        // "hidden", group names, deeper levels: nothing to do
    TreeCmdUnknown = 1,
    TreeCmdSignalNode = 2,
    TreeCmdTemplateNode = 3,
    TreeCmdRange = 4,
    TreeCmdUpper = 5,
    TreeCmdLower = 6,
    TreeCmdColor = 7,
    TreeCmdCalibration = 8,
    TreeCmdOpenScript = 9,
    TreeCmdDC = 10,
    TreeCmdAC = 11,
    TreeCmdAutoScaleOn = 12,
    TreeCmdAutoScaleOff = 13,
    TreeCmdBackgroundColor = 14,
    TreeCmdGridColor = 15,
    TreeCmdGridHide = 16,
    TreeCmdGridStyle = 17,
    TreeCmdYDivisions = 18,
    TreeCmdAdc = 19,
    TreeCmdSampleFrequency = 20,
    TreeCmdSecondsPerDivision = 21,
    TreeCmdXDivisions = 22,
    TreeCmdStartSampling = 23,
    TreeCmdStopSampling = 24,
    TreeCmdStartRecording = 25,
    TreeCmdStopRecording = 26,
    TreeCmdScriptDebug = 28,
};

// The operator after the command word.
enum TreeCommandOperator : int {
    TreeOpNone = -1,   // nothing follows the word
    TreeOpNumber = 0,  // a number follows directly ("AC 5 sec")
    TreeOpSet = 1,     // "="
    TreeOpTimes = 2,   // "*"
    TreeOpDivide = 3,  // "/"
    TreeOpPlus = 4,    // "+"
    TreeOpMinus = 5,   // "-"
};

struct TreeCommand {
    int code = TreeCmdUnknown;
    int op = TreeOpNone;
    double number1 = 0;   // as written (the AC time keeps its fraction)
    qint64 rounded1 = 0;  // number1 rounded, halves to even
    qint64 rounded2 = 0;
    bool has1 = false, has2 = false;
    int count() const { return int(has1) + int(has2); }
};

// The code of a command word (case-insensitive), TreeCmdUnknown when none.
int treeCommandCode(const QString &word);
// The group names of the tree's first level ("system", "templates",
// "all signals", "display"), compared without regard to case.
bool isTreeGroupName(const QString &name);
// Splits a caption: "=", "/" and "*" are set apart by blanks and ".." is a
// blank; the first word is the command, the next one gives the operator (or
// is the first number), then the numbers. A word that is no number counts
// as absent.
TreeCommand parseTreeCommand(const QString &caption);

// What a command needs before it may run: false for a number that is
// missing or a value that would divide by zero downstream (no frequency, no
// divisions, no time per division).
bool treeCommandUsable(const TreeCommand &command);

// The sources the "ADC = ..." command chooses from, by their index.
const QStringList &adcSourceNames();
// The source named after "=" in an "ADC = ..." caption: one of the entries
// 1..4 (ignoring case), any other text 0 ("Timer").
int adcSourceOfCaption(const QString &caption);

} // namespace zorvo
