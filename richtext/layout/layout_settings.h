#pragma once
// What of a document, besides its text, decides how it is laid out: the
// page width, the default font and text options, the indent width, design
// metrics and the root frame (margins). Qt tells a layout that the whole
// text changed when any of them is set, even to the value it had.
#include <QFont>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextOption>

namespace zorvo {

struct LayoutSettings
{
    qreal pageWidth = -1;
    QFont font;
    Qt::Alignment alignment;
    QTextOption::Flags flags;
    QTextOption::WrapMode wrapMode = QTextOption::WordWrap;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    qreal tabStopDistance = 0;
    qreal indentWidth = 0;
    bool designMetrics = false;
    QTextFrameFormat rootFrame;

    static LayoutSettings of(const QTextDocument *document)
    {
        const QTextOption option = document->defaultTextOption();
        return {document->pageSize().width(), document->defaultFont(), option.alignment(), option.flags(),
                option.wrapMode(), option.textDirection(), option.tabStopDistance(), document->indentWidth(),
                document->useDesignMetrics(), document->rootFrame()->frameFormat()};
    }
    // Everything but the page width.
    bool sameLooks(const LayoutSettings &o) const
    {
        return font == o.font && alignment == o.alignment && flags == o.flags && wrapMode == o.wrapMode
               && direction == o.direction && tabStopDistance == o.tabStopDistance && indentWidth == o.indentWidth
               && designMetrics == o.designMetrics && rootFrame == o.rootFrame;
    }
    bool operator==(const LayoutSettings &o) const { return pageWidth == o.pageWidth && sameLooks(o); }
};

} // namespace zorvo
