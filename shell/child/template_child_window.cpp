/*
 * Paints a bar of clickable panels and builds a text-editing child window around it. A mouse press
 * reports the panel under it, which the window keeps in activePanel; a release inside the bar then
 * reports a click without an index, and barStatusClick toggles the kept panel. So the press signal
 * has to come first. The toggle changes the stored states and colours, and the bar asks for those
 * colours through a callback when it repaints. Edit commands from outside trigger the context
 * menu's own actions, so both ways end in the same slots of the text edit.
 */
#include "shell/child/template_child_window.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"

// ---------------------------------------------------------------------------

namespace zorvo {

StatusPanelBar::StatusPanelBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("statusPanelBar"));
}

// Adds up widths from the left until the sum passes x. With widths 100 and 70 followed by more
// panels, x = 99 gives panel 0 and x = 100 gives panel 1, as a right edge belongs to the next
// panel.
int StatusPanelBar::panelAt(int x) const
{
    // An empty bar reports 0, although no such panel exists; the last line would give -1.
    // Receivers must check the index against their own data.
    if (panels.empty())
        return 0;
    int right = 0;
    // The last panel is left out because it takes whatever lies beyond the others, however narrow
    // its own width is.
    for (size_t i = 0; i + 1 < panels.size(); ++i) {
        right += panels[i].width;
        if (right > x)
            return int(i);
    }
    return int(panels.size()) - 1;
}

// n must be the index of an existing panel, since its width is read in any case.
QRect StatusPanelBar::panelRect(int n) const
{
    int left = 0;
    for (int i = 0; i < n && i < int(panels.size()); ++i)
        left += panels[size_t(i)].width;
    const bool last = n == int(panels.size()) - 1;
    // The last panel stretches to the bar's right end but never shrinks below its own width. With
    // 390 pixels of panels before it and a width of 50, a bar of 600 gives it 210, and a bar of
    // 400 still gives it 50, cut off at the edge.
    const int w = last ? std::max(panels[size_t(n)].width, width() - left) : panels[size_t(n)].width;
    return QRect(left, 0, w, height());
}

QSize StatusPanelBar::sizeHint() const
{
    int w = 0;
    for (const Panel &p : panels)
        w += p.width;
    return QSize(w, fontMetrics().height() + 6);
}

void StatusPanelBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < int(panels.size()); ++i) {
        const Panel &panel = panels[size_t(i)];
        const QRect r = panelRect(i);
        // Without a colour callback an owner-drawn panel gets the plain look; calling an empty
        // std::function would throw.
        if (panel.ownerDrawn && panelColor) {
            const QColor c = bgrToQColor(panelColor(i));
            p.setPen(QPen(c, 1));
            p.setBrush(c);
            // drawRect with a 1-pixel pen covers one pixel more than the rectangle's width and
            // height, hence the -1 on both.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            // A thin edge keeps panels in the bar's own colour apart.
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(r.topRight(), r.bottomRight());
            p.setPen(bgrToQColor(contrastTextColor(panelColor(i))));
        } else {
            p.setPen(palette().color(QPalette::Mid));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::WindowText));
        }
        // The text takes the pen left by the branch above: a contrast to the fill, or the
        // palette's text colour.
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, panel.text);
    }
}

void StatusPanelBar::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Sent for every button, so a right press also moves the owner's active panel; only a left
    // press prepares a click.
    emit panelPressed(panelAt(int(event->position().x())));
}

void StatusPanelBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The release may lie over another panel: the click still counts for the panel that was
    // pressed, as no new index is sent. Leaving the bar before the release cancels the click.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit panelClicked();
    // Cleared on the release of any button, so letting go of the right one while the left is held
    // also drops the click.
    m_pressed = false;
}

// ---------------------------------------------------------------------------

