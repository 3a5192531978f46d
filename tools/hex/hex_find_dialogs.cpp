/*
 * Builds the hex editor's Find and Replace dialogs and carries one request through each of them.
 * An execute function fills a fresh dialog with setRequest, runs it, and after acceptance copies
 * the entries back with takeRequest; any other result returns before that copy. A hook from
 * hexDialogHooks can stand in for exec, with the filling and the copying unchanged around it. Each
 * entry has a three-state box of its own, which is settled to a plain text-or-hex flag when the
 * request is taken.
 */
#include "tools/hex/hex_find_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/hex/hex_text.h"

namespace zorvo {

namespace {

// Starts grey, so the entry decides until the user or setRequest picks a state; being tristate,
// the box can also be clicked back to grey. It has no parent until it is added to a layout.
QCheckBox *threeStateBox(const QString &caption)
{
    auto *box = new QCheckBox(caption);
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return box;
}

// A grey box lets the entry decide: it is text unless it reads as hex.
bool isTextBy(const QCheckBox *box, const QString &entry)
{
    // A ticked or cleared box wins over what the entry looks like: "41" with the box ticked is
    // text, even if it could be read as hex.
    if (box->checkState() == Qt::PartiallyChecked)
        return !isHexText(entry);
    return box->checkState() == Qt::Checked;
}

} // namespace

// Created on the first call and kept to the end of the program. The returned reference lets a
// caller set a hook in place, and that hook then answers later dialogs too until it is emptied.
HexDialogHooks &hexDialogHooks()
{
    static HexDialogHooks hooks;
    return hooks;
}

HexFindDialog::HexFindDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hexFindDialog"));
    setWindowTitle(QStringLiteral("Find"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter text or hex data to search for:")));
    findEdit = new QLineEdit;
    findEdit->setObjectName(QStringLiteral("findEdit"));
    layout->addWidget(findEdit);
    auto *row = new QHBoxLayout;
    textCheck = threeStateBox(QStringLiteral("Find text"));
    ignoreCaseCheck = new QCheckBox(QStringLiteral("Ignore case"));
    row->addWidget(textCheck);
    row->addWidget(ignoreCaseCheck);
    row->addStretch();
    findButton = new QPushButton(QStringLiteral("Find"));
    findButton->setDefault(true);
    // Nothing is typed yet and no textChanged has been sent, so the disabled state must be set
    // here; the handler below takes over from the first change.
    findButton->setEnabled(false);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    row->addWidget(findButton);
    row->addWidget(cancelButton);
    // The boxes and buttons in row get the dialog as their parent here, when row joins the
    // dialog's layout; from then on the dialog deletes them.
    layout->addLayout(row);
    connect(findButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(findEdit, &QLineEdit::textChanged, this,
            [this](const QString &t) { findButton->setEnabled(!t.isEmpty()); });
    resize(310, 98);
}

void HexFindDialog::setRequest(const HexFindRequest &request)
{
    // A non-empty text sends textChanged, which enables the Find button; an empty one leaves it
    // disabled.
    findEdit->setText(request.text);
    // With no earlier entry the flag says nothing, so the box stays grey. With one, the settled
    // answer is shown: an entry that was judged hex under a grey box comes back with the box
    // cleared.
    if (!request.text.isEmpty())
        textCheck->setCheckState(request.isText ? Qt::Checked : Qt::Unchecked);
    ignoreCaseCheck->setChecked(request.ignoreCase);
}

void HexFindDialog::takeRequest(HexFindRequest &request) const
{
    request.text = findEdit->text();
    request.isText = isTextBy(textCheck, request.text);
    request.data = request.text.toUtf8();
    request.ignoreCase = ignoreCaseCheck->isChecked();
}

HexReplaceDialog::HexReplaceDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hexReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter text or hex data to search for:")), 0, 0, 1, 3);
    findEdit = new QLineEdit;
    findEdit->setObjectName(QStringLiteral("findEdit"));
    layout->addWidget(findEdit, 1, 0, 1, 3);
    findTextCheck = threeStateBox(QStringLiteral("Find text"));
    ignoreCaseCheck = new QCheckBox(QStringLiteral("Ignore case"));
    layout->addWidget(findTextCheck, 2, 0);
    layout->addWidget(ignoreCaseCheck, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Enter replacement text or hex data:")), 3, 0, 1, 3);
    replaceEdit = new QLineEdit;
    replaceEdit->setObjectName(QStringLiteral("replaceEdit"));
    layout->addWidget(replaceEdit, 4, 0, 1, 3);
    replaceTextCheck = threeStateBox(QStringLiteral("Is text"));
    layout->addWidget(replaceTextCheck, 5, 0);
    auto *buttons = new QHBoxLayout;
    replaceButton = new QPushButton(QStringLiteral("&Replace"));
    replaceButton->setDefault(true);
    replaceAllButton = new QPushButton(QStringLiteral("Replace &All"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(replaceButton);
    buttons->addWidget(replaceAllButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons, 6, 0, 1, 3);
    connect(replaceButton, &QPushButton::clicked, this, &QDialog::accept);
    // The flag must be set before accept, because takeRequest reads it after the dialog has
    // closed. It starts false in each dialog, and the plain Replace button leaves it that way.
    connect(replaceAllButton, &QPushButton::clicked, this, [this] {
        replaceAll = true;
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(findEdit, &QLineEdit::textChanged, this, &HexReplaceDialog::updateButtons);
    connect(replaceEdit, &QLineEdit::textChanged, this, &HexReplaceDialog::updateButtons);
    updateButtons();
    resize(310, 165);
}

// Looks at the search entry alone, so an empty replacement is accepted while an empty search is
// not. The constructor calls it once to set the state before any textChanged.
void HexReplaceDialog::updateButtons()
{
    const bool any = !findEdit->text().isEmpty();
    replaceButton->setEnabled(any);
    replaceAllButton->setEnabled(any);
}

// The request's replaceAll is not loaded, since the button pressed this time decides it. Each box
// stays grey if its own entry is empty, whatever the other one holds.
void HexReplaceDialog::setRequest(const HexReplaceRequest &request)
{
    findEdit->setText(request.findText);
    replaceEdit->setText(request.replaceText);
    if (!request.findText.isEmpty())
        findTextCheck->setCheckState(request.findIsText ? Qt::Checked : Qt::Unchecked);
    if (!request.replaceText.isEmpty())
        replaceTextCheck->setCheckState(request.replaceIsText ? Qt::Checked : Qt::Unchecked);
    ignoreCaseCheck->setChecked(request.ignoreCase);
}

// Each entry is judged by its own box, so a text search can go with a hex replacement.
void HexReplaceDialog::takeRequest(HexReplaceRequest &request) const
{
    request.findText = findEdit->text();
    request.replaceText = replaceEdit->text();
    request.findIsText = isTextBy(findTextCheck, request.findText);
    request.replaceIsText = isTextBy(replaceTextCheck, request.replaceText);
    request.findData = request.findText.toUtf8();
    request.replaceData = request.replaceText.toUtf8();
    request.ignoreCase = ignoreCaseCheck->isChecked();
    request.replaceAll = replaceAll;
}

bool executeHexFind(HexFindRequest &request, QWidget *parent)
{
    HexFindDialog dialog(parent);
    dialog.setRequest(request);
    // The hook receives the dialog already filled and may change its widgets; its return value is
    // treated like that of exec.
    const int result = hexDialogHooks().find ? hexDialogHooks().find(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    dialog.takeRequest(request);
    return true;
}

bool executeHexReplace(HexReplaceRequest &request, QWidget *parent)
{
    HexReplaceDialog dialog(parent);
    dialog.setRequest(request);
    const int result = hexDialogHooks().replace ? hexDialogHooks().replace(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    // Both Replace and Replace All arrive here as Accepted; the copied replaceAll flag tells them
    // apart.
    dialog.takeRequest(request);
    return true;
}

} // namespace zorvo
