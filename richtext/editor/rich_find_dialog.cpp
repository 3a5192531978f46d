/*
 * Collects a search text with its options and hands both to the editor through the find signal; it
 * does no searching itself. The editor creates the dialog once, then refills it with setFindText
 * and setOptions before each showing, so options() and setOptions() must map the same flags to the
 * same controls.
 */
#include "richtext/editor/rich_find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zorvo {

RichFindDialog::RichFindDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("findDialog"));
    setWindowTitle(QStringLiteral("Find"));
    auto *grid = new QGridLayout(this);
    auto *label = new QLabel(QStringLiteral("Fi&nd what:"));
    grid->addWidget(label, 0, 0);
    textEdit = new QLineEdit;
    // The buddy makes Alt+N in the label move the focus to the text field.
    label->setBuddy(textEdit);
    textEdit->setObjectName(QStringLiteral("findTextEdit"));
    grid->addWidget(textEdit, 0, 1, 1, 2);
    matchCaseCheck = new QCheckBox(QStringLiteral("Match &case"));
    wholeWordCheck = new QCheckBox(QStringLiteral("Match &whole word only"));
    auto *checks = new QVBoxLayout;
    checks->addWidget(wholeWordCheck);
    checks->addWidget(matchCaseCheck);
    grid->addLayout(checks, 1, 0);
    auto *direction = new QGroupBox(QStringLiteral("Direction"));
    // Both radio buttons get this group box as their parent, which makes them exclude each other.
    auto *dirLayout = new QHBoxLayout(direction);
    upRadio = new QRadioButton(QStringLiteral("&Up"));
    downRadio = new QRadioButton(QStringLiteral("&Down"));
    downRadio->setChecked(true);
    dirLayout->addWidget(upRadio);
    dirLayout->addWidget(downRadio);
    grid->addWidget(direction, 1, 1);
    auto *buttons = new QVBoxLayout;
    findButton = new QPushButton(QStringLiteral("&Find Next"));
    // As the default button it also answers Enter in the text field.
    findButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(findButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 2, 1);
    // Text and options are read first, then the dialog is hidden, and only then is the signal
    // sent. The editor's "Can't find" message therefore appears with the dialog already gone.
    connect(findButton, &QPushButton::clicked, this, [this] {
        const QString text = findText();
        const FindDialogOptions o = options();
        // The dialog closes after its search, as the editor expects.
        accept();
        emit find(text, o);
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString RichFindDialog::findText() const { return textEdit->text(); }
void RichFindDialog::setFindText(const QString &text) { textEdit->setText(text); }

FindDialogOptions RichFindDialog::options() const
{
    // FindNext is set whatever the controls show. With Down and "Match case" checked the result is
    // FindNext, Down and MatchCase.
    FindDialogOptions o = FindDialogOption::FindNext;
    if (downRadio->isChecked())
        o |= FindDialogOption::Down;
    if (matchCaseCheck->isChecked())
        o |= FindDialogOption::MatchCase;
    if (wholeWordCheck->isChecked())
        o |= FindDialogOption::WholeWord;
    return o;
}

void RichFindDialog::setOptions(FindDialogOptions options)
{
    downRadio->setChecked(options.testFlag(FindDialogOption::Down));
    // Needed besides the line above: Qt ignores unchecking the checked button of an exclusive
    // pair, so going from down to up works only by checking Up, which then clears Down.
    upRadio->setChecked(!options.testFlag(FindDialogOption::Down));
    matchCaseCheck->setChecked(options.testFlag(FindDialogOption::MatchCase));
    wholeWordCheck->setChecked(options.testFlag(FindDialogOption::WholeWord));
}

} // namespace zorvo
