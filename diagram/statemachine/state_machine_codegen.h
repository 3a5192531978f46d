#pragma once
// Turns the state machines drawn on a layer into program text: for every
// machine an initialisation file of constants and the state variable
// ("M_init.qzm") and the state-switching code ("M.qzm"), and for the layer a
// description file of its machines, states and connections ("N.qzxx").
// JAL and Delphi are the languages; the JAL macro tools insert the ".qzm"
// files as they stand.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zorvo {

namespace diagram {

class DiagramObject;
class DiagramObjectList;

enum StateMachineLanguage : int {
    smlNone = 0,
    smlJal = 1,
    smlDelphi = 2,
    smlPicBsc = 3,
};

class StateMachineCodeGenerator
{
public:
    // folder: where the files go (the diagram's folder, ending in "/" or
    // not); empty writes no files.
    StateMachineCodeGenerator(const DiagramObjectList &layer, int language, const QString &folder);

    // Generates; every line goes to lines(), and to its file.
    void run();

    // Every emitted line, in order (what the code pane shows).
    const QStringList &lines() const { return m_pane; }
    // The lower-case constant names, for the JAL word list.
    const QStringList &constants() const { return m_constants; }
    // The files written (full names), in order.
    const QStringList &writtenFiles() const { return m_written; }
    // The files that could not be written, each with the system's reason.
    const QStringList &failedFiles() const { return m_failed; }

    // The name a state's text gives it: the first line, blanks as "_",
    // backslash codes removed.
    static QString stateIdentifier(const QString &text);
    // A machine identifier is used as a file name only when it names a plain
    // file in the folder.
    static bool isPlainFileName(const QString &name);

    static constexpr int MaxObjects = 20;

private:
    struct Connection
    {
        int index;  // in the layer
        int from;   // layer index of the end-1 object, -1 when not joined
        int to;     // layer index of the end-2 object
    };

    void emitLine(const QString &line);
    void emitBytes(const QString &shown, const QByteArray &stored);
    bool saveFile(const QString &name);
    QString text(int index) const;
    void expandActions(const QString &text, bool dropFirstLine);
    void expandCondition(const QString &text, bool &hadCondition);
    bool generateMachine(int machine, int number);

    const DiagramObjectList &m_layer;
    int m_language;
    QString m_folder;
    QString m_prefix;
    QString m_indent;
    QList<int> m_machines;
    QList<int> m_states;
    QList<Connection> m_connections;
    QStringList m_pane;
    QList<QByteArray> m_file; // the file being built
    QStringList m_constants;
    QStringList m_written;
    QStringList m_failed;
};

} // namespace diagram

} // namespace zorvo
