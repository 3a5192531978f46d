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

#include "platform/tcolor.h"

// Font style bits as stored in the settings file.
enum TFontStyleBits { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TSynHighlighterAttribute
{
    QString Name;
    int Style = 0;                     // TFontStyleBits
    TColor Foreground = clNone;
    TColor Background = clNone;
    int DefaultStyle = 0;
    TColor DefaultForeground = clNone;
    TColor DefaultBackground = clNone;
    int ScintillaStyle = -1;           // style number of a pack lexer; own highlighters use the index

    bool operator==(const TSynHighlighterAttribute &o) const
    {
        return Name == o.Name && Style == o.Style && Foreground == o.Foreground && Background == o.Background;
    }
};

class THLdata;

class TSynHighlighter : public QObject
{
    Q_OBJECT
public:
    explicit TSynHighlighter(QObject *parent = nullptr);
    ~TSynHighlighter() override;

    virtual QString GetLanguageName() const = 0;
    QString DefaultFilter() const { return m_defaultFilter; }
    void SetDefaultFilter(const QString &f) { m_defaultFilter = f; }
    virtual QString SampleSource() const { return {}; }

    // Name of the component on the preferences form; names the settings sections.
    QString ComponentName() const { return m_componentName; }
    void SetComponentName(const QString &n) { m_componentName = n; }

    // Attributes, kept in the order of their names (that order numbers the settings keys).
    int AttributeCount() const { return m_attributes.size(); }
    const TSynHighlighterAttribute &Attribute(int i) const { return m_attributes.at(i); }
    const QList<TSynHighlighterAttribute> &Attributes() const { return m_attributes; }
    int AttributeIndex(const QString &name) const;
    void SetAttributeStyle(int i, int styleBits);
    void SetAttributeForeground(int i, TColor c);
    void SetAttributeBackground(int i, TColor c);
    // Snapshot and restore of all attributes (the preferences dialog's Cancel, printing).
    QList<TSynHighlighterAttribute> SaveAttributes() const { return m_attributes; }
    void RestoreAttributes(const QList<TSynHighlighterAttribute> &saved);

    // Printing: every attribute background set to none and back again.
    void StripBackgrounds();
    void RestoreBackgrounds();

    // The language record this highlighter belongs to (the Tag of the preferences form).
    THLdata *Tag = nullptr;

    // ---- tokenizer (own highlighters only) ----
    virtual bool HasTokenizer() const { return false; }
    virtual void StartLine(const QByteArray &line, int lineNumber) { Q_UNUSED(line) Q_UNUSED(lineNumber) }
    virtual void NextToken() {}
    virtual bool AtLineEnd() const { return true; }
    virtual int TokenStart() const { return 0; }
    virtual int TokenEnd() const { return 0; }   // position after the token (Run)
    virtual QByteArray TokenText() const { return {}; }
    virtual int TokenKind() const { return 0; }
    virtual int TokenAttribute() const { return -1; }  // attribute index, -1 for none
    virtual int RangeState() const { return 0; }
    virtual void SetRangeState(int) {}
    virtual void ResetRangeState() {}

    // The highlighter's attributes or word lists changed: editors that use it repaint.
    void NotifyChanged() { emit changed(); }

signals:
    void changed();

protected:
    int AddAttribute(const QString &name, int style, TColor fg, TColor bg = clNone,
                     int scintillaStyle = -1);
    void SortAttributes();

private:
    QString m_defaultFilter;
    QString m_componentName;
    QList<TSynHighlighterAttribute> m_attributes;
    QList<TColor> m_savedBackgrounds;
};

// Word-list helpers shared by the own highlighters: one word a line.
QStringList readWordListFile(const QString &path, bool *found = nullptr);
bool writeWordListFile(const QString &path, const QStringList &lines);
