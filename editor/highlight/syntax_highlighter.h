#pragma once
// Base of every highlighter the editors use: a language name, a default file
// filter, a list of named colour attributes and (for the program's own
// highlighters) a line tokenizer. Plain class: no widget or QScintilla include,
// so the tokenizers are tested on plain text.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/bgr_color.h"
// Font style bits as stored in the settings file: the TFontStyleBit values
// (fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8) the tree uses too.
#include "shell/tree/tree_node.h"

namespace zorvo {

struct HighlighterAttribute
{
    QString Name;
    int Style = 0;                     // TFontStyleBit bits
    BgrColor foreground = clNone;
    BgrColor Background = clNone;
    int defaultStyle = 0;
    BgrColor defaultForeground = clNone;
    BgrColor defaultBackground = clNone;
    int scintillaStyle = -1;           // style number of a pack lexer; own highlighters use the index

    bool operator==(const HighlighterAttribute &o) const
    {
        return Name == o.Name && Style == o.Style && foreground == o.foreground && Background == o.Background;
    }
};

class HighlighterSettings;

class SyntaxHighlighter : public QObject
{
    Q_OBJECT
public:
    explicit SyntaxHighlighter(QObject *parent = nullptr);
    ~SyntaxHighlighter() override;

    virtual QString getLanguageName() const = 0;
    QString defaultFilter() const { return m_defaultFilter; }
    void setDefaultFilter(const QString &f) { m_defaultFilter = f; }
    virtual QString sampleSource() const { return {}; }

    // Name of the component on the preferences form; names the settings sections.
    QString componentName() const { return m_componentName; }
    void setComponentName(const QString &n) { m_componentName = n; }

    // Attributes, kept in the order of their names (that order numbers the settings keys).
    int attributeCount() const { return m_attributes.size(); }
    const HighlighterAttribute &Attribute(int i) const { return m_attributes.at(i); }
    const QList<HighlighterAttribute> &Attributes() const { return m_attributes; }
    int AttributeIndex(const QString &name) const;
    void setAttributeStyle(int i, int styleBits);
    void setAttributeForeground(int i, BgrColor c);
    void setAttributeBackground(int i, BgrColor c);
    // Snapshot and restore of all attributes (the preferences dialog's Cancel, printing).
    QList<HighlighterAttribute> saveAttributes() const { return m_attributes; }
    void restoreAttributes(const QList<HighlighterAttribute> &saved);

    // Printing: every attribute background set to none and back again.
    void stripBackgrounds();
    void restoreBackgrounds();

    // The language record this highlighter belongs to (the Tag of the preferences form).
    HighlighterSettings *Tag = nullptr;

    // ---- tokenizer (own highlighters only) ----
    virtual bool hasTokenizer() const { return false; }
    // Takes one line (with or without its line break) and reads its first token.
    void startLine(const QByteArray &line, int lineNumber);
    virtual void nextToken() {}
    bool atLineEnd() const { return m_tokenKind == m_scanKinds.Null; }
    int tokenStart() const { return m_tokenPos; }
    int tokenEnd() const { return m_run; }   // position after the token (Run)
    QByteArray tokenText() const { return m_line.mid(m_tokenPos, m_run - m_tokenPos); }
    int tokenKind() const { return m_tokenKind; }
    virtual int tokenAttribute() const { return -1; }  // attribute index, -1 for none
    virtual int rangeState() const { return 0; }
    virtual void setRangeState(int) {}
    virtual void resetRangeState() {}

    // The highlighter's attributes or word lists changed: editors that use it repaint.
    void notifyChanged() { emit changed(); }

signals:
    void changed();

protected:
    int addAttribute(const QString &name, int style, BgrColor fg, BgrColor bg = clNone,
                     int scintillaStyle = -1);
    void sortAttributes();

    // ---- line scanning shared by the own tokenizers ----
    // The token kinds the shared scanners below give; each tokenizer has its own numbering.
    struct TScanKinds
    {
        int Null = 0;      // the line end: atLineEnd()
        int Space = 0;
        int symbol = 0;
        int Comment = 0;
        int Unknown = 0;
    };
    void setScanKinds(const TScanKinds &kinds);

    char at(int i) const { return i < m_line.size() ? m_line.at(i) : '\0'; }
    bool atEnd(int i) const { return i >= m_line.size(); }

    void nullProc();
    void spaceProc();        // a run of blanks and control characters
    void lfProc();
    void crProc();           // "\r", or "\r\n" as one token
    void symbolProc();       // one byte
    void lineCommentProc();  // up to the line break
    void unknownProc();      // one character: a UTF-8 sequence is never split between styles

    QByteArray m_line;
    int m_lineNumber = 0;
    int m_run = 0;
    int m_tokenPos = 0;
    int m_tokenKind = 0;

private:
    TScanKinds m_scanKinds;
    QString m_defaultFilter;
    QString m_componentName;
    QList<HighlighterAttribute> m_attributes;
    QList<BgrColor> m_savedBackgrounds;
};

// Word-list helpers shared by the own highlighters: one word a line.
QStringList readWordListFile(const QString &path, bool *found = nullptr);
bool writeWordListFile(const QString &path, const QStringList &lines);
// The same, written whole through AtomicFile; on false `error` gives the
// system's reason and the file keeps what it held.
bool writeWordLines(const QString &path, const QStringList &lines, QString *error);

} // namespace zorvo
