/*
 * Paints over or recolours what the base style draws for a tab, and passes everything else
 * through. The base style draws a whole tab as a shape and then a label, and each step comes back
 * to drawControl, where the colour is asked for again.
 */
#include "shell/main_window/child_tab_style.h"

#include <QPainter>
#include <QStyleOptionTab>

#include "shell/data/shared_services.h"

namespace zorvo {

// The function is called during painting, so whatever it refers to must live as long as the style.
ChildTabStyle::ChildTabStyle(std::function<BgrColor(int tabIndex)> colorOfTab)
    : m_colorOfTab(std::move(colorOfTab))
{
}

void ChildTabStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
    const BgrColor color = tab && m_colorOfTab ? m_colorOfTab(tab->tabIndex) : 0;
    // As 0 means no colour, a pure black tab cannot be asked for.
    if (!tab || color == 0) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QColor fill = bgrToQColor(color, &option->palette);
    switch (element) {
    case CE_TabBarTabShape: {
        QProxyStyle::drawControl(element, option, painter, widget);
        // The frame stays the style's; the inside takes the window's colour.
        painter->save();
        painter->fillRect(option->rect.adjusted(2, 2, -2, -1), fill);
        painter->restore();
        break;
    }
    case CE_TabBarTabLabel: {
        // The option is const, so the text colour goes into a copy, in both roles a style may use
        // for the caption.
        QStyleOptionTab label(*tab);
        const QColor text = bgrToQColor(contrastTextColor(color));
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            label.palette.setColor(group, QPalette::WindowText, text);
            label.palette.setColor(group, QPalette::ButtonText, text);
        }
        QProxyStyle::drawControl(element, &label, painter, widget);
        break;
    }
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
        break;
    }
}

} // namespace zorvo
