#pragma once
// Turns an acquisition script (Python or MatLab) into the code texts the
// acquisition window runs: the initialisation code (run once after a script
// update), the main code (run once per block of frames) and the interactive
// strings, and fills the channel layout the script declares.
//
// Besides ordinary code a script holds boxed sections:
//   +== ADC ======        acquired channels:   | frame position | signal name
//   +== MAIN =====        links:  name | row |  (input)   and  | row | name (output)
//   +== lowpass ==        a library block with its inputs, outputs and parameters
//   +=============+       closes a section
// and commented "initialization", "interactive_program" and
// "interactive_strings" sections. In Python the boxes stand between lines of
// three quotes so the file stays a valid script.
#include <QString>
#include <QStringList>
#include <array>

// What a translation reads and fills. Channel and signal arrays are indexed
// from 1 as the window uses them (index 0 is unused but kept).
namespace zorvo {

struct AcquisitionScript {
    static constexpr int MaxSignals = 10;  // acquired + calculated signals
    static constexpr int MaxCalculated = 9;

    int channelCount = 0;                               // acquired channels
    std::array<QString, MaxSignals + 1> signalNames;    // "ECG [mV]", by signal number
    std::array<int, MaxSignals + 1> channelMap{};       // frame position of acquired channel n
    std::array<int, MaxCalculated + 1> inputMap{};      // signal number that input row n reads
    bool interactive = false;
    QString initCode;       // lines ending in "\r\n"
    QString mainCode;
    QString interStrings;
    // One line per declaration the translation had to leave out, and why.
    QStringList report;
};

class AcquisitionScriptTranslator
{
public:
    enum class Syntax { Python, MatLab };

    // The syntax of the running program (MatLab when started with "ML").
    static Syntax programSyntax();

    explicit AcquisitionScriptTranslator(Syntax syntax = programSyntax(), int calcCount = 4);

    // Translates the script file into `script`. The code texts, the report
    // and the interactive flag start empty; the channel count is reset by an
    // ADC section only, and the signal names and maps keep what the script
    // does not set (a MAIN section reads the names an earlier ADC section
    // gave). False with `error` set when the file cannot be read.
    bool translate(const QString &fileName, AcquisitionScript &script, QString *error = nullptr) const;
    // The same on lines already read; `folder` is the script's folder (put
    // on Python's search path).
    void translateLines(const QStringList &lines, const QString &folder, AcquisitionScript &script) const;

    // `text` as a Python string literal in double quotes, every character
    // that needs it escaped.
    static QString pythonStringLiteral(const QString &text);
    // `text` as a MatLab character array in single quotes.
    static QString matlabStringLiteral(const QString &text);

    // The most block sections one script may call.
    static constexpr int MaxBlocks = 1000;

private:
    Syntax m_syntax;
    int m_calcCount;
};

} // namespace zorvo
