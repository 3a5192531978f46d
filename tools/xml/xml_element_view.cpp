#include "tools/xml/xml_element_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <vector>

#include "shell/data/tree_image_list.h"
#include "tools/xml/xml_element_model.h"

namespace zorvo {

namespace {

// Widths of text estimated from the advances of its characters, each read
// from the font once. Kerning and ligatures make laid-out text a little
// narrower as a rule. Controls, marks, the scripts that are shaped and the
// characters beyond the basic plane make an estimate uncertain.
class CaptionWidthEstimate
{
public:
    explicit CaptionWidthEstimate(const QFont &font)
        : m_metrics(font)
        , m_advances(0x10000, -1.0f)
    {
    }

    void add(QStringView text)
    {
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c < 0x20 || c >= 0x300)
                uncertain = true;
            float &advance = m_advances[c];
            if (advance < 0)
                advance = c == u'\t' ? float(TabStop) : float(m_metrics.horizontalAdvance(ch));
            width += advance;
        }
    }

    qreal width = 0;
    bool uncertain = false;

private:
    // The distance a tab reaches at most: the default tab stop of laid-out text.
    static constexpr int TabStop = 80;

    QFontMetricsF m_metrics;
    std::vector<float> m_advances;
};

} // namespace

XmlElementView::XmlElementView(QWidget *parent)
    : QTreeView(parent)
{
}

void XmlElementView::setModel(QAbstractItemModel *model)
{
    m_elements = qobject_cast<XmlElementModel *>(model);
    m_width = -1;
    QTreeView::setModel(model);
}

XmlElementModel *XmlElementView::elements() const
{
    return model() == m_elements.data() ? m_elements.data() : nullptr;
}

void XmlElementView::expandEveryParent()
{
    const XmlElementModel *tree = elements();
    if (!tree) {
        expandAll();
        return;
    }
    // With a layout pending, expanding a node only records it.
    scheduleDelayedItemsLayout();
    for (int node = 0; node < tree->nodeCount(); ++node) {
        if (tree->childCount(node) > 0)
            expand(tree->indexOfNode(node));
    }
}

void XmlElementView::reset()
{
    // The element model changes only by being rebuilt, which resets it.
    m_width = -1;
    QTreeView::reset();
}

void XmlElementView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_width = -1;
    QTreeView::changeEvent(event);
}

int XmlElementView::sizeHintForColumn(int column) const
{
    if (column != 0 || !elements() || elements()->nodeCount() == 0)
        return QTreeView::sizeHintForColumn(column);
    ensurePolished();
    if (m_width < 0 || m_widthIndentation != indentation() || m_widthDecorated != rootIsDecorated()
        || m_widthIconSize != iconSize()) {
        m_width = widestCaption();
        m_widthIndentation = indentation();
        m_widthDecorated = rootIsDecorated();
        m_widthIconSize = iconSize();
    }
    return m_width;
}

// Every row's width is estimated as its caption's estimate plus its
// indentation plus what the view adds to a caption (icon and margins, taken
// from one measured row with an icon and one without). A row is measured
// only when its estimate, widened by what the estimate may miss, reaches the
// widest measured so far; the rows are measured widest estimate first.
int XmlElementView::widestCaption() const
{
    const XmlElementModel &model = *elements();
    const int count = model.nodeCount();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int indent = indentation();
    const int decorated = rootIsDecorated() ? 1 : 0;

    std::vector<int> depth(static_cast<size_t>(count), 0);
    std::vector<float> estimate(static_cast<size_t>(count)); // caption and indentation
    std::vector<float> allowance(static_cast<size_t>(count)); // what the estimate may miss
    // Every number of the shared image list has an icon (a grey square
    // where the theme lacks one); the numbers beyond it have none.
    const int images = TreeImageList::shared().count();
    const auto hasIcon = [&model, images](int node) { return model.imageIndex(node) < images; };
    const auto measure = [&](int node) {
        const QModelIndex index = model.indexOfNode(node);
        return itemDelegateForIndex(index)->sizeHint(option, index).width() + indent * (depth[size_t(node)] + decorated);
    };

    CaptionWidthEstimate estimator(option.font);
    std::vector<bool> certain(static_cast<size_t>(count));
    int sample[2] = {-1, -1}; // per kind of row (without, with icon)
    for (int node = 0; node < count; ++node) {
        const int parent = model.parentOf(node);
        depth[size_t(node)] = parent < 0 ? 0 : depth[size_t(parent)] + 1;
        estimator.width = 0;
        estimator.uncertain = false;
        model.forEachCaptionPiece(node, [&estimator](QStringView piece) { estimator.add(piece); });
        estimate[size_t(node)] = float(estimator.width) + float(indent * (depth[size_t(node)] + decorated));
        allowance[size_t(node)] = estimator.uncertain ? float(8 + estimator.width / 2) : float(3 + estimator.width / 50);
        certain[size_t(node)] = !estimator.uncertain;
        int &s = sample[hasIcon(node) ? 1 : 0];
        if (s < 0 || (!certain[size_t(s)] && !estimator.uncertain))
            s = node;
    }

    // What the view adds to each kind of row: a sample row's measured width
    // less its caption's laid-out width and its indentation.
    QFontMetricsF metrics(option.font);
    float added[2] = {0, 0};
    int widest = 0;
    int measured = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const int node = sample[kind];
        if (node < 0)
            continue;
        const int width = measure(node);
        ++measured;
        widest = std::max(widest, width);
        added[kind] = float(width - indent * (depth[size_t(node)] + decorated)
                            - metrics.horizontalAdvance(model.caption(node)));
    }

    // The rows that may be wider than those measured, widest estimate first;
    // the row with the widest estimate is measured before they are picked.
    std::vector<std::pair<float, int>> candidates;
    const auto reachOf = [&](int node) {
        return estimate[size_t(node)] + added[hasIcon(node) ? 1 : 0] + allowance[size_t(node)];
    };
    int top = -1;
    for (int node = 0; node < count; ++node) {
        if (node != sample[0] && node != sample[1] && (top < 0 || reachOf(node) > reachOf(top)))
            top = node;
    }
    if (top >= 0 && reachOf(top) >= float(widest)) {
        widest = std::max(widest, measure(top));
        ++measured;
    }
    for (int node = 0; node < count; ++node) {
        if (node == sample[0] || node == sample[1] || node == top)
            continue;
        const float reach = reachOf(node);
        if (reach >= float(widest))
            candidates.emplace_back(reach, node);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[reach, node] : candidates) {
        if (reach < float(widest) || measured >= MaxMeasuredRows)
            break;
        widest = std::max(widest, measure(node));
        ++measured;
    }
    return widest;
}

} // namespace zorvo
