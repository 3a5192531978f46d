#pragma once
// The formatting tools of a rich-text editor window: the text-style buttons,
// the style-set box and the page background colour on the right-hand panel;
// alignment, list and indent buttons on the bottom panel. The buttons follow
// the caret; a right-button press on a text-style button opens the
// text-style editor. One per window, made by install()'s creation hook.
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "platform/bgr_color.h"

class QFrame;
class QSpinBox;
class QToolButton;
namespace zorvo {

class RichTextEditorWindow;
class TextStyleDialog;

class FormatToolPanels : public QObject
{
    Q_OBJECT
public:
    static constexpr int TextStyleButtons = 13;
    static const int ParaButtonStyles[4]; // 0, 2, 3, 4

    explicit FormatToolPanels(RichTextEditorWindow *window);

    // Every new rich-text window gets the tools.
    static void install();
    // The tools of a window (null when it has none).
    static FormatToolPanels *of(RichTextEditorWindow *window);

    // While a table is current, the background button colours the selected
    // cells instead (set by the table tools).
    static std::function<void(RichTextEditorWindow *)> &cellColorHandler();
    // The colour choice of the background button; empty: the shared colour
    // dialog at (left, top). True when a colour was chosen.
    static std::function<bool(int left, int top, BgrColor &color, BgrColor autoColor, const QString &caption)> &
    colorChooser();
    // Runs the text-style editor before it is shown (tests answer it here);
    // return true to accept without showing it modally.
    static std::function<bool(TextStyleDialog *)> &styleDialogRunner();

    std::vector<QToolButton *> styleButtons; // text styles 0 .. 12
    std::vector<QToolButton *> paraButtons;  // paragraph styles 0, 2, 3 and 4
    QToolButton *bulletButton = nullptr;
    QToolButton *numberedButton = nullptr;
    QToolButton *indentButton = nullptr;
    QToolButton *outdentButton = nullptr;
    QSpinBox *styleSetBox = nullptr;
    QToolButton *backgroundButton = nullptr;
    QFrame *backgroundShape = nullptr;

    void clickStyle(int style);
    void clickPara(int style);
    void setBulletList(bool on);
    void setNumberedList(bool on);
    void clickIndent(bool deeper);
    void changeStyleSet(int number);
    void chooseBackgroundColor();
    // The text-style editor for style n; true when it was accepted.
    bool editTextStyle(int style);

    // The buttons in step with the caret and with the current style set.
    void followCaret();
    void updateStyleButtons();

signals:
    // The buttons were brought in step with the caret (other tools follow).
    void caretFollowed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followTextStyle(int style);
    void followParaStyle(int style);
    void showBackground();

    RichTextEditorWindow *m_window;
    QPointer<TextStyleDialog> m_styleDialog;
    bool m_syncing = false;
};

} // namespace zorvo
