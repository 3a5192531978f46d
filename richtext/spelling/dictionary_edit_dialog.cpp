/*
 * Shows two lists of words as plain text, one word a line, and hands the lines back as lists. A
 * caller fills the pages with setWords(), runs the dialog and reads the lists once it was
 * accepted. The modified flag of each page's document is the record of whether the user changed
 * that list, so code that replaces the text has to look after the flag as well. OK runs through
 * acceptWords(), which tidies changed lists before it closes the dialog.
 */
#include "richtext/spelling/dictionary_edit_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace zorvo {

namespace {

QStringList linesOf(const QPlainTextEdit *edit)
{
    QStringList lines;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    // An empty list is no list with one empty line.
    if (lines.size() == 1 && lines.first().isEmpty())
        lines.clear();
    return lines;
}

} // namespace

DictionaryEditDialog::DictionaryEditDialog(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form_edit_dictionary"));
    resize(257, 304);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("pages"));
    userWordsEdit = new QPlainTextEdit;
    userWordsEdit->setObjectName(QStringLiteral("Memo_user_words"));
    ignoredWordsEdit = new QPlainTextEdit;
    ignoredWordsEdit->setObjectName(QStringLiteral("Memo_ignored_words"));
    for (QPlainTextEdit *e : {userWordsEdit, ignoredWordsEdit})
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
    pages->addTab(userWordsEdit, QStringLiteral("Added Words"));
    pages->addTab(ignoredWordsEdit, QStringLiteral("Ignored Words"));
    layout->addWidget(pages, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("okButton"));
    // Neither button is a default one, so the Enter key does not close the dialog from another
    // control such as the tab bar.
    okButton->setDefault(false);
    okButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &DictionaryEditDialog::acceptWords);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Centred on the main window (its parent's top window).
    if (parent && parent->window())
        move(parent->window()->geometry().center() - rect().center());
}

void DictionaryEditDialog::setWords(const QStringList &userWords, const QStringList &ignoredWords)
{
    userWordsEdit->setPlainText(userWords.join(QLatin1Char('\n')));
    ignoredWordsEdit->setPlainText(ignoredWords.join(QLatin1Char('\n')));
    userWordsEdit->document()->setModified(false);
    ignoredWordsEdit->document()->setModified(false);
}

QStringList DictionaryEditDialog::userWords() const
{
    return linesOf(userWordsEdit);
}

QStringList DictionaryEditDialog::ignoredWords() const
{
    return linesOf(ignoredWordsEdit);
}

bool DictionaryEditDialog::userWordsModified() const
{
    return userWordsEdit->document()->isModified();
}

bool DictionaryEditDialog::ignoredWordsModified() const
{
    return ignoredWordsEdit->document()->isModified();
}

void DictionaryEditDialog::showEvent(QShowEvent *event)
{
    // Showing the dialog clears the flag of the ignored words only; that of the added words stays
    // as it was.
    QDialog::showEvent(event);
    ignoredWordsEdit->document()->setModified(false);
}

void DictionaryEditDialog::removeBlankLines(QPlainTextEdit *edit)
{
    QStringList lines;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    // Going down from the last index, a removal moves only lines already looked at: of "a", "",
    // "b" the middle one goes and "a" is still at index 0. Lines that stay keep their outer
    // blanks, as trimming serves the test alone.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i].trimmed().isEmpty())
            lines.removeAt(i);
    // Read before the text is replaced and put back after it, so that userWordsModified() and
    // ignoredWordsModified() still report the user's edit once OK has tidied the list.
    const bool modified = edit->document()->isModified();
    edit->setPlainText(lines.join(QLatin1Char('\n')));
    edit->document()->setModified(modified);
}

void DictionaryEditDialog::acceptWords()
{
    for (QPlainTextEdit *e : {userWordsEdit, ignoredWordsEdit})
        if (e->document()->isModified())
            removeBlankLines(e);
    // Comes last: whoever waits for the dialog reads the lists after this, with the blank lines
    // gone.
    accept();
}

} // namespace zorvo
