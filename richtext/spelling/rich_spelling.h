#pragma once
// Spell checking of one rich-text editor window: the language box on the
// bottom tool panel with its menu ("Edit User Words", "Edit Ignored Words"),
// the page's language (RichTextEditorWindow::spellLanguage), red wavy marks
// under misspelled words (drawn over the document, never part of it), the
// suggestions and "Add to Dictionary" / "Ignore Word" in the context menu,
// the personal dictionary and the ignore list of the chosen language.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTextCursor>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTextBlock;

namespace zorvo {

class DictionaryEditDialog;
class RichTextEditorWindow;
class SpellChecker;
class SpellLanguageComboBox;

class RichSpelling : public QObject
{
    Q_OBJECT
public:
    explicit RichSpelling(RichTextEditorWindow *window);
    ~RichSpelling() override;

    // Gives every new rich-text window its spell checking.
    static void install();
    static RichSpelling *of(RichTextEditorWindow *window);

    SpellLanguageComboBox *languageBox = nullptr;
    QMenu *languageMenu = nullptr; // the box's own menu
    QAction *editUserWordsAction = nullptr;
    QAction *editIgnoredWordsAction = nullptr;
    QAction *addToDictionaryAction = nullptr;
    QAction *ignoreWordAction = nullptr;

    SpellChecker *spellChecker() const { return m_checker.get(); }
    QStringList ignoreList() const { return m_ignoreList; }
    bool ignoreListChanged() const { return m_ignoreListChanged; }
    bool dictionaryPrepared() const { return m_prepared; }
    QString personalDictionaryFile() const { return m_personalFile; }
    QString ignoreListFile() const { return m_ignoreFile; }

    // The user chose an item of the box: it becomes the page's language.
    void languageChosen(int index);
    // The box's item changed: ignore list, personal dictionary, marks.
    void languageChanged();
    // The personal dictionary and ignore-list files of the box's language.
    void prepareUserDictionary();
    // Chooses the box's item for the page's stored language (after opening).
    void selectSpellLanguage();
    // Whether the word is marked as misspelled.
    bool isMisspelled(const QString &word);

    // The suggestions for the misspelled word at the caret at the top of
    // `menu` (items whose data is 100 or more are the suggestions).
    void addSpellSuggestions(QMenu *menu);
    // A suggestion replaces the selected misspelled word.
    void suggestionChosen(QAction *action);
    void addToDictionary();
    void ignoreWord();
    // "Edit User Words" (tag 1) and "Edit Ignored Words" (tag 2).
    void editUserWords(int tag);
    // How the dictionary editor is shown (tests answer it without a modal loop).
    static std::function<int(DictionaryEditDialog *)> &execDictionaryEditor();

    // Checks the whole document now and shows the marks.
    void checkSpelling();
    // The marks of the whole document, in its order: one selection per
    // misspelled word. (The view is given those of the part it shows.)
    QList<QTextCursor> misspellings() const;
    // The misspelled word at the caret, selected in `word`; false when none.
    bool misspelledWordAtCaret(QTextCursor *word = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void documentChanged(int position, int removed, int added);
    void checkPending();
    void checkBlocks(const QTextBlock &first, const QTextBlock &last);
    void showMarks();
    bool checkingOn() const;
    void writeIgnoreList();
    void loadIgnoreList();
    void setIgnoreList(const QStringList &words);
    void recreateChecker();

    RichTextEditorWindow *m_window;
    std::unique_ptr<SpellChecker> m_checker;
    QStringList m_ignoreList;       // sorted, case-insensitive
    QSet<QString> m_ignoreSet;      // the same words, case-folded
    bool m_ignoreListChanged = false;
    bool m_prepared = false;
    QString m_personalFile;
    QString m_ignoreFile;
    bool m_marksShown = false; // the view holds marks of this class
    int m_dirtyFrom = -1;
    int m_dirtyTo = -1;
    bool m_checkQueued = false;
};

} // namespace zorvo
