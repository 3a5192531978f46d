#pragma once
// Draws the tabs of the main window's tab strip in the colours of their
// windows: a window with a tab colour (its tabColor, not 0) gets its tab
// filled with it and the caption in the contrasting text colour. Windows
// without one keep the standard look.
#include <QProxyStyle>
#include <functional>

#include "platform/bgr_color.h"

namespace zorvo {

class ChildTabStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // `colorOfTab` gives the tab colour of the window at a tab index (0 for none).
    explicit ChildTabStyle(std::function<BgrColor(int tabIndex)> colorOfTab);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

private:
    std::function<BgrColor(int)> m_colorOfTab;
};

} // namespace zorvo
