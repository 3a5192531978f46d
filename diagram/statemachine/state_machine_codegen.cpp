/*
 * Turns the state-machine boxes and connectors of one layer into JAL or Delphi source. Objects are
 * known by their index in the layer throughout. The run collects them, writes a description of the
 * layer, and then makes two files for each init block: the constants with the state variable, and
 * the branch chain over the states. Each line goes both to a pane for display and to a buffer that
 * saveFile writes and empties, so the order of emitting and saving decides which file a line lands
 * in. m_indent is shared between the expanding methods and also tells whether a condition was
 * opened.
 */
#include "diagram/statemachine/state_machine_codegen.h"

#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"
#include "diagram/model/state_machine_objects.h"
#include "platform/atomic_file.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace zorvo {

namespace diagram {

namespace {

// Delphi's Trim: control characters and blanks off both ends.
QString trimmed(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= ' ')
        ++a;
    while (b > a && s[b - 1].unicode() <= ' ')
        --b;
    return s.mid(a, b - a);
}

// The break searched for is the two-character code, backslash and n, and not a real line feed.
// "Idle\nled" gives "Idle".
QString firstLineOf(const QString &text)
{
    const QString t = trimmed(text);
    const qsizetype at = t.indexOf(QLatin1String("\\n"));
    return trimmed(at >= 0 ? t.left(at) : t);
}

// "\n" codes become line breaks, and the text is split into its lines.
QStringList splitTextLines(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return splitLines(t);
}

} // namespace

// An empty folder stays empty, which saveFile takes as the wish to write no files. The prefix
// starts a comment in the chosen language, so messages can stand within generated code.
StateMachineCodeGenerator::StateMachineCodeGenerator(const DiagramObjectList &layer, int language,
                                                     const QString &folder)
    : m_layer(layer), m_language(language), m_folder(folder)
{
    if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    m_prefix = language == smlDelphi ? QStringLiteral("//") : QStringLiteral(";");
}

// Example: "\BWait here\b\nled" has the first line "\BWait here\b", which becomes "\BWait_here\b"
// and then "Wait_here". The result may be empty, and callers have to supply a name of their own
// then.
QString StateMachineCodeGenerator::stateIdentifier(const QString &text)
{
    QString id = firstLineOf(text);
    id.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString out;
    for (qsizetype i = 0; i < id.size(); ++i) {
        if (id[i] == QLatin1Char('\\')) {
            ++i; // the code's character goes with it
            continue;
        }
        out += id[i];
    }
    return out;
}

// File names are made from the text of the drawing. A separator or ".." in one would place the
// file outside the chosen folder.
bool StateMachineCodeGenerator::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Returns an empty text for an index outside the layer, such as the -1 of an unconnected end, and
// for objects that carry no text.
QString StateMachineCodeGenerator::text(int index) const
{
    if (index < 0 || index >= m_layer.Count)
        return QString();
    const auto *t = dynamic_cast<const TextObject *>(m_layer[index]);
    return t ? t->text : QString();
}

// The pane keeps the Unicode text, while the file gets Windows-1252 bytes.
void StateMachineCodeGenerator::emitLine(const QString &line) { emitBytes(line, encodeWindows1252(line)); }

void StateMachineCodeGenerator::emitBytes(const QString &shown, const QByteArray &stored)
{
    m_pane.append(shown);
    m_file.append(stored);
}

bool StateMachineCodeGenerator::saveFile(const QString &name)
{
    // The buffer is emptied first, whatever the outcome. An error line emitted further down
    // therefore shows in the pane and also opens the next file, unless the buffer is cleared
    // before that.
    const QList<QByteArray> lines = m_file;
    m_file.clear();
    if (m_folder.isEmpty())
        return true;
    if (!isPlainFileName(name)) {
        emitLine(m_prefix + QStringLiteral("ERROR: \"%1\" is not a file name; nothing written").arg(name));
        return false;
    }
    const QString path = m_folder + name;
    // The file takes its place only on commit, so a failure halfway does not leave a partly
    // written result under this name.
    AtomicFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    for (const QByteArray &line : lines) {
        if (!ok)
            break;
        ok = file.write(line) == line.size() && file.write("\r\n", 2) == 2;
    }
    if (!ok || !file.commit()) {
        // Fetched before the writing is cancelled, so that the message is about the error that
        // stopped it.
        const QString why = file.errorString();
        file.cancelWriting();
        emitLine(m_prefix + QStringLiteral("ERROR: cannot write \"%1\": %2").arg(path, why));
        m_failed.append(QStringLiteral("%1: %2").arg(path, why));
        return false;
    }
    m_written.append(path);
    return true;
}

