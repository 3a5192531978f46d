/*
 * Turns the caption of a settings tree line into a command code, an operator and up to two
 * numbers, and tells whether the result can be run. parseTreeCommand looks its first word up
 * through treeCommandCode in a table built once; treeCommandUsable then judges the parsed numbers,
 * so it belongs between parsing and applying. The ADC source is a name and not a number, so
 * adcSourceOfCaption reads it from the caption itself.
 */
#include "measurement/acquisition/tree_command.h"

#include "platform/delphi_math.h"
#include "platform/ini_file.h"

#include <QHash>
#include <cmath>

namespace zorvo {

namespace {

const QHash<QString, int> &commandWords()
{
    // The keys are case-folded here and treeCommandCode folds the word it looks up, which makes
    // the match ignore case. Grid_Hide and Grid_Visible share one code, as do the two Grid_Style
    // words, so the code alone does not tell which was written.
    static const QHash<QString, int> words = [] {
        const struct {
            const char *word;
            int code;
        } table[] = {{"hidden", TreeCmdNone},
                     {"Range", TreeCmdRange},
                     {"Upper", TreeCmdUpper},
                     {"Lower", TreeCmdLower},
                     {"Color", TreeCmdColor},
                     {"Calibration", TreeCmdCalibration},
                     {"DC", TreeCmdDC},
                     {"AC", TreeCmdAC},
                     {"AutoScale_On", TreeCmdAutoScaleOn},
                     {"AutoScale_Off", TreeCmdAutoScaleOff},
                     {"BackGround_Color", TreeCmdBackgroundColor},
                     {"Grid_Color", TreeCmdGridColor},
                     {"Grid_Hide", TreeCmdGridHide},
                     {"Grid_Visible", TreeCmdGridHide},
                     {"Grid_Style_Solid", TreeCmdGridStyle},
                     {"Grid_Style_Dot", TreeCmdGridStyle},
                     {"Y_NDiv", TreeCmdYDivisions},
                     {"ADC", TreeCmdAdc},
                     {"Samp_Freq", TreeCmdSampleFrequency},
                     {"X_Sec_Div", TreeCmdSecondsPerDivision},
                     {"X_NDiv", TreeCmdXDivisions},
                     {"Start_Sampling", TreeCmdStartSampling},
                     {"Stop_Sampling", TreeCmdStopSampling},
                     {"Start_Recording", TreeCmdStartRecording},
                     {"Stop_Recording", TreeCmdStopRecording},
                     {"Script_Debug", TreeCmdScriptDebug}};
        QHash<QString, int> h;
        for (const auto &e : table)
            h.insert(QString::fromLatin1(e.word).toCaseFolded(), e.code);
        return h;
    }();
    return words;
}

// Leaves value untouched on failure. Infinities and NaN count as no number, so none of them
// reaches the rounding in parseTreeCommand.
bool toNumber(const QString &word, double &value)
{
    double v = 0;
    if (word.isEmpty() || !IniFile::parseFloat(word, v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace

int treeCommandCode(const QString &word)
{
    return commandWords().value(word.trimmed().toCaseFolded(), TreeCmdUnknown);
}

bool isTreeGroupName(const QString &name)
{
    static const QStringList groups{QStringLiteral("system"), QStringLiteral("templates"),
                                    QStringLiteral("all signals"), QStringLiteral("display")};
    return groups.contains(name.trimmed(), Qt::CaseInsensitive);
}

TreeCommand parseTreeCommand(const QString &caption)
{
    QString text = caption;
    // "Range = 0 .. 40000" ends up as the words Range, =, 0 and 40000. Plus and minus are not set
    // apart, so "-5" in "Lower = -5" stays one word.
    text.replace(QLatin1String(".."), QLatin1String(" "));
    text.replace(QLatin1Char('='), QLatin1String(" = "));
    text.replace(QLatin1Char('/'), QLatin1String(" / "));
    text.replace(QLatin1Char('*'), QLatin1String(" * "));
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    TreeCommand c;
    c.code = words.isEmpty() ? TreeCmdUnknown : treeCommandCode(words[0]);
    if (c.code == TreeCmdUnknown || words.size() < 2)
        return c;
    const QString x = words[1];
    int next = 2;
    QString first;
    // The order of the characters follows TreeCommandOperator, one lower: "*" is found at index 1
    // and becomes TreeOpTimes, 2.
    const int op = int(QStringLiteral("=*/+-").indexOf(x[0]));
    if (op < 0) {
        c.op = TreeOpNumber;
        first = x;
    } else {
        c.op = op + 1;
        // The number may stand right behind the operator ("+1000") or be
        // the next word ("= 500", "* 2" once the star was set apart).
        first = x.mid(1);
        if (first.isEmpty())
            first = words.value(next++);
    }
    c.has1 = toNumber(first, c.number1);
    double second = 0;
    // Past the last word value() gives an empty string, which counts as no number; so does the
    // unit in "Samp_Freq = 500 Hz".
    c.has2 = toNumber(words.value(next), second);
    c.rounded1 = c.has1 ? delphi::Round(c.number1) : 0;
    c.rounded2 = c.has2 ? delphi::Round(second) : 0;
    return c;
}

bool treeCommandUsable(const TreeCommand &c)
{
    switch (c.code) {
    case TreeCmdRange:
        return c.has1 && c.has2;
    case TreeCmdUpper:
    case TreeCmdLower:
        return c.has1;
    case TreeCmdYDivisions:
    case TreeCmdXDivisions:
    case TreeCmdSampleFrequency:
        // The rounded value is tested: 0.4 and, with halves going to even, 0.5 become 0 and are
        // refused.
        return c.has1 && c.rounded1 > 0 && c.rounded1 <= 1000000;
    case TreeCmdSecondsPerDivision:
        // Here the unrounded number counts, since 0.1 seconds per division is usable although it
        // rounds to 0.
        return c.has1 && c.number1 > 0;
    default:
        return c.code != TreeCmdUnknown;
    }
}

const QStringList &adcSourceNames()
{
    static const QStringList names{QStringLiteral("Timer"), QStringLiteral("File"), QStringLiteral("Debug"),
                                   QStringLiteral("Vantrel"), QStringLiteral("DAQmx")};
    return names;
}

int adcSourceOfCaption(const QString &caption)
{
    const int eq = int(caption.indexOf(QLatin1Char('=')));
    if (eq < 0)
        return 0;
    const QString name = caption.mid(eq + 1).trimmed().toUpper();
    // The search starts at 1 because entry 0, Timer, is also the answer for a name that is not
    // found.
    for (int i = 1; i < adcSourceNames().size(); ++i)
        if (name == adcSourceNames()[i].toUpper())
            return i;
    return 0;
}

} // namespace zorvo
