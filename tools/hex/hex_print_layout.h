#pragma once
// How the hex editor prints: pages laid out from the row count (never by
// drawing every page, so a file of a million pages counts at once), one page
// drawn on any painter (a QPicture for the preview, a QPrinter for paper),
// header and footer codes and the print flags.
//
// Header and footer texts have up to three parts separated by "|" (left,
// centre, right) and these codes: %F the file name, %P the page count, %p
// the page number, %d the date, %t the time, %< the first offset on the
// page, %> the last offset on the page, %% a "%". Any other "%" code is
// printed as written.
#include <QDateTime>
#include <QPicture>
#include <QSizeF>
#include <QString>

#include "tools/hex/hex_text.h"
#include "tools/hex/hex_view_settings.h"

class QPainter;

namespace zorvo {

class HexDocument;

class HexPrintLayout
{
public:
    // `pageSizeMm` is the paper size in millimetres; the settings give the
    // margins, flags, header, footer and fonts.
    HexPrintLayout(const HexDocument &doc, const HexViewSettings &settings, const QString &fileName,
                   QSizeF pageSizeMm = QSizeF(210, 297));

    // The bytes printed: the selection (pfSelectionOnly), the rows on screen
    // (pfCurrentViewOnly) or all. Without them everything is printed.
    void setSelection(qint64 start, qint64 end) { m_selStart = start, m_selEnd = end; }
    void setViewRows(qint64 firstRow, qint64 rowCount) { m_viewFirst = firstRow, m_viewRows = rowCount; }
    void setNow(const QDateTime &now) { m_now = now; }

    // False when the margins leave no room for a single row.
    bool isValid() const { return rowsPerPage() >= 1; }
    int rowsPerPage() const;
    // Pages of the range (1 for no data); 0 when the layout is not valid.
    qint64 pageCount() const;
    // The first and last byte printed on page p (1-based); -1 when none.
    qint64 firstByteOfPage(qint64 page) const;
    qint64 lastByteOfPage(qint64 page) const;

    // The header or footer text for page p, its three parts joined by "|".
    QString expand(const QString &text, qint64 page) const;

    // Draws page p in units of 0.1 mm from the paper's top left corner.
    void drawPage(QPainter &painter, qint64 page) const;
    // Page p as a picture (0.1 mm units, the paper's size).
    QPicture picture(qint64 page) const;
    QSizeF pageSizeMm() const { return m_pageMm; }

private:
    qint64 firstByte() const;
    qint64 lastByte() const; // -1 without data
    double lineHeight() const; // 0.1 mm
    double charWidth() const;  // 0.1 mm
    int headerLines() const;
    QFont printFont() const;

    const HexDocument &m_doc;
    HexViewSettings m_settings;
    OffsetFormat m_offsets;
    QString m_fileName;
    QSizeF m_pageMm;
    qint64 m_selStart = -1, m_selEnd = -1;
    qint64 m_viewFirst = 0, m_viewRows = 0;
    QDateTime m_now = QDateTime::currentDateTime();
};

// The preview's size for a page of `pageMm` in a scroll box of `box` pixels
// at `zoom` percent: the page fitted into the box less 16 pixels each way,
// keeping its proportions, then scaled.
QSize hexPreviewSize(QSizeF pageMm, QSize box, int zoom);

} // namespace zorvo
