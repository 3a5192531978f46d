#pragma once
// The fixed catalogue of the "Associated Applications" chooser: the
// applications grouped by purpose, each with its image of the shared tree
// image list. An entry is chosen by its caption, which names an item kind
// (or, for a few entries, nothing: they give kind 0).
#include <QString>
#include <QVector>

namespace zorvo {

struct ApplicationEntry {
    QString caption;
    int image = 0;
};

struct ApplicationCategory {
    QString caption;
    QVector<ApplicationEntry> entries;
};

namespace appcatalogue {

// The caption of the catalogue's root.
QString rootCaption();
// The categories in their shown order.
const QVector<ApplicationCategory> &categories();
// Entries drawn with these images (category captions, image 0, and the
// applications that do not exist here, image 15) cannot be chosen.
bool isChoosable(int image);

} // namespace appcatalogue

} // namespace zorvo
