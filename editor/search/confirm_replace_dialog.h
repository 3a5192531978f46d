#pragma once
// The question asked before each replacement: Yes, No, "Yes to &all" or
// Cancel, placed beside the occurrence so that it never hides it.
#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QLabel;
class QPushButton;

// Answer of the confirmation ("Yes to &all" keeps the old number 10).
namespace zorvo {

enum ConfirmAnswer { ConfirmCancel = 2, ConfirmYes = 6, ConfirmNo = 7, ConfirmYesToAll = 10 };

// Top-left corner of a dialog whose outer size (title bar and frame
// included) is `dialogSize`, for an occurrence at screen column x, between
// screen rows y1 (top) and y2 (bottom), in an editor occupying `editorRect`
// on the screen.
QPoint confirmReplacePosition(const QRect &editorRect, const QSize &dialogSize, int x, int y1, int y2);
// The prompt for a search text.
QString confirmReplacePrompt(const QString &text);

class ConfirmReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConfirmReplaceDialog(QWidget *parent = nullptr);
    // Sets the prompt and moves the dialog, title bar and frame included,
    // next to the occurrence. Until the dialog has been shown its frame is
    // not known: `frameGuess` stands in for it (the frame of another window).
    void prepareForHit(const QRect &editorRect, int x, int y1, int y2, const QString &text,
                       const QMargins &frameGuess = {});

    QLabel *promptLabel = nullptr;
    QPushButton *yesButton = nullptr;
    QPushButton *noButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *yesToAllButton = nullptr;
};

} // namespace zorvo
