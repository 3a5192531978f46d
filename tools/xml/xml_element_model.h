#pragma once
// The XML editor's element tree as an item model: a top node with the root
// element's name, below it every element captioned "name = text" (the text
// unescaped or as stored), and optionally each element's attributes as
// "name = value" nodes under it. Every element name gets a number in the
// order it is first met (0, 1, 2, ... restarting at every build); an
// element's node carries its name's number as image index, the top node and
// the attribute nodes carry 0.
#include <QAbstractItemModel>
#include <QHash>
#include <QItemSelection>
#include <QStringList>
#include <memory>
#include <vector>

#include "tools/xml/xml_document.h"

namespace zorvo {

class XmlElementModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The node's image index (an int).
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    explicit XmlElementModel(QObject *parent = nullptr);
    ~XmlElementModel() override;

    // Rebuilds from the document (which the model keeps). A document without
    // a root element gives an empty model.
    void build(std::shared_ptr<const XmlDocument> document, bool withAttributes, bool unescaped);
    void clear();

    int nodeCount() const { return int(m_nodes.size()); }
    // The names in the order they were first met: a name's number is its index.
    const QStringList &names() const { return m_names; }
    // The names sorted as a list box sorts them (case ignored first).
    QStringList sortedNames() const;
    // The number of a name, -1 for a name not met.
    int nameNumber(const QString &name) const { return m_numbers.value(name, -1); }

    // A caption shows at most this many characters of the node, then "…":
    // a value of many megabytes would be laid out whole at every paint.
    static constexpr qsizetype MaxCaptionLength = 10000;
    QString caption(int node) const;
    // The caption without building it: add(piece) for each of the pieces
    // (QStringView) that make it up, in order.
    template <typename Add>
    void forEachCaptionPiece(int node, Add &&add) const;
    int imageIndex(int node) const { return m_nodes[size_t(node)].image; }
    // The node's parent node, -1 for the top node. A parent comes before its
    // children in the numbering.
    int parentOf(int node) const { return m_nodes[size_t(node)].parent; }
    int childCount(int node) const { return m_nodes[size_t(node)].childCount; }
    QModelIndex indexOfNode(int node) const;
    int nodeOf(const QModelIndex &index) const;
    // Every node whose image index is `image`, as few ranges as possible.
    QItemSelection selectionOfImage(int image) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node {
        int parent = -1;
        int row = 0;
        int firstChild = -1; // the children are one block of nodes
        int childCount = 0;
        int element = -1;    // document element, -1 for an attribute node
        int attribute = -1;  // document attribute, -1 for an element node
        int image = 0;
    };
    void addChildren(int node, bool isTop);
    int numberOf(const QString &name);

    std::shared_ptr<const XmlDocument> m_document;
    std::vector<Node> m_nodes;
    QStringList m_names;
    QHash<QString, int> m_numbers;
    bool m_withAttributes = false;
    bool m_unescaped = false;
};

template <typename Add>
void XmlElementModel::forEachCaptionPiece(int node, Add &&add) const
{
    const QStringView spacedEquals = u" = ";
    qsizetype room = MaxCaptionLength;
    const auto addBounded = [&add, &room](QStringView piece) {
        if (room < 0)
            return;
        if (piece.size() <= room) {
            room -= piece.size();
            add(piece);
            return;
        }
        qsizetype keep = room;
        if (keep > 0 && piece.at(keep - 1).isHighSurrogate())
            --keep;
        if (keep > 0)
            add(piece.left(keep));
        add(QStringView(u"\u2026"));
        room = -1;
    };
    const Node &n = m_nodes[size_t(node)];
    if (n.attribute >= 0) {
        // "name=value" with every "=" spaced.
        const XmlDocument::Attribute &a = m_document->attribute(n.attribute);
        const auto addSpaced = [&addBounded, &room, spacedEquals](QStringView text) {
            for (qsizetype equals; room >= 0 && (equals = text.indexOf(u'=')) >= 0; text = text.mid(equals + 1)) {
                if (equals > 0)
                    addBounded(text.left(equals));
                addBounded(spacedEquals);
            }
            if (!text.isEmpty())
                addBounded(text);
        };
        addSpaced(a.name);
        addBounded(spacedEquals);
        addSpaced(a.value);
        return;
    }
    const XmlDocument::Element &e = m_document->element(n.element);
    addBounded(QStringView(e.name));
    if (node != 0 && !e.text.isEmpty()) {
        addBounded(spacedEquals);
        addBounded(QStringView(m_unescaped ? e.text : e.rawText));
    }
}

} // namespace zorvo