TemplateChildWindow::TemplateChildWindow(QWidget *parent)
    : ChildWindow(parent)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    templateText = new QPlainTextEdit;
    templateText->setObjectName(QStringLiteral("templateText"));
    Editor_menu = new QMenu(templateText);
    Editor_menu->setObjectName(QStringLiteral("Editor_menu"));
    // childCommand triggers these five actions through their members, so a change to an action
    // here also changes what the matching command does.
    m_undo = Editor_menu->addAction(QStringLiteral("&Undo"), templateText, &QPlainTextEdit::undo);
    m_undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    m_redo = Editor_menu->addAction(QStringLiteral("&Redo"), templateText, &QPlainTextEdit::redo);
    m_redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    m_cut = Editor_menu->addAction(QStringLiteral("Cu&t"), templateText, &QPlainTextEdit::cut);
    m_cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    m_copy = Editor_menu->addAction(QStringLiteral("&Copy"), templateText, &QPlainTextEdit::copy);
    m_copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    m_paste = Editor_menu->addAction(QStringLiteral("&Paste"), templateText, &QPlainTextEdit::paste);
    m_paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    // The remaining items are part of the menu but do nothing in this window.
    for (const char *caption : {"De&lete", "Change into Comment", "Back into Code", "Execute Selected",
                                "Select &All", "Print &Selection", "Show Bookmarks", "Editor Settings"})
        Editor_menu->addAction(QString::fromLatin1(caption));
    // Widget context ties a shortcut to the focus of a widget holding the action. The actions are
    // added to the menu and not to the text edit, so the edit keeps handling these keys itself.
    for (QAction *a : Editor_menu->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
    // With the default policy the text edit would open its built-in menu instead of Editor_menu.
    templateText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(templateText, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { Editor_menu->popup(templateText->mapToGlobal(pos)); });

    editorStatusBar = new StatusPanelBar;
    for (int w : {100, 70, 50, 60, 50, 60, 50})
        editorStatusBar->panels.push_back({w, QString(), false});
    // These indexes must stay within the seven panels created above.
    for (int n : {0, 4, 5, 6})
        editorStatusBar->panels[size_t(n)].ownerDrawn = true;
    // Asked anew on each paint, so a changed entry in panelColors shows after a plain update(). An
    // index beyond the list gets the neutral button colour.
    editorStatusBar->panelColor = [this](int n) { return n >= 0 && n < int(panelColors.size()) ? panelColors[size_t(n)] : clBtnFace; };
    // Must be stored at the press: barStatusClick has no parameter and reads activePanel.
    connect(editorStatusBar, &StatusPanelBar::panelPressed, this, [this](int n) { activePanel = n; });
    connect(editorStatusBar, &StatusPanelBar::panelClicked, this, &TemplateChildWindow::barStatusClick);

    // The layout belongs to body, so adding the two widgets makes body their parent and owner.
    layout->addWidget(templateText, 1);
    layout->addWidget(editorStatusBar);
    setWidget(body);

    // Every panel is toggled once, as if clicked, so it starts in its "on" look.
    for (int n = 0; n < int(editorStatusBar->panels.size()); ++n) {
        // Going through barStatusClick sets state, colour and caption together. It needs the
        // panels to exist already, and it leaves activePanel on the last one, 6.
        activePanel = n;
        barStatusClick();
    }
    helpFile = kindHelpPage(ItemKind::TestModule);
    languageCaption = QStringLiteral("Template MDI-child");
    settingsCaption = QStringLiteral("Template MDI-child Settings ...");
    childType = ctTemplate;
    kind = ItemKind::TestModule;
}

// Flips the stored state of activePanel, then derives the look from the new state. Only panel 0
// shows it, by colour and caption; the others flip their state but keep the button colour.
void TemplateChildWindow::barStatusClick()
{
    const int n = activePanel;
    // activePanel may name no state, for instance when the bar has more panels than panelStates
    // has entries; such a click is ignored.
    if (n < 0 || n >= int(panelStates.size()))
        return;
    panelStates[size_t(n)] = !panelStates[size_t(n)];
    if (n == 0) {
        const bool on = panelStates[0];
        panelColors[0] = on ? globalStatusbarActiveColor() : globalStatusbarPassiveColor();
        if (!editorStatusBar->panels.empty())
            editorStatusBar->panels[0].text = on ? QStringLiteral("Start") : QStringLiteral("Stop");
    } else {
        panelColors[size_t(n)] = clBtnFace;
    }
    editorStatusBar->update();
}

void TemplateChildWindow::childCommand(const ChildMessage &message)
{
    if (message.msg == WM_CHILDCOMMAND) {
        switch (message.code) {
        case ccUndo: m_undo->trigger(); return;
        case ccRedo: m_redo->trigger(); return;
        case ccCut: m_cut->trigger(); return;
        case ccCopy: m_copy->trigger(); return;
        case ccPaste: m_paste->trigger(); return;
        default: break;
        }
    }
    // Reached by other messages and by codes not handled above; the handled ones return early, so
    // the base class does not see them.
    ChildWindow::childCommand(message);
}

void TemplateChildWindow::saveFile(const QString &fileName)
{
    // The note goes into the text before the base class saves, so it is already part of the memo
    // at that point.
    templateText->appendPlainText(QStringLiteral("Saved: ") + fileName);
    ChildWindow::saveFile(fileName);
}

void TemplateChildWindow::writeWindowState(IniFile &ini, const QString &section, int index)
{
    ChildWindow::writeWindowState(ini, section, index);
    // A child's own keys would follow here, with the same index.
}

bool TemplateChildWindow::closeQuery()
{
    // Closing saves under the current file name without asking and then always agrees, so the
    // result of the save cannot keep the window open.
    saveFile(fileName);
    return true;
}

} // namespace zorvo
