/*
 * Adds spell checking to an editor window: a language box, context menu items and red underlines.
 * An edit widens a pending range in documentChanged(); checkPending() then checks the paragraphs
 * of that range once, and checkBlocks() stores the misspelled words with each paragraph.
 * showMarks() draws the stored words near the visible part as extra selections, so scrolling draws
 * again without checking again. A change of language goes through languageChanged(), which loads
 * the dictionary and the ignore list before it checks the whole document. The menu items work on
 * the word at the caret, found afresh each time.
 */
#include "richtext/spelling/rich_spelling.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/editor/view_band.h"
#include "richtext/spelling/dictionary_edit_dialog.h"
#include "richtext/spelling/spell_checker.h"
#include "richtext/spelling/spell_language_combo_box.h"
#include "richtext/spelling/word_list_file.h"

namespace zorvo {

namespace {

// Marks this class puts among the view's extra selections carry this property.
constexpr int SpellMarkProperty = QTextFormat::UserProperty + 0x39A;
// Menu actions whose data is this or more count as suggestions of the last opening and are removed
// at the next one, so other items of the menu must keep their data below it.
constexpr int FirstSuggestionTag = 100;

QTextCharFormat markFormat()
{
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    f.setUnderlineColor(Qt::red);
    f.setProperty(SpellMarkProperty, true);
    return f;
}

// The misspelled words of one paragraph, kept with it: where each begins in
// the paragraph and how long it is. An edit elsewhere leaves them as they
// are; the paragraphs an edit touches are checked again.
class SpellMarksOfBlock : public QTextBlockUserData
{
public:
    // The paragraph owns this object once setUserData() got it, and deletes it when other data is
    // set or the paragraph goes.
    explicit SpellMarksOfBlock(QList<SpellWord> words) : words(std::move(words)) {}
    QList<SpellWord> words;
};

// The marks of a paragraph; an edit not yet checked again may have left
// some beyond its end, and those are left out.
QList<SpellWord> spellMarksOfBlock(const QTextBlock &block)
{
    // The length of a paragraph counts its separator: "teh" has length 4, so a mark of 0 + 3
    // stays. Cut down to "te" the length is 3, and the same mark is left out.
    const auto *marks = dynamic_cast<const SpellMarksOfBlock *>(block.userData());
    QList<SpellWord> words;
    if (marks)
        for (const SpellWord &w : marks->words)
            if (w.start + w.length < block.length())
                words << w;
    return words;
}

// Selects the word, turning its place within the paragraph into positions in the document.
QTextCursor spellMarkCursor(QTextDocument *doc, const QTextBlock &block, const SpellWord &word)
{
    QTextCursor c(doc);
    c.setPosition(block.position() + word.start);
    c.setPosition(block.position() + word.start + word.length, QTextCursor::KeepAnchor);
    return c;
}

// One dialog serves all windows. It belongs to the window that first opened it; the QPointer turns
// null when it is deleted, and editUserWords() then makes another.
QPointer<DictionaryEditDialog> &dictionaryEditor()
{
    static QPointer<DictionaryEditDialog> dialog;
    return dialog;
}

QStringList sortedWords(QStringList words)
{
    words.sort(Qt::CaseInsensitive);
    return words;
}

} // namespace

// Returned by reference so that the way the dialog is run can be replaced. A replacement has to
// return QDialog::Accepted for the edits to be taken over.
std::function<int(DictionaryEditDialog *)> &RichSpelling::execDictionaryEditor()
{
    static std::function<int(DictionaryEditDialog *)> exec = [](DictionaryEditDialog *d) { return d->exec(); };
    return exec;
}

void RichSpelling::install()
{
    // The constructor makes the window the parent, which then deletes the object. Each call of
    // install() adds a hook, so a second one would give new windows two of these.
    RichTextEditorWindow::hooks().onCreated.push_back([](RichTextEditorWindow *w) { new RichSpelling(w); });
}

RichSpelling *RichSpelling::of(RichTextEditorWindow *window)
{
    return window ? window->findChild<RichSpelling *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

RichSpelling::RichSpelling(RichTextEditorWindow *window)
    : QObject(window), m_window(window), m_checker(std::make_unique<SpellChecker>())
{
    setObjectName(QStringLiteral("spelling"));
    languageBox = new SpellLanguageComboBox;
    languageBox->setToolTip(QStringLiteral("Spell checking language"));
    window->paraStyleLayout->addWidget(languageBox);
    // The box gets a plain pointer while m_checker keeps the ownership, so whoever replaces the
    // checker must give the box the new one first; see recreateChecker().
    languageBox->setSpellChecker(m_checker.get());

    languageMenu = new QMenu(languageBox);
    languageMenu->setObjectName(QStringLiteral("Popup_language"));
    editUserWordsAction = languageMenu->addAction(QStringLiteral("Edit User Words"));
    // The data of these two actions, 1 and 2, is the tag from which editUserWords() picks the page
    // to open.
    editUserWordsAction->setData(1);
    editIgnoredWordsAction = languageMenu->addAction(QStringLiteral("Edit Ignored Words"));
    editIgnoredWordsAction->setData(2);
    for (QAction *a : {editUserWordsAction, editIgnoredWordsAction})
        connect(a, &QAction::triggered, this, [this, a] { editUserWords(a->data().toInt()); });
    languageBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(languageBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { languageMenu->popup(languageBox->mapToGlobal(pos)); });
    // Sent for a choice by the user, not for an index set by code; selectSpellLanguage() therefore
    // calls languageChanged() itself. The language code has to be stored first, since checkingOn()
    // reads it during the check.
    connect(languageBox, &QComboBox::activated, this, [this](int index) {
        languageChosen(index);
        languageChanged();
    });

    QMenu *menu = window->contextMenu;
    menu->addSeparator();
    addToDictionaryAction = menu->addAction(QStringLiteral("Add to Dictionary"));
    addToDictionaryAction->setObjectName(QStringLiteral("addToDictionaryAction"));
    ignoreWordAction = menu->addAction(QStringLiteral("Ignore Word"));
    ignoreWordAction->setObjectName(QStringLiteral("ignoreWordAction"));
    connect(addToDictionaryAction, &QAction::triggered, this, &RichSpelling::addToDictionary);
    connect(ignoreWordAction, &QAction::triggered, this, &RichSpelling::ignoreWord);
    // The suggestions depend on the word at the caret, so they are made anew at each opening of
    // the menu.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { addSpellSuggestions(menu); });

    connect(window->document().textDocument(), &QTextDocument::contentsChange, this,
            &RichSpelling::documentChanged);
    // The view holds the marks of the part it shows: scrolled or resized,
    // it gets those of its new part.
    connect(window->documentView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_marksShown || checkingOn())
            showMarks();
    });
    window->documentView->viewport()->installEventFilter(this);
    connect(window, &RichTextEditorWindow::documentOpened, this, &RichSpelling::selectSpellLanguage);
    // The box starts at "No Spellcheck".
    languageChanged();
}

