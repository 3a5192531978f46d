#include "tools/xml/xml_element_model.h"

#include <algorithm>

#include "shell/data/tree_image_list.h"

// A node's number is not used as its indexes' internal id as it is. The view
// keeps a persistent index for every expanded node, and Qt hashes a model
// index as little more than row plus internal id into a table that uses the
// hash's low bits as they are: the dense numbers of a big expanded tree then
// pile up in long runs of taken slots and every insertion walks them. The id
// is the number run through an invertible mix instead, which spreads the
// hashes over the table.
namespace zorvo {

namespace {
namespace XmlNodeIds {

constexpr int HalfBits = int(sizeof(quintptr) * 8) / 2;
constexpr quintptr Factor1 = quintptr(0xbf58476d1ce4e5b9ULL);
constexpr quintptr Factor2 = quintptr(0x94d049bb133111ebULL);

// The inverse of an odd factor modulo 2^bits (each step doubles the number
// of correct low bits, starting from three).
constexpr quintptr inverseOf(quintptr odd)
{
    quintptr inverse = odd;
    for (int i = 0; i < 6; ++i)
        inverse *= quintptr(2) - odd * inverse;
    return inverse;
}
constexpr quintptr Inverse1 = inverseOf(Factor1);
constexpr quintptr Inverse2 = inverseOf(Factor2);
static_assert(Factor1 * Inverse1 == 1 && Factor2 * Inverse2 == 1);

// x ^ (x >> half the width) is its own inverse.
constexpr quintptr foldHalves(quintptr x)
{
    return x ^ (x >> HalfBits);
}

constexpr quintptr idOf(int node)
{
    return foldHalves(foldHalves(quintptr(node) * Factor1) * Factor2);
}

constexpr qint64 nodeOf(quintptr id)
{
    return qint64(foldHalves(foldHalves(id) * Inverse2) * Inverse1);
}

static_assert(nodeOf(idOf(0)) == 0 && nodeOf(idOf(1)) == 1 && nodeOf(idOf(67315)) == 67315
              && nodeOf(idOf(0x7fffffff)) == 0x7fffffff);

} // namespace XmlNodeIds
} // namespace

XmlElementModel::XmlElementModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

XmlElementModel::~XmlElementModel() = default;

void XmlElementModel::clear()
{
    beginResetModel();
    m_nodes.clear();
    m_names.clear();
    m_numbers.clear();
    m_document.reset();
    endResetModel();
}

int XmlElementModel::numberOf(const QString &name)
{
    const auto it = m_numbers.constFind(name);
    if (it != m_numbers.cend())
        return it.value();
    const int number = int(m_names.size());
    m_names << name;
    m_numbers.insert(name, number);
    return number;
}

void XmlElementModel::build(std::shared_ptr<const XmlDocument> document, bool withAttributes, bool unescaped)
{
    beginResetModel();
    m_nodes.clear();
    m_names.clear();
    m_numbers.clear();
    m_document = std::move(document);
    m_withAttributes = withAttributes;
    m_unescaped = unescaped;
    if (m_document && m_document->root() >= 0) {
        m_nodes.reserve(size_t(m_document->elementCount() + (withAttributes ? m_document->attributeCount() : 0)));
        Node top;
        top.element = m_document->root();
        m_nodes.push_back(top);
        addChildren(0, true);
    }
    endResetModel();
}

// Gives a node its children as one block (the element's attributes first,
// then its child elements) and walks into each child element in document
// order, so names are numbered in the order they are met. The depth is the
// document's, which its reader bounds.
void XmlElementModel::addChildren(int node, bool isTop)
{
    const XmlDocument &doc = *m_document;
    const XmlDocument::Element &e = doc.element(m_nodes[size_t(node)].element);
    const int attributes = (m_withAttributes && !isTop) ? e.attributeCount : 0;
    const int count = attributes + e.childCount;
    if (count == 0)
        return;
    const int first = int(m_nodes.size());
    m_nodes[size_t(node)].firstChild = first;
    m_nodes[size_t(node)].childCount = count;
    for (int i = 0; i < attributes; ++i) {
        Node n;
        n.parent = node;
        n.row = i;
        n.attribute = e.firstAttribute + i;
        m_nodes.push_back(n);
    }
    int row = attributes;
    for (int c = e.firstChild; c >= 0; c = doc.element(c).nextSibling) {
        Node n;
        n.parent = node;
        n.row = row++;
        n.element = c;
        m_nodes.push_back(n);
    }
    for (int i = attributes; i < count; ++i) {
        const int child = first + i;
        m_nodes[size_t(child)].image = numberOf(doc.element(m_nodes[size_t(child)].element).name);
        addChildren(child, false);
    }
}

QStringList XmlElementModel::sortedNames() const
{
    QStringList sorted = m_names;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return sorted;
}

QString XmlElementModel::caption(int node) const
{
    QString caption;
    forEachCaptionPiece(node, [&caption](QStringView piece) { caption += piece; });
    return caption;
}

QModelIndex XmlElementModel::indexOfNode(int node) const
{
    if (node < 0 || node >= int(m_nodes.size()))
        return {};
    return createIndex(m_nodes[size_t(node)].row, 0, XmlNodeIds::idOf(node));
}

int XmlElementModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    const qint64 node = XmlNodeIds::nodeOf(index.internalId());
    return node >= 0 && node < qint64(m_nodes.size()) ? int(node) : -1;
}

