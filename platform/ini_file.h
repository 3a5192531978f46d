#pragma once
// The program's INI files. The whole file is read on construction and edited
// in memory; updateFile() writes it back in one piece through a temporary
// file. Section and key names match ignoring case and keep the spelling they
// were first written with; values are stored raw (no quoting or escaping).
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/text_codec.h"

namespace zorvo {

class IniFile
{
public:
    explicit IniFile(const QString &path);

    QString fileName() const { return m_path; }

    // Reads the file again, dropping unsaved changes. A missing file reads as
    // empty. Returns false only when the file exists but cannot be read.
    bool reload();
    // Writes the whole file (creating it when missing) in the encoding and
    // with the line ends it was read with; new files get UTF-8 and "\n".
    // A file that exists but could not be read is never written over, and
    // one whose values were not changed since it was read is not written.
    bool updateFile();
    QString errorString() const { return m_error; }
    bool isModified() const { return m_modified; }

    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, "$FF", "0xFF" (hexadecimal up to 32 bits wraps like a 32-bit
    // integer: "$FFFFFFFF" is -1), with an optional sign. Anything else gives def.
    int readInteger(const QString &section, const QString &key, int def) const;
    qint64 readInt64(const QString &section, const QString &key, qint64 def) const;
    // An integer that is not 0; "True" or other text gives def.
    bool readBool(const QString &section, const QString &key, bool def) const;
    // Accepts "." or "," as decimal separator.
    double readFloat(const QString &section, const QString &key, double def) const;

    // Every entry stays one line of the file: a section, key or value holding
    // a line break ("\r" or "\n"), and a key that would read back as another
    // entry (holding "=", or starting with "[" or ";"), is refused. A refused
    // write changes nothing (a value already there stays) and returns false.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeInt64(const QString &section, const QString &key, qint64 value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool writeFloat(const QString &section, const QString &key, double value);
    // True when `text` would break its line in the file.
    static bool holdsLineBreak(const QString &text);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSection(const QString &section) const;       // key names in file order
    QStringList readSectionValues(const QString &section) const; // "key=value" lines in order
    QStringList readSections() const;
    void eraseSection(const QString &section);
    // Removes the first entry of `key`. Each call costs the size of the
    // section: a caller that removes many keys uses deleteKeys.
    void deleteKey(const QString &section, const QString &key);
    // Removes, in one pass over the section, every entry (a repeated key each
    // time) whose key `matches` accepts; comments, the other entries in their
    // order and the section itself stay. Returns how many entries went.
    qsizetype deleteKeys(const QString &section, const std::function<bool(const QString &key)> &matches);
    void clear();

    // The file's text as updateFile() would write it (with "\n" line ends).
    QString toText() const;
    // Replaces the contents with the given INI text (no file access).
    void setText(const QString &text);

    // Number helpers shared with other readers of INI-style values.
    static bool parseInteger(const QString &text, qint64 &value, bool wrap32 = true);
    static bool parseFloat(const QString &text, double &value);
    static QString formatFloat(double value);

private:
    struct Line {
        QString key;   // empty for comments and lines without "="
        QString value; // or the raw line when key is empty
        bool isEntry = false;
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
        // Case-folded key -> index of its first entry line.
        QHash<QString, qsizetype> keyIndex;
    };

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    Section &addSection(const QString &name);
    static void rebuildKeyIndex(Section &s);
    void rebuildSectionIndex();
    static const Line *findLine(const Section &s, const QString &key);
    const QString *findValue(const QString &section, const QString &key) const;

    QString m_path;
    QString m_error;
    std::vector<QString> m_preamble; // lines before the first section
    std::vector<Section> m_sections;
    // Case-folded section name -> index in m_sections. Lookups by hash keep
    // large files linear; the vectors keep the file's order.
    QHash<QString, qsizetype> m_sectionIndex;
    TextEncoding m_encoding = TextEncoding::Utf8;
    LineEnd m_lineEnd = LineEnd::Lf;
    bool m_modified = false;
    bool m_unreadable = false;
};

} // namespace zorvo