RichSpelling::~RichSpelling()
{
    // Words ignored in this window are kept for the next time the language is used.
    if (m_ignoreListChanged && !m_ignoreList.isEmpty())
        writeIgnoreList();
}

// ---------------------------------------------------------------------------
// The language

void RichSpelling::languageChosen(int index)
{
    if (!languageBox->spellChecker())
        return;
    // Index 0 is "No Spellcheck" and is stored as code 0.
    m_window->spellLanguage = index > 0 ? spellLanguageCode(languageBox->record(index)) : 0;
    // The next save stores the language.
    m_window->setModified(true);
    m_window->documentView->setFocus();
}

void RichSpelling::languageChanged()
{
    const bool none = languageBox->currentIndex() <= 0;
    QPalette p = languageBox->palette();
    if (none) {
        p.setColor(QPalette::Base, languageBox->palette().color(QPalette::Button));
        languageBox->setPalette(p);
        m_prepared = false;
    } else {
        // Has to come before prepareUserDictionary(): until then m_ignoreFile still names the file
        // of the former language, to which these words belong. After "No Spellcheck" the list and
        // its flag are left alone, so unsaved words are written here at the next choice or by the
        // destructor.
        if (m_ignoreListChanged && !m_ignoreList.isEmpty())
            writeIgnoreList();
        languageBox->setPalette(QPalette());
        prepareUserDictionary();
        // Reads m_ignoreFile, which prepareUserDictionary() has just set.
        loadIgnoreList();
        m_ignoreListChanged = false;
    }
    editUserWordsAction->setEnabled(!none);
    editIgnoredWordsAction->setEnabled(!none);
    // Runs without a language too: the check then finds checking off and takes the old marks away.
    checkSpelling();
}