// Writes switching statements from a list of words. With dropFirstLine the first line is taken for
// the box's name: from "Idle\nled,-pump" JAL gets "led = on" and "pump = off", Delphi "led :=
// true;" and "pump := false;". Empty text writes nothing.
void StateMachineCodeGenerator::expandActions(const QString &text, bool dropFirstLine)
{
    QString t = trimmed(text);
    if (t.isEmpty())
        return;
    t.replace(QLatin1String("\\n"), QLatin1String("\n"));
    // Actions follow the first "//"; what stands before it is passed over. Without the mark the
    // whole text counts as actions.
    const qsizetype comment = t.indexOf(QLatin1String("//"));
    if (comment >= 0)
        t = trimmed(t.mid(comment + 2));
    QStringList lines = splitTextLines(t);
    if (dropFirstLine && !lines.isEmpty())
        lines.removeFirst();
    const bool delphi = m_language == smlDelphi;
    for (QString line : lines) {
        if (trimmed(line).startsWith(QLatin1Char(';'))) {
            // A comment, as in the sample lines a state gets from the palette:
            // kept as a comment in the code, never taken for words to switch.
            line = trimmed(line);
            // The leading semicolon is replaced for Delphi: "; note" becomes "// note". JAL keeps
            // it.
            emitLine(m_indent + (delphi ? QStringLiteral("  //") + line.mid(1) : QStringLiteral("  ") + line));
            continue;
        }
        line.replace(QLatin1Char(','), QLatin1Char(' '));
        line = trimmed(line);
        // A line marked with '>' is code of the user's own: it loses the mark and is not split
        // into words.
        if (line.startsWith(QLatin1Char('>'))) {
            emitLine((delphi ? QStringLiteral("        ") : QStringLiteral("  ")) + m_indent + line.mid(1));
            continue;
        }
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            const bool off = word.startsWith(QLatin1Char('-'));
            if (off)
                word = word.mid(1);
            if (delphi)
                emitLine(m_indent + QStringLiteral("  ") + word + (off ? QStringLiteral(" := false;") : QStringLiteral(" := true;")));
            else
                emitLine(m_indent + QStringLiteral("  ") + word + (off ? QStringLiteral(" = off") : QStringLiteral(" = on")));
        }
    }
}

