/*
 * Keeps one process-wide table from item kind to window factory, which the static methods reach
 * through instance(). Creation tries the kind's own factory first and then the default one;
 * registering, setting the default and resetting emit changed().
 */
#include "shell/child/child_factory.h"

#include "shell/child/template_child_window.h"

namespace zorvo {

ChildFactoryRegistry::ChildFactoryRegistry()
{
    m_factories[ItemKind::TestModule] = [](QWidget *parent) -> ChildWindow * {
        return new TemplateChildWindow(parent);
    };
}

ChildFactoryRegistry &ChildFactoryRegistry::instance()
{
    static ChildFactoryRegistry registry;
    return registry;
}

void ChildFactoryRegistry::registerFactory(ItemKind kind, ChildFactory factory)
{
    auto &r = instance();
    // An empty function removes the entry instead of being stored, because calling an empty
    // std::function throws.
    if (factory)
        r.m_factories[kind] = std::move(factory);
    else
        r.m_factories.erase(kind);
    emit r.changed();
}

void ChildFactoryRegistry::setDefaultFactory(ChildFactory factory)
{
    auto &r = instance();
    r.m_default = std::move(factory);
    emit r.changed();
}

bool ChildFactoryRegistry::hasFactory(ItemKind kind)
{
    return instance().m_factories.count(kind) > 0;
}

ChildWindow *ChildFactoryRegistry::createExact(ItemKind kind, QWidget *parent)
{
    auto &r = instance();
    auto it = r.m_factories.find(kind);
    return it == r.m_factories.end() ? nullptr : it->second(parent);
}

ChildWindow *ChildFactoryRegistry::create(ItemKind kind, QWidget *parent)
{
    // A factory that returns nullptr also lands on the default, just like a kind without one.
    if (ChildWindow *c = createExact(kind, parent))
        return c;
    auto &r = instance();
    return r.m_default ? r.m_default(parent) : nullptr;
}

void ChildFactoryRegistry::reset()
{
    auto &r = instance();
    r.m_factories.clear();
    r.m_default = nullptr;
    // The singleton's constructor runs only once, so the built-in entry that clear() removed is
    // put back here.
    r.m_factories[ItemKind::TestModule] = [](QWidget *parent) -> ChildWindow * {
        return new TemplateChildWindow(parent);
    };
    emit r.changed();
}

} // namespace zorvo
