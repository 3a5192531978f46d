#pragma once
// The main window's shortcut buttons: a row of small buttons in the tool bar
// ("firstShortcutButton" and "shortcutButton1".."shortcutButton19"), each
// starting the program of its record with one click. The Program Shortcuts
// window hands programs over (ccAssignShortcut); a button's pop-up "Fixed"
// pins it. The number of buttons is Global Settings' value; the records live
// in the settings section "shortcut buttons".
#include <QObject>
#include <QPointer>
#include <vector>

#include "shell/shortcuts/shortcut_button_set.h"

class QAction;
class QMenu;
class QToolButton;

namespace zorvo {

class MainWindow;
class ProgramShortcutsWindow;

class ShortcutButtonBar : public QObject
{
    Q_OBJECT
public:
    // The bar of that main window, made on first use.
    static ShortcutButtonBar *of(MainWindow *mainWindow);
    // Wires the bar: settings read and written with the session, rebuilt
    // after Global Settings' OK, and items taken from the Program Shortcuts
    // window.
    static void install(MainWindow *mainWindow);

    ShortcutButtonSet &records() { return m_set; }
    // Makes and frees buttons for Global Settings' number of buttons.
    void buildShortcutButtons();
    void build(int count);
    int buttonCount() const { return int(m_buttons.size()); }
    QToolButton *button(int i) const;

    // Takes over item `itemIndex` of the Program Shortcuts window.
    void assignShortcutButton(int itemIndex, ProgramShortcutsWindow *from);
    // What a click on button i does.
    void clickButton(int i);

    // The pop-up of a button and its item "Fixed".
    QMenu *popupMenu() const { return m_popup; }
    QAction *fixedItem() const { return m_fixed; }
    // Opens the pop-up's state for button i (as a right click does).
    void preparePopup(int i);
    int popupButtonIndex() const { return m_popupButton; }

private:
    explicit ShortcutButtonBar(MainWindow *mainWindow);
    void renewGlyph(int i);

    MainWindow *m_main;
    ShortcutButtonSet m_set;
    std::vector<QPointer<QToolButton>> m_buttons;
    QMenu *m_popup = nullptr;
    QAction *m_fixed = nullptr;
    int m_popupButton = -1;
};

} // namespace zorvo