// Splits a transition's label into a condition before "//" and actions after it. Without "//" all
// of it is condition, the opposite of expandActions. An empty condition writes no "if" and leaves
// hadCondition and m_indent alone. The jump to the next state is left to the caller.
void StateMachineCodeGenerator::expandCondition(const QString &text, bool &hadCondition)
{
    QString t = trimmed(text);
    t.replace(QLatin1String("\\n"), QLatin1String("\n"));
    QString condition = t, actions;
    const qsizetype comment = t.indexOf(QLatin1String("//"));
    if (comment >= 0) {
        condition = trimmed(t.left(comment));
        actions = trimmed(t.mid(comment + 2));
    }
    const bool delphi = m_language == smlDelphi;
    if (!condition.isEmpty()) {
        // Longer than the caller's indent for a state; generateMachine reads this length to see
        // whether an "end if" is due.
        m_indent = delphi ? QStringLiteral("        ") : QStringLiteral("    ");
        QString start = m_indent
                        + (hadCondition ? (delphi ? QStringLiteral("else if ") : QStringLiteral("elsif "))
                                        : QStringLiteral("if "));
        // Set after the opening word is chosen, so the first condition of a state gets "if" and
        // later ones continue the chain.
        hadCondition = true;
        const QStringList lines = splitTextLines(condition);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString s;
            if (lines[i].startsWith(QLatin1Char('>'))) {
                s = start + lines[i].mid(1);
            } else {
                // The opening word is part of the string, so a "not" at the start of the condition
                // has the blank before it that the patterns look for. Example for JAL: "a,-b"
                // becomes "if a and -b", then "if a & -b" and at last "if a & ! b then".
                s = start + lines[i];
                s.replace(QLatin1String(","), QLatin1String(" and "));
                s.replace(QLatin1String(" and "), QLatin1String(" & "), Qt::CaseInsensitive);
                s.replace(QLatin1String(" or "), QLatin1String(" | "), Qt::CaseInsensitive);
                s.replace(QLatin1String(" not "), QLatin1String(" ! "), Qt::CaseInsensitive);
                s.replace(QLatin1String(" not("), QLatin1String(" ! ("), Qt::CaseInsensitive);
                QString negated;
                // A minus means "not" only in front of a letter and after a blank. In "a-b" or
                // "-1" it stays a minus.
                for (qsizetype k = 0; k < s.size(); ++k) {
                    if (s[k] == QLatin1Char('-') && k + 1 < s.size() && s[k + 1].isLetter()
                        && (k == 0 || s[k - 1] == QLatin1Char(' ')))
                        negated += QLatin1String("! ");
                    else
                        negated += s[k];
                }
                s = negated;
            }
            // Words were first brought to the symbols &, | and !, so both languages share the
            // steps above; Delphi gets its words back here. This also applies to lines marked with
            // '>'.
            if (delphi) {
                s.replace(QLatin1Char('&'), QLatin1String("and"));
                s.replace(QLatin1Char('|'), QLatin1String("or"));
                s.replace(QLatin1Char('!'), QLatin1String("not"));
            }
            // A condition may span several lines; "then" belongs after the last, and the lines
            // after the first are indented by two more.
            if (i == lines.size() - 1)
                s += QLatin1String(" then");
            emitLine(s);
            start = m_indent + QStringLiteral("  ");
        }
        if (delphi)
            emitLine(QStringLiteral("        begin"));
    }
    // The label's action part holds no name, so its first line counts.
    expandActions(actions, false);
}

void StateMachineCodeGenerator::run()
{
    m_pane.clear();
    m_file.clear();
    m_constants.clear();
    m_written.clear();
    // For other languages the result lists stay empty and no file is written; just one of them
    // leaves a message in the pane.
    if (m_language != smlJal && m_language != smlDelphi) {
        if (m_language == smlPicBsc)
            m_pane.append(QStringLiteral(";PICbsc code generation is not supported"));
        return;
    }

    // Collecting.
    for (int32_t i = 0; i < m_layer.Count; ++i) {
        DiagramObject *obj = m_layer[i];
        if (auto *shape = dynamic_cast<StateMachineShape *>(obj)) {
            if (shape->kind == smInit) {
                // Objects beyond MaxObjects are left out, with an error for each. As nothing has
                // been saved yet, these lines come to stand ahead of "[FSM]" in the description
                // file.
                if (m_machines.size() < MaxObjects) {
                    m_machines.append(i);
                } else {
                    emitLine(m_prefix + QStringLiteral("ERROR: too many StateMachines found"));
                    emitLine(m_prefix + QStringLiteral("====="));
                }
            } else if (shape->kind == smState) {
                if (m_states.size() < MaxObjects) {
                    m_states.append(i);
                } else {
                    emitLine(m_prefix + QStringLiteral("ERROR: too many States found"));
                    emitLine(m_prefix + QStringLiteral("====="));
                }
            }
        } else if (ConnectorBase *c = obj->toConnector()) {
            if (m_connections.size() < MaxObjects) {
                // An end joined to nothing is recorded as -1, which later steps read as "leads
                // nowhere". End 0 is where the connection starts and end 1 where its arrow points.
                auto indexOf = [this](DiagramObject *o) { return o ? int(m_layer.indexOf(o)) : -1; };
                m_connections.append({i, indexOf(c->ends[0].object), indexOf(c->ends[1].object)});
            } else {
                emitLine(m_prefix + QStringLiteral("ERROR: too many Connections found"));
                emitLine(m_prefix + QStringLiteral("====="));
            }
        }
    }
    // The description of the layer.
    auto field = [](const QString &s) { return encodeWindows1252(s); };
    // Builds one line with its fields parted by the byte 0xFE, such as State1 = "4þIdle" for a
    // state at index 4. The fields are bytes already, so the shown and stored forms are put
    // together side by side.
    auto entry = [&](const QString &key, const QList<QByteArray> &fields) {
        QByteArray stored = encodeWindows1252(key) + " = \"";
        QString shown = key + QStringLiteral(" = \"");
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                stored += '\xFE';
                shown += QChar(0xFE);
            }
            stored += fields[i];
            shown += decodeWindows1252(fields[i]);
        }
        stored += '"';
        shown += QLatin1Char('"');
        emitBytes(shown, stored);
    };
    emitLine(QStringLiteral("[FSM]"));
    entry(QStringLiteral("Counts"), {QByteArray::number(m_machines.size()), QByteArray::number(m_states.size()),
                                     QByteArray::number(m_connections.size())});
    // Init blocks share the key State0; states and connections are numbered from 1. Texts are
    // stored with their formatting codes.
    for (int m : m_machines)
        entry(QStringLiteral("State0"), {QByteArray::number(m), field(text(m))});
    for (qsizetype i = 0; i < m_states.size(); ++i)
        entry(QStringLiteral("State%1").arg(i + 1), {QByteArray::number(m_states[i]), field(text(m_states[i]))});
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        const Connection &c = m_connections[i];
        entry(QStringLiteral("Conn%1").arg(i + 1), {QByteArray::number(c.index), QByteArray::number(c.from),
                                                     QByteArray::number(c.to), field(text(c.index))});
    }
    // The description file is named after the first init block, or "FSM1" if there is none or its
    // text gives no name.
    QString description = m_machines.isEmpty() ? QString() : stateIdentifier(text(m_machines.first()));
    if (description.isEmpty())
        description = QStringLiteral("FSM1");
    saveFile(description + QStringLiteral(".qzxx"));

    // The first init block without a usable connection ends the run, so the ones after it get no
    // code.
    for (qsizetype i = 0; i < m_machines.size(); ++i)
        if (!generateMachine(m_machines[i], int(i + 1)))
            return;
}