void RichSpelling::prepareUserDictionary()
{
    m_prepared = false;
    if (languageBox->currentIndex() <= 0)
        return;
    // Checking a word loads the language.
    m_checker->isCorrect(QStringLiteral("test"));
    if (!m_checker->isLoaded() && !m_checker->lastError().isEmpty())
        DialogService::showMessage(m_checker->lastError(), m_window);
    // The ignore list's file name is derived from that of the personal dictionary, hence the
    // order.
    m_personalFile = personalDictionaryFromCommand(languageBox->currentRecord().command, homeFolder());
    m_ignoreFile = ignoreListFileFor(m_personalFile);
    m_prepared = true;
}

void RichSpelling::selectSpellLanguage()
{
    const int code = m_window->spellLanguage;
    // A document without a language code puts the box back to its first entry, which turns
    // checking off.
    const int index = code > 0 ? selectSpellLanguageIndex(languageBox->languageItems(), code) : 0;
    languageBox->setItemIndex(index);
    languageChanged();
}

bool RichSpelling::checkingOn() const
{
    // All three must hold: the window has a language code, the dictionary was prepared, and the
    // box is past its first entry. Setting spellLanguage alone marks nothing until
    // selectSpellLanguage() or a choice in the box follows.
    return m_window->spellLanguage > 0 && m_prepared && languageBox->currentIndex() > 0;
}

bool RichSpelling::isMisspelled(const QString &word)
{
    if (!checkingOn() || word.isEmpty())
        return false;
    // Ignored words are compared without regard to case: ignoring "Foo" also passes "FOO" and
    // "foo". The checker gets the word as written.
    if (m_ignoreSet.contains(word.toCaseFolded()))
        return false;
    return !m_checker->isCorrect(word);
}

// ---------------------------------------------------------------------------
// The ignore list

void RichSpelling::setIgnoreList(const QStringList &words)
{
    // The sorted list is what the file and the dialog get, the set is what isMisspelled() looks
    // words up in. Change both through here, or they no longer agree.
    m_ignoreList = sortedWords(words);
    m_ignoreSet.clear();
    for (const QString &w : m_ignoreList)
        m_ignoreSet.insert(w.toCaseFolded());
}

void RichSpelling::loadIgnoreList()
{
    QStringList lines;
    QString error;
    if (!readWordListFile(m_ignoreFile, lines, &error))
        DialogService::showMessage(error, m_window);
    QStringList words;
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            words << line.trimmed();
    // Done after a failed read as well, so the words of the former language do not stay in force.
    setIgnoreList(words);
}

void RichSpelling::writeIgnoreList()
{
    QString error;
    // With no file to write to, the words hold for this window only and the flag stays set.
    if (m_ignoreFile.isEmpty())
        return;
    if (!writeWordListFile(m_ignoreFile, m_ignoreList, &error))
        DialogService::showMessage(error, m_window);
    else
        m_ignoreListChanged = false;
}

// ---------------------------------------------------------------------------
// Marks