QItemSelection XmlElementModel::selectionOfImage(int image) const
{
    QItemSelection selection;
    int runStart = -1;
    int runEnd = -1;
    const auto close = [&] {
        if (runStart >= 0)
            selection.append(QItemSelectionRange(indexOfNode(runStart), indexOfNode(runEnd)));
        runStart = runEnd = -1;
    };
    for (int i = 0; i < int(m_nodes.size()); ++i) {
        if (m_nodes[size_t(i)].image != image)
            continue;
        // Siblings are consecutive nodes, so a run of them is one range.
        if (runStart >= 0 && i == runEnd + 1 && m_nodes[size_t(i)].parent == m_nodes[size_t(runEnd)].parent) {
            runEnd = i;
            continue;
        }
        close();
        runStart = runEnd = i;
    }
    close();
    return selection;
}

QModelIndex XmlElementModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return (row == 0 && !m_nodes.empty()) ? createIndex(0, 0, XmlNodeIds::idOf(0)) : QModelIndex();
    const int p = nodeOf(parent);
    if (p < 0 || row >= m_nodes[size_t(p)].childCount)
        return {};
    return createIndex(row, 0, XmlNodeIds::idOf(m_nodes[size_t(p)].firstChild + row));
}

QModelIndex XmlElementModel::parent(const QModelIndex &child) const
{
    const int n = nodeOf(child);
    if (n <= 0)
        return {};
    return indexOfNode(m_nodes[size_t(n)].parent);
}

int XmlElementModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_nodes.empty() ? 0 : 1;
    if (parent.column() != 0)
        return 0;
    const int n = nodeOf(parent);
    return n < 0 ? 0 : m_nodes[size_t(n)].childCount;
}

int XmlElementModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool XmlElementModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant XmlElementModel::data(const QModelIndex &index, int role) const
{
    const int n = nodeOf(index);
    if (n < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return caption(n);
    case Qt::DecorationRole:
        return treeIcon(m_nodes[size_t(n)].image);
    case ImageIndexRole:
        return m_nodes[size_t(n)].image;
    default:
        return {};
    }
}

Qt::ItemFlags XmlElementModel::flags(const QModelIndex &index) const
{
    const int n = nodeOf(index);
    if (n < 0)
        return Qt::NoItemFlags;
    // The model changes only by being rebuilt: a node without children
    // never gets any, which spares the view looking for them.
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return m_nodes[size_t(n)].childCount == 0 ? flags | Qt::ItemNeverHasChildren : flags;
}

} // namespace zorvo
