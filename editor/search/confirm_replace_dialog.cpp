/*
 * Asks about one occurrence and returns the answer as the dialog's result code. The caller
 * prepares the dialog for a hit, which sets the prompt, settles the size and moves the window, and
 * then runs it modally. Placement is a separate calculation on plain rectangles, so it needs no
 * window.
 */
#include "editor/search/confirm_replace_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zorvo {

// For an editor 800 wide at left 100, a dialog 300 wide and x = 700, the right edge would be 1000,
// past 900, so left becomes 600.
QPoint confirmReplacePosition(const QRect &editorRect, const QSize &dialogSize, int x, int y1, int y2)
{
    int left;
    if (dialogSize.width() >= editorRect.width()) {
        // A dialog wider than the editor is centred over it: 900 over 800 at left 100 starts at
        // 50.
        left = editorRect.left() - (dialogSize.width() - editorRect.width()) / 2;
    } else {
        left = x;
        const int editorRight = editorRect.left() + editorRect.width();
        if (left + dialogSize.width() > editorRight)
            left = editorRight - dialogSize.width();
    }
    int top;
    // An occurrence ending in the lowest third gets the dialog above it, otherwise below, with a
    // gap of 4 pixels. With editor top 0 and height 600 the limit is 400.
    if (y2 > editorRect.top() + (editorRect.height() * 2) / 3)
        top = y1 - dialogSize.height() - 4;
    else
        top = y2 + 4;
    return {left, top};
}

QString confirmReplacePrompt(const QString &text)
{
    return QStringLiteral("Replace this occurence of \"%1\"?").arg(text);
}

ConfirmReplaceDialog::ConfirmReplaceDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmReplaceDialog"));
    setWindowTitle(QStringLiteral("Confirm replace"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    promptLabel = new QLabel(this);
    promptLabel->setWordWrap(true);
    promptLabel->setMinimumWidth(260);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(promptLabel, 1);
    layout->addLayout(top);
    auto *buttons = new QHBoxLayout;
    yesButton = new QPushButton(QStringLiteral("&Yes"), this);
    noButton = new QPushButton(QStringLiteral("&No"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    yesToAllButton = new QPushButton(QStringLiteral("Yes to &all"), this);
    yesButton->setDefault(true);
    for (QPushButton *b : {yesButton, noButton, cancelButton, yesToAllButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // done() makes these codes the result of exec(). Escape gives QDialog::Rejected (0) instead,
    // which is none of the four answers, so callers must handle it as well.
    connect(yesButton, &QPushButton::clicked, this, [this] { done(ConfirmYes); });
    connect(noButton, &QPushButton::clicked, this, [this] { done(ConfirmNo); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(ConfirmCancel); });
    connect(yesToAllButton, &QPushButton::clicked, this, [this] { done(ConfirmYesToAll); });
    adjustSize();
}

void ConfirmReplaceDialog::prepareForHit(const QRect &editorRect, int x, int y1, int y2, const QString &text,
                                         const QMargins &frameGuess)
{
    promptLabel->setText(confirmReplacePrompt(text));
    // A longer prompt may need more lines: the dialog grows before it is placed.
    if (layout())
        layout()->activate();
    // A window's position is that of its frame: the title bar counts.
    QSize outer = frameGeometry().size();
    // Equal sizes mean that no frame is known yet, so the guessed margins are added; otherwise the
    // real frame is used.
    if (outer == size())
        outer = outer.grownBy(frameGuess);
    move(confirmReplacePosition(editorRect, outer, x, y1, y2));
}

} // namespace zorvo