void RichSpelling::documentChanged(int position, int /*removed*/, int added)
{
    // A start of -1 means that nothing is pending. Changes before the next check are merged into
    // one range: 1 character added at 5 and then 3 at 10 give 5 to 13.
    const int from = position;
    const int to = position + added;
    m_dirtyFrom = m_dirtyFrom < 0 ? from : std::min(m_dirtyFrom, from);
    m_dirtyTo = std::max(m_dirtyTo, to);
    if (!m_checkQueued) {
        // One timer serves all changes until it fires, so a burst of edits is checked once, from
        // the event loop, after the edit that queued it is over.
        m_checkQueued = true;
        QTimer::singleShot(0, this, &RichSpelling::checkPending);
    }
}

void RichSpelling::checkPending()
{
    m_checkQueued = false;
    // checkSpelling() may have covered the whole document since the timer was set, and then
    // nothing is left to do.
    if (m_dirtyFrom < 0)
        return;
    QTextDocument *doc = m_window->document().textDocument();
    // characterCount() includes the last paragraph separator, so an empty document has 1 and its
    // last position is 0. Text deleted since the change was noted can leave the range beyond the
    // end; clamping brings it back.
    const int last = std::max(0, doc->characterCount() - 1);
    const QTextBlock first = doc->findBlock(std::clamp(m_dirtyFrom, 0, last));
    const QTextBlock end = doc->findBlock(std::clamp(m_dirtyTo, 0, last));
    m_dirtyFrom = m_dirtyTo = -1;
    if (!first.isValid() || !end.isValid())
        return;
    checkBlocks(first, end);
    // Also needed with checking off while marks are still on show, or they would stay.
    if (m_marksShown || checkingOn())
        showMarks();
}

void RichSpelling::checkSpelling()
{
    // The whole document is checked now, so a check still queued finds nothing pending.
    m_dirtyFrom = m_dirtyTo = -1;
    QTextDocument *doc = m_window->document().textDocument();
    checkBlocks(doc->begin(), doc->lastBlock());
    showMarks();
}

// Checks the paragraphs from `first` to `last`, both included. With checking off it finds no marks
// and so clears the stored ones. It does not touch the view; showMarks() has to follow.
void RichSpelling::checkBlocks(const QTextBlock &first, const QTextBlock &last)
{
    const bool on = checkingOn();
    const QString wordChars = on ? m_checker->wordCharacters() : QString();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QList<SpellWord> marks;
        if (on) {
            const QString text = b.text();
            for (const SpellWord &w : spellWords(text, wordChars))
                if (isMisspelled(text.mid(w.start, w.length)))
                    marks << w;
        }
        if (!marks.isEmpty())
            b.setUserData(new SpellMarksOfBlock(std::move(marks)));
        else if (b.userData())
            b.setUserData(nullptr);
        if (b == last)
            break;
    }
}

// Collects the stored marks of the whole document, not just those on show.
QList<QTextCursor> RichSpelling::misspellings() const
{
    QList<QTextCursor> marks;
    QTextDocument *doc = m_window->document().textDocument();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (const SpellWord &w : spellMarksOfBlock(b))
            marks << spellMarkCursor(doc, b, w);
    return marks;
}

void RichSpelling::showMarks()
{
    RichTextView *view = m_window->documentView;
    QList<QTextEdit::ExtraSelection> selections;
    // The view has one list for extra selections of every kind: those without the property belong
    // to others and are kept, while the spelling marks are built anew.
    for (const QTextEdit::ExtraSelection &s : view->extraSelections())
        if (!s.format.hasProperty(SpellMarkProperty))
            selections << s;
    // The marks of the part shown and of a screen's height above and below
    // it: what a key or a little scrolling needs, however long the page.
    QTextDocument *doc = m_window->document().textDocument();
    const int shownHeight = view->viewport()->height();
    const int screenHeight = view->screen() ? view->screen()->geometry().height() : 0;
    // With a view 600 high on a screen of 1080, scrolled to 2000, the reach is 1080 and the band
    // runs from 920 to 3680.
    const int reach = std::max(shownHeight, screenHeight);
    const qreal top = view->verticalScrollBar()->value();
    const QTextCharFormat format = markFormat();
    // Remembers whether this pass drew a mark, so that callers know there is something to take
    // away once checking is off.
    m_marksShown = false;
    for (const QTextBlock &b : blocksInBand(doc, top - reach, top + shownHeight + reach)) {
        for (const SpellWord &w : spellMarksOfBlock(b)) {
            selections << QTextEdit::ExtraSelection{spellMarkCursor(doc, b, w), format};
            m_marksShown = true;
        }
    }
    view->setExtraSelections(selections);
}

