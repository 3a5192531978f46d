/*
 * Lets the user pick one colour and keeps the choice in the dialog until it is accepted. A click
 * on the panel opens the picker, and a confirmed colour goes through setTabColor, which keeps the
 * stored value and the panel in step. The editor reads tabColor() only after OK, so Cancel changes
 * nothing outside the dialog.
 */
#include "richtext/editor/rich_editor_settings_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/color/color_dialog.h"
#include "shell/settings/global_settings_dialog.h"

namespace zorvo {

RichEditorSettingsDialog::RichEditorSettingsDialog(BgrColor tabColor, QWidget *parent)
    : QDialog(parent), m_color(tabColor)
{
    setObjectName(QStringLiteral("form_rve_settings"));
    setWindowTitle(QStringLiteral("Wysiwyg Settings"));
    auto *layout = new QVBoxLayout(this);
    tabColorPanel = new ColorPanel(QStringLiteral("Tab Color"));
    tabColorPanel->setObjectName(QStringLiteral("tabColorPanel"));
    tabColorPanel->setMinimumSize(160, 40);
    layout->addWidget(tabColorPanel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    // Must come after the panel is created, because setTabColor uses it; the initializer has set
    // only the stored value.
    setTabColor(tabColor);
    connect(tabColorPanel, &ColorPanel::clicked, this, &RichEditorSettingsDialog::chooseColor);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void RichEditorSettingsDialog::setTabColor(BgrColor color)
{
    m_color = color;
    // The panel writes its caption in the colour that contrasts with it.
    tabColorPanel->setColor(color);
}

void RichEditorSettingsDialog::chooseColor()
{
    // For a panel of 160 by 40 this is the local point (80, 40), turned into screen coordinates.
    const QPoint below = tabColorPanel->mapToGlobal(QPoint(tabColorPanel->width() / 2, tabColorPanel->height()));
    // The picker works on a copy, so m_color changes only when selectColor returns true.
    BgrColor color = m_color;
    if (selectColor(below.x(), below.y(), color, m_color, QStringLiteral("auto")))
        setTabColor(color);
}

} // namespace zorvo
