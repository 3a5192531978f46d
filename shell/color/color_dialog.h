#pragma once
// The shared "Select Color" dialog: an "auto" choice on top, the colour the
// caller came with ("Current"), and the colour picker. Made on first use and
// kept, so the picker's blackness carries over from one use to the next.
#include <QDialog>
#include <QLabel>

#include "platform/bgr_color.h"

namespace zorvo {

class ColorPicker;

// A coloured panel with a centred caption that reports clicks.
class ColorChoicePanel : public QLabel
{
    Q_OBJECT
public:
    explicit ColorChoicePanel(QWidget *parent = nullptr);
    BgrColor color() const { return m_color; }
    void setColor(BgrColor color);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    BgrColor m_color = clBtnFace;
};

class ColorDialog : public QDialog
{
    Q_OBJECT
public:
    // The one dialog of the program, made on the first call.
    static ColorDialog *instance();
    // The existing dialog or null; for tests.
    static ColorDialog *existing();

    // Shows the dialog modally with its top-left corner at (left, top); see selectColor.
    bool run(int left, int top, BgrColor &color, BgrColor autoColor, const QString &autoCaption);

    ColorPicker *picker() const { return m_picker; }
    ColorChoicePanel *autoPanel() const { return m_autoPanel; }
    ColorChoicePanel *currentPanel() const { return m_currentPanel; }
    // Whether a caller's colour follows the picker right now.
    bool hasLiveTarget() const { return m_liveTarget != nullptr; }

private:
    explicit ColorDialog(QWidget *parent = nullptr);
    void place(int left, int top);
    void choose(BgrColor color);

    ColorPicker *m_picker = nullptr;
    ColorChoicePanel *m_autoPanel = nullptr;
    ColorChoicePanel *m_currentPanel = nullptr;
    BgrColor m_chosen = clWhite;
    BgrColor *m_liveTarget = nullptr;
};

// Lets the user choose a colour. `color` follows the picker while the dialog
// is open; true: the user chose and `color` holds the choice; false: the user
// cancelled and `color` holds its value from entry. The top panel offers
// `autoColor` under the caption `autoCaption` ("auto", "default", ...).
bool selectColor(int left, int top, BgrColor &color, BgrColor autoColor, const QString &autoCaption);

} // namespace zorvo
