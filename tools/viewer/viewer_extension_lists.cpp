/*
 * Maps a file extension to a viewer category through lists that start with built-in extensions and
 * can grow from the settings file. The constructor fills them, so lookups work even before load is
 * called; load then replaces each list with the parsed setting plus any missing built-ins. Lists
 * are indexed by the enum value, so None, which follows the last of them, is not a valid index.
 */
#include "tools/viewer/viewer_extension_lists.h"

#include "platform/ini_file.h"

namespace zorvo {

const QString ViewerExtensionLists::Section = QStringLiteral("general viewer");

QString ViewerExtensionLists::keyOf(Category c)
{
    // These strings are the keys in the settings file: after a change, entries saved under the old
    // key are no longer read.
    switch (c) {
    case RichView: return QStringLiteral("RichView");
    case CodeEdit: return QStringLiteral("CodeEdit");
    case WebBrowser: return QStringLiteral("WebBrowser");
    case Diagram: return QStringLiteral("Diagram");
    case Graphics: return QStringLiteral("Graphics");
    case Video: return QStringLiteral("Video");
    case Audio: return QStringLiteral("Audio");
    case Ole: return QStringLiteral("OLE");
    case Execute: return QStringLiteral("Execute");
    case None: break;
    }
    return {};
}

QStringList ViewerExtensionLists::fixedExtensions(Category c)
{
    // "xls" and "bat" each stand in two lists; the lookup order gives "xls" to WebBrowser and
    // "bat" to CodeEdit.
    switch (c) {
    case RichView: return {"rtf", "rvf"};
    case CodeEdit: return {"txt", "jal", "py", "php", "bas", "au3", "bat"};
    case WebBrowser: return {"htm", "html", "pdf", "doc", "docx", "xls", "xlsx", "ppt", "vsd", "mpp"};
    case Diagram: return {"qzd", "qzt"};
    case Graphics: return {"jpg", "jpeg", "gif", "png", "bmp"};
    case Video: return {"avi", "mpeg", "mpg"};
    case Audio: return {"mp3", "wav"};
    case Ole: return {"xls"};
    case Execute: return {"exe", "com", "bat"};
    case None: break;
    }
    return {};
}

ViewerExtensionLists::ViewerExtensionLists()
{
    for (int c = 0; c < CategoryCount; ++c)
        m_lists[size_t(c)] = fixedExtensions(Category(c));
}

void ViewerExtensionLists::load(IniFile &ini)
{
    // The keys are written in this order, so a new settings file lists them so.
    static const Category order[] = {CodeEdit, RichView, WebBrowser, Graphics, Video, Audio, Ole, Execute, Diagram};
    for (Category c : order) {
        // Saved entries keep their order and spelling, and missing built-ins follow: "ogg,MP3" for
        // Audio becomes "ogg,MP3,wav". A missing key yields the built-ins alone.
        QStringList entries = parseList(ini.readString(Section, keyOf(c), QString()));
        for (const QString &ext : fixedExtensions(c))
            if (!entries.contains(ext, Qt::CaseInsensitive))
                entries << ext;
        ini.writeString(Section, keyOf(c), formatList(entries));
        m_lists[size_t(c)] = entries;
    }
}

ViewerExtensionLists::Category ViewerExtensionLists::categoryOf(QString ext) const
{
    // Only one leading dot is dropped, and a name without an extension ends as None.
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.isEmpty())
        return None;
    for (int c = 0; c < CategoryCount; ++c)
        if (m_lists[size_t(c)].contains(ext, Qt::CaseInsensitive))
            return Category(c);
    return None;
}

QStringList ViewerExtensionLists::parseList(const QString &text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Control characters such as tabs and line breaks count as blanks too; formatList must quote
    // by the same test for its output to read back.
    auto isBlank = [](QChar ch) { return ch.unicode() <= ' '; };
    // Each pass consumes at least one character, so the loop ends. The text a b,,"c d" gives a, b
    // and c d: the second comma yields an empty entry, dropped below.
    while (i < n && out.size() < MaxEntries) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        QString entry;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote inside the entry, while a single one
                    // closes it. Without a closing quote the entry runs to the end of the text.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        entry += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
            // Whatever follows the closing quote up to the next separator
            // belongs to no entry.
            while (i < n && text[i] != QLatin1Char(',') && !isBlank(text[i]))
                ++i;
        } else {
            while (i < n && text[i] != QLatin1Char(',') && !isBlank(text[i]))
                entry += text[i++];
        }
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == QLatin1Char(','))
            ++i;
        // An entry that is too long is dropped whole, not cut, and does not count towards
        // MaxEntries.
        if (!entry.isEmpty() && entry.size() <= MaxEntryLength)
            out << entry;
    }
    return out;
}

QString ViewerExtensionLists::formatList(const QStringList &entries)
{
    QStringList parts;
    for (const QString &e : entries) {
        // An empty entry is written as a pair of quotes, though parseList drops it when reading.
        bool quote = e.isEmpty();
        for (QChar ch : e)
            if (ch.unicode() <= ' ' || ch == QLatin1Char(',') || ch == QLatin1Char('"'))
                quote = true;
        if (quote) {
            QString q = e;
            // Inner quotes are doubled before the outer pair is added, so a"b is written as
            // "a""b".
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << e;
        }
    }
    return parts.join(QLatin1Char(','));
}

} // namespace zorvo
