/*
 * Builds the search dialog and the replace dialog that extends it by one row. The widgets
 * themselves hold the options and texts: setters write to them and getters read them back.
 * Histories come in as text with one entry per line, live as combo box items while the dialog is
 * open and go out as text again. Accepting first moves the typed text to the top of its list, so
 * the new entry is in the history only after that; cancelling leaves the lists as they were.
 */
#include "editor/search/text_search_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/search/search_state.h"

namespace zorvo {

namespace {
// Limits only the text handed back: of 12 items in a box the first 10, the newest, go out, and the
// box keeps all 12.
constexpr int kHandedBackEntries = 10;

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Replaces the list but keeps what the edit field shows. Clearing empties the field and adding
// items to an empty box selects the first one, so without the saved text a history set after the
// search text would overwrite it.
void setComboItems(QComboBox *combo, const QStringList &items)
{
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    combo->setEditText(text);
}
} // namespace

// Reorders a copy of the items and refills the box from it: "a", "b", "c" with the text "c"
// becomes "c", "a", "b". An empty text returns before the box is touched.
void pushComboHistory(QComboBox *combo, const QString &text, int maxItems)
{
    if (text.isEmpty())
        return;
    QStringList items = comboItems(combo);
    pushHistory(items, text, maxItems);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(0);
    combo->setEditText(text);
}

TextSearchDialog::TextSearchDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TextSearchDialog"));
    setWindowTitle(QStringLiteral("Search Text"));
    auto *layout = new QVBoxLayout(this);
    // Only row 0 is filled here; TextReplaceDialog puts its own row 1 into the same grid, which
    // keeps both labels and both fields aligned.
    textGrid = new QGridLayout;
    searchTextCombo = new QComboBox(this);
    searchTextCombo->setEditable(true);
    // Keeps Enter from adding the typed text as an item; entries are added by pushComboHistory
    // alone, which also removes duplicates.
    searchTextCombo->setInsertPolicy(QComboBox::NoInsert);
    searchTextCombo->setMinimumWidth(240);
    auto *searchLabel = new QLabel(QStringLiteral("&Search for:"), this);
    searchLabel->setBuddy(searchTextCombo);
    textGrid->addWidget(searchLabel, 0, 0);
    textGrid->addWidget(searchTextCombo, 0, 1);
    layout->addLayout(textGrid);

    auto *row = new QHBoxLayout;
    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    auto *ol = new QVBoxLayout(options);
    caseSensitiveCheck = new QCheckBox(QStringLiteral("C&ase sensitivity"), options);
    wholeWordsCheck = new QCheckBox(QStringLiteral("&Whole words only"), options);
    fromCaretCheck = new QCheckBox(QStringLiteral("Search from &caret"), options);
    selectedOnlyCheck = new QCheckBox(QStringLiteral("&Selected text only"), options);
    for (QCheckBox *c : {caseSensitiveCheck, wholeWordsCheck, fromCaretCheck, selectedOnlyCheck})
        ol->addWidget(c);
    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto *dl = new QVBoxLayout(direction);
    forwardRadio = new QRadioButton(QStringLiteral("&Forward"), direction);
    backwardRadio = new QRadioButton(QStringLiteral("&Backward"), direction);
    forwardRadio->setChecked(true);
    dl->addWidget(forwardRadio);
    dl->addWidget(backwardRadio);
    dl->addStretch();
    row->addWidget(options);
    row->addWidget(direction);
    layout->addLayout(row);

    auto *buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    okButton->setDefault(true);
    // QDialog::accept is virtual, so OK still reaches TextSearchDialog::accept and the histories
    // are updated before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TextSearchDialog::directionBackward() const { return backwardRadio->isChecked(); }
// The two radio buttons share a parent and exclude each other, so checking one clears the other;
// neither is ever unchecked directly.
void TextSearchDialog::setDirectionBackward(bool on) { (on ? backwardRadio : forwardRadio)->setChecked(true); }
bool TextSearchDialog::MatchCase() const { return caseSensitiveCheck->isChecked(); }
void TextSearchDialog::setMatchCase(bool on) { caseSensitiveCheck->setChecked(on); }
bool TextSearchDialog::startAtCaret() const { return fromCaretCheck->isChecked(); }
void TextSearchDialog::setStartAtCaret(bool on) { fromCaretCheck->setChecked(on); }
bool TextSearchDialog::selectedOnly() const { return selectedOnlyCheck->isChecked(); }
void TextSearchDialog::setSelectedOnly(bool on) { selectedOnlyCheck->setChecked(on); }
bool TextSearchDialog::wholeWordsOnly() const { return wholeWordsCheck->isChecked(); }
void TextSearchDialog::setWholeWordsOnly(bool on) { wholeWordsCheck->setChecked(on); }
QString TextSearchDialog::findText() const { return searchTextCombo->currentText(); }
void TextSearchDialog::setFindText(const QString &text) { searchTextCombo->setEditText(text); }
QString TextSearchDialog::findHistory() const { return historyText(comboItems(searchTextCombo), kHandedBackEntries); }
void TextSearchDialog::setFindHistory(const QString &history) { setComboItems(searchTextCombo, historyLines(history)); }

void TextSearchDialog::updateHistories()
{
    pushComboHistory(searchTextCombo, searchTextCombo->currentText());
}

void TextSearchDialog::accept()
{
    updateHistories();
    QDialog::accept();
}

TextReplaceDialog::TextReplaceDialog(QWidget *parent)
    : TextSearchDialog(parent)
{
    setObjectName(QStringLiteral("TextReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace text"));
    replaceTextCombo = new QComboBox(this);
    replaceTextCombo->setEditable(true);
    replaceTextCombo->setInsertPolicy(QComboBox::NoInsert);
    auto *label = new QLabel(QStringLiteral("&Replace with:"), this);
    label->setBuddy(replaceTextCombo);
    textGrid->addWidget(label, 1, 0);
    textGrid->addWidget(replaceTextCombo, 1, 1);
    // The replace field is created after the base constructor's widgets, so without this Tab would
    // reach it only after the buttons.
    setTabOrder(searchTextCombo, replaceTextCombo);
}

QString TextReplaceDialog::replaceWith() const { return replaceTextCombo->currentText(); }
void TextReplaceDialog::setReplaceWith(const QString &text) { replaceTextCombo->setEditText(text); }
QString TextReplaceDialog::replaceHistory() const { return historyText(comboItems(replaceTextCombo), kHandedBackEntries); }
void TextReplaceDialog::setReplaceHistory(const QString &history) { setComboItems(replaceTextCombo, historyLines(history)); }

// The base call records the search text, which would otherwise be left out here. An empty
// replacement is valid but adds no history entry.
void TextReplaceDialog::updateHistories()
{
    TextSearchDialog::updateHistories();
    pushComboHistory(replaceTextCombo, replaceTextCombo->currentText());
}

} // namespace zorvo