bool RichSpelling::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport already has its new size when the event arrives, so showMarks() measures the
    // right band. The event is passed on and not swallowed.
    if (event->type() == QEvent::Resize && watched == m_window->documentView->viewport()
        && (m_marksShown || checkingOn()))
        showMarks();
    return QObject::eventFilter(watched, event);
}

bool RichSpelling::misspelledWordAtCaret(QTextCursor *word)
{
    if (!checkingOn())
        return false;
    const QTextCursor caret = m_window->documentView->textCursor();
    const QTextBlock block = caret.block();
    if (!block.isValid())
        return false;
    const QString text = block.text();
    // A selection counts by its start: addSpellSuggestions() selects the whole word, and the caret
    // at its end might otherwise be taken for the next place.
    const int inBlock = (caret.hasSelection() ? caret.selectionStart() : caret.position()) - block.position();
    const SpellWord w = spellWordAt(text, m_checker->wordCharacters(), inBlock);
    if (w.length == 0 || !isMisspelled(text.mid(w.start, w.length)))
        return false;
    // The caller may pass null to ask only whether there is such a word. `word` is left untouched
    // when the answer is no.
    if (word) {
        *word = QTextCursor(block);
        word->setPosition(block.position() + w.start);
        word->setPosition(block.position() + w.start + w.length, QTextCursor::KeepAnchor);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The context menu

void RichSpelling::addSpellSuggestions(QMenu *menu)
{
    // Works on a copy of the list, since the loop takes actions out of the menu.
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (a->data().toInt() >= FirstSuggestionTag) {
            menu->removeAction(a);
            a->deleteLater();
        }
    }
    QTextCursor word;
    const bool onWord = m_window->spellLanguage > 0 && misspelledWordAtCaret(&word);
    addToDictionaryAction->setEnabled(onWord);
    ignoreWordAction->setEnabled(onWord);
    if (!onWord)
        return;
    // The selection is what suggestionChosen() replaces later, so it has to be set before a
    // suggestion can be picked.
    m_window->documentView->setTextCursor(word);
    const QStringList suggestions = m_checker->suggestions(word.selectedText());
    // Each item goes in before this same action, which keeps the suggestions in the checker's
    // order at the top of the menu.
    QAction *top = menu->actions().value(0);
    for (int i = 0; i < suggestions.size(); ++i) {
        QString caption = suggestions[i];
        // A single "&" would be shown as a shortcut mark, so it is doubled in the caption; the
        // property keeps the word as it is to be inserted.
        auto *a = new QAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
        a->setData(FirstSuggestionTag + i);
        a->setProperty("suggestion", suggestions[i]);
        connect(a, &QAction::triggered, this, [this, a] { suggestionChosen(a); });
        menu->insertAction(top, a);
    }
    if (!suggestions.isEmpty()) {
        QAction *separator = new QAction(menu);
        separator->setSeparator(true);
        // Tagged like the suggestions so that it goes with them: three suggestions have 100 to 102
        // and the separator 103.
        separator->setData(FirstSuggestionTag + int(suggestions.size()));
        menu->insertAction(top, separator);
    }
}

void RichSpelling::suggestionChosen(QAction *action)
{
    if (!action || action->data().toInt() < FirstSuggestionTag)
        return;
    RichTextView *view = m_window->documentView;
    QTextCursor c = view->textCursor();
    // Without a selection the word would be inserted beside the old one and not in its place.
    if (!c.hasSelection() || view->isReadOnly())
        return;
    c.beginEditBlock();
    // Inserting replaces the selected word. The change reaches documentChanged() like typing does,
    // so the paragraph is checked again without a call here.
    c.insertText(action->property("suggestion").toString());
    c.endEditBlock();
    view->setTextCursor(c);
}

void RichSpelling::addToDictionary()
{
    QTextCursor word;
    if (!misspelledWordAtCaret(&word))
        return;
    QString error;
    if (!m_checker->addToUserDictionary(word.selectedText(), &error)) {
        DialogService::showMessage(error, m_window);
        return;
    }
    // The word may stand anywhere in the document, so checking its own paragraph would not be
    // enough.
    checkSpelling();
}

void RichSpelling::ignoreWord()
{
    QTextCursor word;
    if (!misspelledWordAtCaret(&word))
        return;
    QStringList words = m_ignoreList;
    words << word.selectedText();
    setIgnoreList(words);
    // The word counts at once but is not written here; languageChanged() or the destructor saves
    // the list.
    m_ignoreListChanged = true;
    checkSpelling();
}

// ---------------------------------------------------------------------------
// The dictionary editor

void RichSpelling::recreateChecker()
{
    m_checker->reload();
    auto fresh = std::make_unique<SpellChecker>();
    fresh->ignoreRules = m_checker->ignoreRules;
    // The box must let go of the old checker before the move below deletes it. The ignore rules
    // are copied because a new checker starts without those set on the old one.
    languageBox->setSpellChecker(fresh.get());
    m_checker = std::move(fresh);
}

void RichSpelling::editUserWords(int tag)
{
    if (languageBox->currentIndex() <= 0)
        return;
    QPointer<DictionaryEditDialog> &dialog = dictionaryEditor();
    if (!dialog)
        dialog = new DictionaryEditDialog(m_window->window());
    // Tag 1 opens page 0 and tag 2 page 1; other values are held to these two.
    dialog->pages->setCurrentIndex(std::clamp(tag - 1, 0, 1));
    dialog->setWindowTitle(languageBox->currentText());
    QStringList userWords;
    QString error;
    // The personal dictionary is read and written in the character set of the language's record;
    // the ignore list is handled without naming one.
    const QString charset = languageBox->currentRecord().charset;
    if (!readWordListFile(m_personalFile, userWords, &error, charset)) {
        DialogService::showMessage(error, m_window);
        return;
    }
    // The ignored words come from memory and not from their file, so those ignored in this window
    // but not yet saved are shown too.
    dialog->setWords(userWords, m_ignoreList);
    // The dialog runs an event loop of its own, during which its parent window may be closed and
    // the dialog deleted with it, so the pointer is tested again.
    if (execDictionaryEditor()(dialog) != QDialog::Accepted || !dialog)
        return;
    const bool ignoredChanged = dialog->ignoredWordsModified();
    const bool userChanged = dialog->userWordsModified();
    // Has to come before the added words: languageChanged() below reads the ignore list back from
    // its file, which must hold the new words by then.
    if (ignoredChanged) {
        const QStringList words = dialog->ignoredWords();
        if (!writeWordListFile(m_ignoreFile, words, &error))
            DialogService::showMessage(error, m_window);
        setIgnoreList(words);
        m_ignoreListChanged = false;
    }
    if (userChanged) {
        if (!writeWordListFile(m_personalFile, dialog->userWords(), &error, charset)) {
            DialogService::showMessage(error, m_window);
        } else {
            // The checker reads the personal dictionary only when it loads.
            recreateChecker();
            // The new checker has no language loaded yet; this loads it with the new words and
            // reads the ignore list again.
            languageChanged();
        }
    }
    // A change to the ignored words alone does not pass through languageChanged(), so the marks
    // are brought up to date here.
    if (ignoredChanged || userChanged)
        checkSpelling();
}

} // namespace zorvo
