#pragma once
// The highlighter registry: document type codes and file extensions mapped to
// one shared highlighter (attributes, word lists) and its HighlighterSettings record per
// language, plus the language's stored settings in the settings file and its
// word-list files beside the program. Plain class: editors are coloured by
// apply_highlighter.h, which builds one lexer per editor from this model.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/highlight/highlighter_settings.h"
#include "editor/highlight/syntax_highlighter.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

class IniFile;

// The "edit_" section of a language: how an editor of that language looks.
struct EditorSettings
{
    BgrColor rightEdgeColor = clSilver;
    BgrColor BackgroundColor = clWhite;  // written ("BGC"), never read back
    BgrColor fontColor = clBlack;
    int fontStyle = 0;                 // TFontStyleBit bits
    QString fontName = QStringLiteral("Courier New");
    int fontSize = 10;
    int Options = 0;                   // 1 smart tabs, 2 tabs to spaces, 4 special characters
    int tabWidth = 2;
    int rightEdge = 80;
    BgrColor gutterColor = clBtnFace;
    bool gutterShowLineNumbers = false;
    bool gutterVisible = true;
};

enum TEditorOptionBits { eoBitSmartTabs = 1, eoBitTabsToSpaces = 2, eoBitShowSpecialChars = 4 };

class HighlighterRegistry
{
public:
    HighlighterRegistry();
    ~HighlighterRegistry();
    HighlighterRegistry(const HighlighterRegistry &) = delete;
    HighlighterRegistry &operator=(const HighlighterRegistry &) = delete;

    // Appends an entry; the registry owns the highlighter (one highlighter may be
    // registered under several types; its Tag then holds the later record).
    void registerHighlighter(SyntaxHighlighter *highlighter, ItemKind docType);
    // Keeps a highlighter that no document type or extension reaches.
    void holdHighlighter(SyntaxHighlighter *highlighter);
    QList<SyntaxHighlighter *> heldHighlighters() const;
    // The record of entry index, created on first request.
    HighlighterSettings *getHLData(int index);
    int Count() const { return int(m_entries.size()); }
    ItemKind docTypeAt(int index) const { return m_entries.at(index).docType; }
    SyntaxHighlighter *highlighterAt(int index) const { return m_entries.at(index).data->highlighter; }
    // Upper-case extensions in sorted order with the entry each one leads to.
    QList<QPair<QString, int>> extensions() const { return m_extensions; }

    // Document types that share another type's entry: 3 -> 4, 61 -> 52, 63 -> 27.
    static ItemKind mapDocType(ItemKind docType);
    // The entry for a document: by its type when registered, else by its
    // extension (without the dot, any case); unknown gives entry 0 (General).
    int findEntry(const QString &ext, ItemKind docType) const;
    // First entry whose highlighter reports this language name (any case), -1 when none.
    int findLanguage(const QString &languageName) const;

    // Where word lists, macros and templates live ("<dir>/<language>_keywords.txt"):
    // the program ships them in its folder, a changed list is saved in the
    // user's folder and read from there from then on. Without a user folder
    // lists are saved in the program folder (tests).
    void setProgramDir(const QString &dir) { m_programDir = dir; }
    QString programDir() const { return m_programDir; }
    void setUserDir(const QString &dir) { m_userDir = dir; }
    QString userDir() const { return m_userDir; }
    // The list as it is read: the user's copy when there is one, else the shipped one.
    QString languageFile(const SyntaxHighlighter *hl, const QString &ending) const;
    // Where a changed list is saved (the user's copy).
    QString languageFileForSaving(const SyntaxHighlighter *hl, const QString &ending) const;
    // The settings file used by applyHighlighter when none is passed.
    void setIniFileName(const QString &path) { m_iniFileName = path; }
    QString settingsPath() const { return m_iniFileName; }

    // Reads the editor look of a language; every key missing keeps current's value.
    static EditorSettings readEditorSettings(const IniFile &ini, const QString &componentName,
                                              const EditorSettings &current);
    // Erases and rewrites the "edit_" section.
    static void writeEditorSettings(IniFile &ini, const QString &componentName, const EditorSettings &s);
    // "A<i>", "F<i>", "B<i>" of every attribute in the component's section.
    static void readAttributes(const IniFile &ini, SyntaxHighlighter *hl);
    static void writeAttributes(IniFile &ini, const SyntaxHighlighter *hl);
    static void readExtras(const IniFile &ini, const QString &componentName, HighlighterSettings *data);
    static void writeExtras(IniFile &ini, const QString &componentName, const HighlighterSettings *data);

    // The language's stored settings when not loaded yet: attributes, own
    // word lists, macros, templates and switches (steps after the editor look).
    // docType is the document's type as passed to applyHighlighter (compiler
    // and batch settings are read for types 3, 4 and 6); none takes the entry's.
    // Returns the record that was loaded (the highlighter's Tag).
    HighlighterSettings *loadLanguage(int entry, const IniFile &ini, std::optional<ItemKind> docType = std::nullopt);

    // What OK in the preferences dialog stores for a language: its look, the
    // attributes and the switches; the record is marked not loaded so the
    // next apply reads everything again. The caller then updates the file.
    void writeLanguage(IniFile &ini, HighlighterSettings *data, const EditorSettings &look);
    // The preview text: "edt_samp.<ext>" in the program folder, else the highlighter's sample.
    QString sampleText(const QString &ext, const SyntaxHighlighter *hl) const;

    // Keyboard-macro lines as the preferences dialog stores them: key character
    // (digit or letter, upper-cased), optional "_", a blank and the text; other
    // lines are dropped. Sorted, duplicates ignored.
    static QStringList filterMacroLines(const QStringList &memoLines);
    // On false `error` gives the system's reason; the file keeps what it held.
    bool saveMacros(HighlighterSettings *data, const QStringList &memoLines, QString *error = nullptr);
    bool saveTemplates(HighlighterSettings *data, const QStringList &lines, QString *error = nullptr);
    bool saveWordList(const SyntaxHighlighter *hl, const QString &ending, const QStringList &lines,
                      QString *error = nullptr);

    // Compiler and batch settings of types 4 and 6 are read by their own owner.
    std::function<void(ItemKind mappedDocType, const IniFile &ini)> LoadCompilerSettings;

private:
    struct Entry {
        ItemKind docType;
        HighlighterSettings *data;
    };
    std::vector<Entry> m_entries;
    std::vector<std::unique_ptr<HighlighterSettings>> m_data;
    std::vector<std::unique_ptr<SyntaxHighlighter>> m_owned;
    QList<QPair<QString, int>> m_extensions;  // sorted by extension, case-insensitive, stable
    QList<SyntaxHighlighter *> m_held;
    QString m_programDir;
    QString m_userDir;
    QString m_iniFileName;
};

} // namespace zorvo
