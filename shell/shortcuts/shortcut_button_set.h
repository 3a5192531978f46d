#pragma once
// The data behind the main window's shortcut buttons: one record per button
// (what it starts, whether it is pinned), the rotating pointer that decides
// which button takes the next program handed over from the Program
// Shortcuts window, and the settings section "shortcut buttons".
#include <QString>
#include <functional>
#include <vector>

namespace zorvo {

class IniFile;
struct LinkInfo;

struct ShortcutRecord {
    QString target;      // program or document to start ("target" + i)
    QString exePars;     // its arguments as one command line ("exepars" + i)
    QString defDir;      // its working folder ("defdir" + i)
    int fileKind = -1;   // index of the Program Shortcuts item it came from ("index" + i)
    bool onlyRead = false; // pinned: rotation skips it ("fix" + i)
    QString hint;        // the button's hint
    QString iconName;    // the shortcut's icon (theme name or file), "" unknown
};

class ShortcutButtonSet
{
public:
    static constexpr int MinButtons = 2;
    static constexpr int MaxButtons = 20;
    static const QString Section; // "shortcut buttons"

    ShortcutButtonSet();

    int count() const { return int(m_records.size()); }
    int pointer() const { return m_pointer; }
    void setPointer(int pointer) { m_pointer = pointer; }
    ShortcutRecord &record(int i) { return m_records.at(size_t(i)); }
    const ShortcutRecord &record(int i) const { return m_records.at(size_t(i)); }

    // Sets the number of buttons (clamped to 2..20): missing records are
    // made empty, records past the end are dropped, a pointer outside the
    // buttons goes to the last one. Every hint becomes "target | arguments".
    void build(int count);

    // Hands over the Program Shortcuts item `itemIndex`: nothing when a
    // button holds it already or every button is pinned; otherwise the
    // pointer moves on (unpinning empty buttons on the way) to the first
    // unpinned button, and when `readLink` reads the item, that button takes
    // its target, arguments, folder and icon. Returns the button that took
    // the item, or -1.
    int assign(int itemIndex, const std::function<bool(LinkInfo &)> &readLink);

    // Reads the section: "Nbutton" (default 4, clamped to 2..20), the records
    // and "pointer" (default Nbutton - 1); then build().
    void read(const IniFile &ini);
    // Writes the section anew, "sb" + i included (the hint in upper case, up
    // to its first "#").
    void write(IniFile &ini) const;

    // "name # arguments", or just the name without arguments.
    static QString assignedHint(const QString &displayName, const QString &arguments);

private:
    std::vector<ShortcutRecord> m_records;
    int m_pointer = -1;
};

} // namespace zorvo
