#pragma once
// A per-node tree-file component that keeps whatever properties it reads, in
// their stored types, and writes them back as they came: enough to prove
// that the tree file carries any node component through unchanged.
#include <QByteArray>
#include <QHash>
#include <vector>

#include "platform/text_codec.h"
#include "shell/tree/tree_component_file.h"

using namespace zorvo;

class KeptNodeComponent : public TreeNodeComponent
{
public:
    explicit KeptNodeComponent(const QByteArray &className) : m_className(className) {}

    QByteArrayView className() const override { return m_className; }
    bool hasComponent(const TreeNode &node) const override { return m_kept.contains(&node); }
    void writeProperties(ComponentWriter &w, const TreeNode &node) const override
    {
        for (const ComponentProperty &p : m_kept.value(&node)) {
            w.writePropertyName(p.name);
            w.writeValue(p.value);
        }
    }
    void beginComponent() override { m_reading.clear(); }
    void readProperty(ComponentReader &r, QByteArrayView name) override
    {
        m_reading.push_back({decodeWindows1252(name), r.readValue()});
    }
    void finishComponent(TreeNode *node) override
    {
        if (node)
            m_kept.insert(node, std::move(m_reading));
        m_reading.clear();
    }

    std::vector<ComponentProperty> propertiesOf(const TreeNode *node) const { return m_kept.value(node); }
    void setProperties(const TreeNode *node, std::vector<ComponentProperty> p) { m_kept.insert(node, std::move(p)); }
    void clear() { m_kept.clear(); }

private:
    QByteArray m_className;
    std::vector<ComponentProperty> m_reading;
    QHash<const TreeNode *, std::vector<ComponentProperty>> m_kept;
};
