#pragma once
// Shortcut files from other programs: Windows shell links (".lnk"), Linux
// desktop launchers (".desktop") and internet shortcuts ("[InternetShortcut]"
// files). All of them are outside input: every reader checks each offset and
// count against the bytes it has, and a damaged or truncated file gives
// false, never a read past the buffer.
#include <QByteArray>
#include <QString>
#include <QStringList>

// What a shortcut says about the item it starts.
namespace zorvo {

struct LinkInfo {
    QString path;        // the target (program, document, folder or address)
    QByteArray idList;   // a shell link's item-ID list, raw (empty for launchers)
    QString workingDir;
    QString arguments;   // as one command-line text
    QString description;
    QString iconFile;    // the target when the shortcut names no icon
    int iconIndex = 0;
    quint16 hotKey = 0;
    int showState = 0;   // 0 normal, 1 minimized, 2 maximized
    QString displayName; // the name a user sees for the item

    void clear() { *this = LinkInfo(); }
};

// The largest shortcut file read; anything longer is no shortcut.
constexpr qint64 MaxShortcutFileSize = 1 << 20;

// Reads a shortcut file: a shell link when the file starts like one, a
// desktop launcher when its name ends in ".desktop" or it starts with a
// group header. False when the file can't be read or names no target.
bool readLinkInfo(const QString &fileName, LinkInfo &info);

// A shell link's bytes (header 0x4C, flags, ID list, link info, strings).
bool parseShellLink(const QByteArray &data, LinkInfo &info);

// A desktop launcher's text: Type=Application gives the program of "Exec"
// with its arguments, "Path", "Name", "Comment" and "Icon"; Type=Link gives
// "URL". False for any other type and for an application without "Exec".
bool parseDesktopEntry(const QByteArray &data, LinkInfo &info);

// "Exec" of a launcher as the words a program gets: quoting and escapes
// undone, field codes ("%f", "%U", ...) removed, "%%" kept as "%". Nothing
// is given to a shell, so ";", "$(...)" and backquotes stay plain text.
// False on an unclosed quote.
bool splitDesktopExec(const QString &exec, QStringList &words);

// A command line made from words, quoting words with blanks or quotes so
// that QProcess::splitCommand gives the same words back.
QString joinCommandLine(const QStringList &words);

// The display name of a shell item-ID list: the file-system path for items
// under a drive ("C:\Tools\tool.exe"), "::{GUID}" for a special folder, ""
// when the list can't be read.
QString idListName(const QByteArray &idList);

// An internet shortcut: the first line "[InternetShortcut]" (any case) that
// is not the last line starts the section; the first line after it that
// begins with "URL=" (any case) gives the address; a line beginning with
// "[" ends the search with false.
bool readUrlFile(const QString &fileName, QString &url);
bool readUrlText(const QString &text, QString &url);

} // namespace zorvo