// Writes both files for one init block. Number is its place among the init blocks, counted from 1,
// and serves as the name when the block has none. Returns false only when no connection leads to
// another object.
bool StateMachineCodeGenerator::generateMachine(int machine, int number)
{
    const bool delphi = m_language == smlDelphi;
    QList<int> order = {machine};
    // Gathers the connections of the reached states and is read again below to write each state's
    // transitions, so it must stay complete.
    QList<Connection> pending;
    int constantWidth = 5;
    // The machine's first connection that leads somewhere; those before it
    // whose arrow end is joined to nothing are left out with a warning.
    const Connection *first = nullptr;
    int leadingNowhere = 0;
    for (const Connection &c : m_connections) {
        if (c.from != machine)
            continue;
        if (c.to < 0) {
            ++leadingNowhere;
            continue;
        }
        first = &c;
        break;
    }
    QString machineId = stateIdentifier(text(machine));
    if (machineId.isEmpty())
        machineId = QString::number(number);
    const QString nowhereWarning =
        m_prefix + QStringLiteral("WARNING: a connection from ") + machineId + QStringLiteral(" leads nowhere and is left out");
    if (!first) {
        for (int i = 0; i < leadingNowhere; ++i)
            emitLine(nowhereWarning);
        emitLine(m_prefix + QStringLiteral("ERROR: initstate: sm_") + machineId.toUpper()
             + QStringLiteral(" found with no states connected"));
        emitLine(m_prefix + QStringLiteral("====="));
        // Keeps the error in the pane alone, since no file is written for this machine.
        m_file.clear();
        return false;
    }
    // Just this one connection leaves the init block in the generated code; further ones from the
    // same block are not followed.
    const Connection firstConnection = *first;
    pending.append(firstConnection);
    // Every state reachable from the machine, each once.
    for (bool added = true; added;) {
        added = false;
        for (const Connection &c : pending) {
            if (c.to < 0) {
                continue;
            }
            // Without this check, drawings whose transitions run in a circle would be walked
            // forever.
            if (order.contains(c.to))
                continue;
            order.append(c.to);
            constantWidth = std::max<int>(constantWidth, int(stateIdentifier(text(c.to)).size()));
            for (const Connection &next : m_connections)
                if (next.from == c.to)
                    pending.append(next);
            added = true;
            break;
        }
    }
    // The states top to bottom, then left to right. The machine stays first
    // wherever its init block lies on the page: it names the machine and
    // its constant is the start.
    for (qsizetype i = 1; i + 1 < order.size(); ++i)
        for (qsizetype j = i + 1; j < order.size(); ++j) {
            // Looked up again for every pair, because a swap puts another state at place i.
            const DesignRect &a = m_layer[order[i]]->bounds;
            const DesignRect &b = m_layer[order[j]]->bounds;
            if (b.top < a.top || (b.top == a.top && b.left < a.left))
                std::swap(order[i], order[j]);
        }
    const QString m = machineId;
    const QString v = QStringLiteral("sm_") + m;
    // One constant per entry. JAL names ignore case, so a state whose name
    // another entry already gives (two states left at the palette's sample
    // name, a state named "init") gets its position appended until it is
    // unique; transitions refer to the constant of the state they reach.
    QStringList names;
    QHash<int, QString> nameOf;
    QSet<QString> taken;
    // P is also the value of the constant, so the init constant is 1. Two states "Idle" at places
    // 2 and 3 of machine M become sm_M_Idle and sm_M_Idle_3.
    for (qsizetype p = 1; p <= order.size(); ++p) {
        const QString base = p == 1 ? v + QStringLiteral("_init") : v + QLatin1Char('_') + stateIdentifier(text(order[p - 1]));
        QString name = base;
        for (qsizetype k = p; taken.contains(name.toLower()); ++k)
            name = base + QLatin1Char('_') + QString::number(k);
        taken.insert(name.toLower());
        names.append(name);
        nameOf.insert(order[p - 1], name);
    }

    // Drops lines that a failed save may have left in the buffer, so the file begins with its own
    // heading.
    m_file.clear();
    emitLine(m_prefix + QStringLiteral(" ") + (delphi ? QStringLiteral("DELPHI") : QStringLiteral("JAL"))
         + QStringLiteral(" StateMachine Generator, by Plotwright"));
    emitLine(m_prefix + QStringLiteral(" Initialisation of StateMachine: ") + m.toUpper());
    // The 4 covers "sm_" and the underscore before the state: "Door" and "Opening" give 7 + 4 + 4
    // = 15, the length of sm_Door_Opening. Names that got a number appended can be longer and
    // widen the column in the loop below.
    constantWidth += int(m.size()) + 4;
    for (const QString &name : names)
        constantWidth = std::max<int>(constantWidth, int(name.size()));
    for (qsizetype p = 1; p <= order.size(); ++p) {
        const QString &name = names[p - 1];
        m_constants.append(name.toLower());
        const QString padded = name.leftJustified(constantWidth, QLatin1Char(' '));
        if (delphi)
            emitLine(QStringLiteral("const ") + padded + QStringLiteral(" = ") + QString::number(p) + QLatin1Char(';'));
        else
            emitLine(QStringLiteral("const byte ") + padded + QStringLiteral(" = ") + QString::number(p));
    }
    if (delphi) {
        emitLine(QStringLiteral("var ") + v + QStringLiteral(" :integer;"));
        emitLine(QStringLiteral(" ") + v + QStringLiteral(" := ") + v + QStringLiteral("_init;"));
    } else {
        emitLine(QStringLiteral("var byte ") + v + QStringLiteral(" = ") + v + QStringLiteral("_init"));
    }
    // Declarations end here. Saving empties the buffer, so the branch chain that follows goes to a
    // file of its own.
    saveFile(m + QStringLiteral("_init.qzm"));

    if (delphi) {
        emitLine(QStringLiteral("  // StateMachine: ") + v);
        emitLine(QStringLiteral("  case ") + v + QStringLiteral(" of"));
        emitLine(QStringLiteral("    ") + v + QStringLiteral("_init:"));
        emitLine(QStringLiteral("      begin"));
    } else {
        emitLine(QStringLiteral("  -- StateMachine: ") + m);
        emitLine(QStringLiteral("  if ") + v + QStringLiteral(" == ") + v + QStringLiteral("_init then"));
    }
    // Written only now, so that the warnings stand in the init branch of the generated code.
    for (int i = 0; i < leadingNowhere; ++i)
        emitLine(nowhereWarning);
    m_indent = QStringLiteral("  ");
    const auto *machineShape = dynamic_cast<const StateMachineShape *>(m_layer[machine]);
    // The order of the init branch: further lines of the block's text, its code lines, the actions
    // of its connection, then the jump to the first state.
    expandActions(text(machine), true);
    if (machineShape && !machineShape->lines.isEmpty())
        expandActions(machineShape->lines.join(QLatin1Char('\n')), false);
    // Read as actions and not as a condition, because the start does not wait for anything. Text
    // before a "//" in this label is ignored.
    expandActions(text(firstConnection.index), false);
    // The machine starts in the state its init block's arrow reaches.
    const QString firstState = nameOf.value(firstConnection.to);
    if (delphi) {
        emitLine(QStringLiteral("        ") + v + QStringLiteral(" := ") + firstState + QLatin1Char(';'));
    } else {
        emitLine(QStringLiteral("    ") + v + QStringLiteral(" = ") + firstState);
        emitLine(QString());
    }

    // Place 0 is the init block, whose branch is already written.
    for (qsizetype p = 1; p < order.size(); ++p) {
        const int state = order[p];
        m_indent.clear();
        const QString id = stateIdentifier(text(state));
        const QString &constant = names[p];
        if (delphi) {
            emitLine(QStringLiteral("      end;"));
            emitLine(QString());
            emitLine(QStringLiteral("    ") + constant + QLatin1Char(':'));
            emitLine(QStringLiteral("      begin"));
        } else {
            emitLine(QStringLiteral("  elsif ") + v + QStringLiteral(" == ") + constant + QStringLiteral(" then"));
        }
        m_indent = delphi ? QStringLiteral("      ") : QStringLiteral("  ");
        // The first line of the text is the state's name and is already in the constant.
        expandActions(text(state), true);
        // Becomes true with the first connection that reaches an object; a state without one is
        // marked as dead in the code.
        bool live = false;
        bool hadCondition = false;
        // The connections of a state stand in layer order, which so decides the order in which its
        // conditions are tested.
        for (const Connection &c : pending) {
            if (c.from != state)
                continue;
            if (c.to < 0) {
                emitLine(m_prefix + QStringLiteral("WARNING: a connection from ") + id
                     + QStringLiteral(" leads nowhere and is left out"));
                continue;
            }
            expandCondition(text(c.index), hadCondition);
            // Taken from the table and not built from the text again, since the constant may carry
            // an appended number. A transition back to the init block finds the init constant
            // here.
            const QString target = nameOf.value(c.to);
            if (delphi)
                emitLine(QStringLiteral("          ") + v + QStringLiteral(" := ") + target + QLatin1Char(';'));
            else
                emitLine(QStringLiteral("      ") + v + QStringLiteral(" = ") + target);
            live = true;
        }
        if (const auto *shape = dynamic_cast<const StateMachineShape *>(m_layer[state]))
            if (!shape->lines.isEmpty())
                expandActions(shape->lines.join(QLatin1Char('\n')), false);
        const QString warning = m_prefix + QStringLiteral("WARNING: dead state");
        if (delphi) {
            if (!m_indent.isEmpty())
                emitLine(QStringLiteral("        end;"));
            if (!live)
                emitLine(warning);
        } else {
            // The indent is two blanks unless expandCondition opened an "if" and made it four;
            // only then is there something to close.
            if (m_indent.size() > 2)
                emitLine(QStringLiteral("    end if"));
            if (!live)
                emitLine(warning);
            emitLine(QString());
        }
    }
    // Closes the chain with a branch for values that match no constant; it sets the variable back
    // to the init constant.
    if (delphi) {
        emitLine(QStringLiteral("      end;"));
        emitLine(QString());
        emitLine(QStringLiteral("    // to be really sure the statemachine is finite"));
        emitLine(QStringLiteral("    else ") + v + QStringLiteral(" := ") + v + QStringLiteral("_init;"));
        emitLine(QStringLiteral("  end;"));
    } else {
        emitLine(QStringLiteral("  -- to be really sure the statemachine is finite"));
        emitLine(QStringLiteral("  else"));
        emitLine(QStringLiteral("    ") + v + QStringLiteral(" = ") + v + QStringLiteral("_init"));
        emitLine(QStringLiteral("  end if"));
    }
    saveFile(m + QStringLiteral(".qzm"));
    return true;
}

} // namespace diagram

} // namespace zorvo
