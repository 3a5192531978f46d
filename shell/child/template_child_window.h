#pragma once
// The smallest complete document window (item kind 55 "New Test Module"): a
// memo with the usual edit commands and a status bar whose panels toggle on
// a click. It shows how a child fills the contract of ChildWindow.
#include <QWidget>
#include <vector>

#include "shell/child/child_window.h"

class QMenu;
class QPlainTextEdit;

// A status bar of fixed-width panels; some are drawn in the owner's panel
// colours. Which panel a press hits and what a click does belong to the owner.
namespace zorvo {

class StatusPanelBar : public QWidget
{
    Q_OBJECT
public:
    struct Panel {
        int width = 50;
        QString text;
        bool ownerDrawn = false;
    };
    explicit StatusPanelBar(QWidget *parent = nullptr);

    std::vector<Panel> panels;
    // Fill colour of owner-drawn panel n.
    std::function<BgrColor(int n)> panelColor;

    // The panel under x: the first whose right edge (summed over the panels
    // before the last) lies right of x; the last panel otherwise.
    int panelAt(int x) const;
    QRect panelRect(int n) const;
    QSize sizeHint() const override;

signals:
    void panelPressed(int panel);
    void panelClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

class TemplateChildWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit TemplateChildWindow(QWidget *parent = nullptr);

    QPlainTextEdit *templateText = nullptr;
    QMenu *Editor_menu = nullptr;
    StatusPanelBar *editorStatusBar = nullptr;

    void saveFile(const QString &fileName) override;
    bool savesDocument() override { return true; }
    void writeWindowState(IniFile &ini, const QString &section, int index) override;
    void childCommand(const ChildMessage &message) override;
    bool closeQuery() override;

    // The status bar's click: toggles the state of activePanel.
    void barStatusClick();

private:
    QAction *m_undo = nullptr, *m_redo = nullptr, *m_cut = nullptr, *m_copy = nullptr, *m_paste = nullptr;
};

} // namespace zorvo
