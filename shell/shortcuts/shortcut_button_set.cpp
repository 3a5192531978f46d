/*
 * Keeps the records of the shortcut buttons, picks by rotation the button for the next item, and
 * saves and loads them in one settings section. m_pointer marks where the last search ended, so
 * assign starts one past it. Both the constructor and read finish with build, which settles the
 * record count, the hints and the pointer.
 */
#include "shell/shortcuts/shortcut_button_set.h"

#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "shell/drag_and_drop/shell_link.h"

namespace zorvo {

const QString ShortcutButtonSet::Section = QStringLiteral("shortcut buttons");

ShortcutButtonSet::ShortcutButtonSet()
{
    // m_pointer is -1 before this, so build moves it to 3 and the first assign tries button (3 +
    // 1) % 4 = 0.
    build(4);
}

void ShortcutButtonSet::build(int count)
{
    count = qBound(MinButtons, count, MaxButtons);
    m_records.resize(size_t(count));
    // Filled buttons are included, so a hint set by assign loses its "name # arguments" form here.
    for (ShortcutRecord &r : m_records)
        r.hint = r.target + QStringLiteral(" | ") + r.exePars;
    if (m_pointer < 0 || m_pointer > count - 1)
        m_pointer = count - 1;
}

int ShortcutButtonSet::assign(int itemIndex, const std::function<bool(LinkInfo &)> &readLink)
{
    // fileKind is -1 by default, so an itemIndex of -1 matches a button without an item and is
    // turned away.
    for (const ShortcutRecord &r : m_records)
        if (r.fileKind == itemIndex)
            return -1;
    const int n = count();
    int found = -1;
    for (int i = 0; i < n; ++i) {
        // With 4 buttons, the pointer at 3 and a filled button 0 pinned, the search skips 0 and
        // stops at 1 if that is free; the next search starts at 2. When every button is pinned,
        // four steps bring the pointer back to 3.
        m_pointer = (m_pointer + 1) % n;
        ShortcutRecord &r = m_records[size_t(m_pointer)];
        if (r.target.isEmpty())
            r.onlyRead = false; // an empty button is never pinned
        if (!r.onlyRead) {
            found = m_pointer;
            break;
        }
    }
    if (found < 0)
        return -1;
    LinkInfo link;
    if (readLink && readLink(link)) {
        ShortcutRecord &r = m_records[size_t(found)];
        r.exePars = link.arguments;
        r.target = link.path;
        r.defDir = link.workingDir;
        r.fileKind = itemIndex;
        r.iconName = link.iconFile;
        r.hint = assignedHint(link.displayName, link.arguments);
    }
    return found;
}

QString ShortcutButtonSet::assignedHint(const QString &displayName, const QString &arguments)
{
    return arguments.isEmpty() ? displayName : displayName + QStringLiteral(" # ") + arguments;
}

void ShortcutButtonSet::read(const IniFile &ini)
{
    const int n = readIntegerInRange(ini, Section, QStringLiteral("Nbutton"), 4, MinButtons, MaxButtons);
    // Starts from fresh records, so icons of the earlier set don't survive a read.
    m_records.assign(size_t(n), ShortcutRecord());
    for (int i = 0; i < n; ++i) {
        const QString k = QString::number(i);
        ShortcutRecord &r = m_records[size_t(i)];
        r.target = ini.readString(Section, QStringLiteral("target") + k, QString());
        r.exePars = ini.readString(Section, QStringLiteral("exepars") + k, QString());
        r.defDir = ini.readString(Section, QStringLiteral("defdir") + k, QString());
        r.onlyRead = ini.readBool(Section, QStringLiteral("fix") + k, false);
        r.fileKind = ini.readInteger(Section, QStringLiteral("index") + k, -1);
    }
    // Taken as stored; with 4 buttons, build turns a pointer of 9 into 3.
    m_pointer = ini.readInteger(Section, QStringLiteral("pointer"), n - 1);
    build(n);
}

void ShortcutButtonSet::write(IniFile &ini) const
{
    ini.writeInteger(Section, QStringLiteral("Nbutton"), count());
    ini.writeInteger(Section, QStringLiteral("pointer"), m_pointer);
    const ShortcutRecord emptyRecord;
    for (int i = 0; i < count(); ++i) {
        const QString k = QString::number(i);
        // A button with a line break in one of its texts (a link file can
        // hold any text) cannot be kept in the settings file; it is written
        // empty rather than in part, which would start something else.
        const ShortcutRecord &held = m_records[size_t(i)];
        const bool oneLine = !IniFile::holdsLineBreak(held.hint) && !IniFile::holdsLineBreak(held.target)
                             && !IniFile::holdsLineBreak(held.exePars) && !IniFile::holdsLineBreak(held.defDir);
        const ShortcutRecord &r = oneLine ? held : emptyRecord;
        QString sb = r.hint.toUpper();
        // The hint "Editor # -n" is stored as "EDITOR"; one without "#" is kept whole.
        const qsizetype hash = sb.indexOf(u'#');
        if (hash >= 0)
            sb = sb.left(hash);
        ini.writeString(Section, QStringLiteral("sb") + k, sb.trimmed());
        ini.writeString(Section, QStringLiteral("target") + k, r.target);
        ini.writeString(Section, QStringLiteral("exepars") + k, r.exePars);
        ini.writeString(Section, QStringLiteral("defdir") + k, r.defDir);
        ini.writeBool(Section, QStringLiteral("fix") + k, r.onlyRead);
        ini.writeInteger(Section, QStringLiteral("index") + k, r.fileKind);
    }
}

} // namespace zorvo
