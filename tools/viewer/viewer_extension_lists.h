#pragma once
// Which pane of the General Viewer shows a file, chosen by its extension.
// Nine lists, one per pane, live in section "general viewer" of the settings
// file as comma-separated entries; each is read once, given the extensions
// that must always be there, and written back.
#include <QString>
#include <QStringList>
#include <array>

namespace zorvo {

class IniFile;

class ViewerExtensionLists
{
public:
    // In the order a file's extension is tested: the first list holding it wins.
    enum Category { RichView, CodeEdit, WebBrowser, Diagram, Graphics, Video, Audio, Ole, Execute, None };
    static constexpr int CategoryCount = 9;

    static const QString Section; // "general viewer"
    static QString keyOf(Category c);
    static QStringList fixedExtensions(Category c);

    // Every list holds its fixed extensions.
    ViewerExtensionLists();

    // Reads every key, appends the missing fixed extensions and writes each
    // list back to its key (the caller writes the file).
    void load(IniFile &ini);

    const QStringList &list(Category c) const { return m_lists[size_t(c)]; }
    // The category of an extension (with or without its dot, any case).
    Category categoryOf(QString ext) const;

    // A comma-separated list as the settings file holds it: entries in double
    // quotes may hold blanks, commas and doubled quotes; an entry without
    // quotes ends at a comma or a blank. Empty entries are dropped. At most
    // MaxEntries entries of MaxEntryLength characters are read.
    static constexpr int MaxEntries = 1000;
    static constexpr int MaxEntryLength = 260;
    static QStringList parseList(const QString &text);
    // The reverse: an entry with a blank, a comma or a quote goes in quotes,
    // its quotes doubled.
    static QString formatList(const QStringList &entries);

private:
    std::array<QStringList, CategoryCount> m_lists;
};

} // namespace zorvo
