#pragma once
// The tool windows of the browsers-and-tools folder that the main window
// reaches from its menus and tool bar (file browser, image manager, icon
// browser, calculator). The shell only knows them by id; app/main.cpp
// registers how to make each one. Until then the menu items stay disabled.
// The document windows of that folder (web browser, hex editor, XML editor,
// graphic viewer, OLE container) open by item kind through ChildFactoryRegistry.
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QWidget;

namespace zorvo {

enum class ToolId {
    FileBrowser,  // "File Manager"
    ImageManager, // "Picture Manager"
    IconBrowser,  // "Icon Manager"
    Calculator,   // ShowCalculator
};

class ToolRegistry : public QObject
{
    Q_OBJECT
public:
    static ToolRegistry &instance();

    // A tool window made on first use and kept until the program ends.
    static void registerWindow(ToolId id, std::function<QWidget *()> factory);
    // A tool reached by a call only (the calculator's ShowCalculator).
    static void registerAction(ToolId id, std::function<void()> action);
    static void unregister(ToolId id);

    static bool isRegistered(ToolId id);
    // The window made so far, or nullptr.
    static QWidget *existingWindow(ToolId id);
    // Makes the window on first use, restores it when minimised, shows it and
    // brings it to the front (or runs the action). nullptr when the tool is
    // not registered or has no window.
    static QWidget *show(ToolId id);

    // Forgets every registration and closes nothing; for tests.
    static void reset();

signals:
    void changed();

private:
    ToolRegistry() = default;
    struct Entry {
        std::function<QWidget *()> factory;
        std::function<void()> action;
        QPointer<QWidget> window;
    };
    std::map<ToolId, Entry> m_entries;
};

} // namespace zorvo
