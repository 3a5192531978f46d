#pragma once
// Which document window opens an item kind. The shell cannot know the
// windows of the folders below it (code editor, rich-text editor, diagram
// editor, tools...); app/main.cpp registers a factory per kind, and the
// opening code asks the registry. The template child (ItemKind::TestModule)
// is built in.
#include <QObject>
#include <functional>
#include <map>

#include "shell/data/item_kinds.h"

class QWidget;
namespace zorvo {

class ChildWindow;

using ChildFactory = std::function<ChildWindow *(QWidget *parent)>;

class ChildFactoryRegistry : public QObject
{
    Q_OBJECT
public:
    static ChildFactoryRegistry &instance();

    // Replaces any factory of that kind.
    static void registerFactory(ItemKind kind, ChildFactory factory);
    // The window for every kind without a factory of its own (the code editor).
    static void setDefaultFactory(ChildFactory factory);

    static bool hasFactory(ItemKind kind);
    // A new window for `kind` from its own factory, else from the default
    // one; nullptr when neither exists.
    static ChildWindow *create(ItemKind kind, QWidget *parent = nullptr);
    // Only the factory of exactly this kind; nullptr without one.
    static ChildWindow *createExact(ItemKind kind, QWidget *parent = nullptr);

    // Back to the built-in state (template child only), for tests.
    static void reset();

signals:
    void changed();

private:
    ChildFactoryRegistry();
    std::map<ItemKind, ChildFactory> m_factories;
    ChildFactory m_default;
};

} // namespace zorvo
