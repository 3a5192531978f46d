/*
 * Keeps one process-wide table of tools by id, each with either a factory for a window or a plain
 * action; registering one kind clears the other. Changes to the table emit changed(), and show()
 * makes a window only when it is first needed.
 */
#include "shell/opening/tool_registry.h"

#include <QWidget>

namespace zorvo {

ToolRegistry &ToolRegistry::instance()
{
    static ToolRegistry registry;
    return registry;
}

void ToolRegistry::registerWindow(ToolId id, std::function<QWidget *()> factory)
{
    auto &r = instance();
    // Registering an id again keeps its existing window; the new factory runs only once that
    // window is gone.
    Entry &e = r.m_entries[id];
    e.factory = std::move(factory);
    e.action = nullptr;
    emit r.changed();
}

void ToolRegistry::registerAction(ToolId id, std::function<void()> action)
{
    auto &r = instance();
    Entry &e = r.m_entries[id];
    e.action = std::move(action);
    e.factory = nullptr;
    emit r.changed();
}

// Drops the entry without deleting its window, which existingWindow() then no longer finds.
void ToolRegistry::unregister(ToolId id)
{
    auto &r = instance();
    r.m_entries.erase(id);
    emit r.changed();
}

bool ToolRegistry::isRegistered(ToolId id)
{
    auto &r = instance();
    auto it = r.m_entries.find(id);
    return it != r.m_entries.end() && (it->second.factory || it->second.action);
}

QWidget *ToolRegistry::existingWindow(ToolId id)
{
    auto &r = instance();
    auto it = r.m_entries.find(id);
    return it == r.m_entries.end() ? nullptr : it->second.window.data();
}

QWidget *ToolRegistry::show(ToolId id)
{
    auto &r = instance();
    auto it = r.m_entries.find(id);
    if (it == r.m_entries.end())
        return nullptr;
    Entry &e = it->second;
    if (e.action) {
        e.action();
        return nullptr;
    }
    if (!e.factory)
        return nullptr;
    // The QPointer turns null when the window is deleted, so the next call makes a new one.
    if (!e.window)
        e.window = e.factory();
    QWidget *w = e.window.data();
    if (!w)
        return nullptr;
    // show() alone would leave a minimised window minimised.
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void ToolRegistry::reset()
{
    auto &r = instance();
    r.m_entries.clear();
    emit r.changed();
}

} // namespace zorvo
