/*
 * Turns a page set-up into a binary record and back, and converts its margins between units.
 * Saving passes the bytes from toBytes to an atomic file write; loading reads the whole file and
 * gives it to fromBytes, which fills a temporary object and assigns it after the checks have
 * passed. Writer and reader list the fields by hand in the same order, so a field added to one
 * must be added to the other at the same place, with a new version number.
 */
#include "shell/data/page_setup.h"

#include "platform/atomic_file.h"

#include <QDataStream>
#include <QFile>

// File layout: the magic "ZPGS", a 16-bit format version, then the fields in
// a QDataStream (Qt 6.0 encoding, big-endian) in the order written below.
// Readers accept the versions they know and refuse anything else.
namespace zorvo {

namespace {
constexpr char kMagic[4] = {'Z', 'P', 'G', 'S'};
constexpr quint16 kVersion = 1;

void writeHF(QDataStream &s, const HeaderFooter &hf)
{
    s << quint32(hf.items.size());
    for (const auto &it : hf.items)
        s << it.text << it.font << qint32(it.lineNumber) << qint32(it.alignment);
    s << hf.defaultFont << qint32(hf.frameTypes) << hf.lineColor << hf.shadowColor << hf.mirrorPosition;
}

bool readHF(QDataStream &s, HeaderFooter &hf)
{
    quint32 n = 0;
    s >> n;
    // The count is checked before the loop, so a damaged length such as 4 billion is refused
    // instead of growing the vector until memory runs out.
    if (s.status() != QDataStream::Ok || n > 10000)
        return false;
    hf.items.clear();
    for (quint32 i = 0; i < n; ++i) {
        HeaderFooterItem it;
        qint32 line = 0, align = 0;
        s >> it.text >> it.font >> line >> align;
        it.lineNumber = line;
        it.alignment = align;
        hf.items.push_back(it);
    }
    qint32 frames = 0;
    s >> hf.defaultFont >> frames >> hf.lineColor >> hf.shadowColor >> hf.mirrorPosition;
    hf.frameTypes = frames;
    return s.status() == QDataStream::Ok;
}
} // namespace

// Gives the factor for each unit; a thousandth is of an inch, so 1000 of them are 1000 * 0.0254 =
// 25.4 mm.
double PageMargins::toMillimetres(double value, PageUnits units)
{
    switch (units) {
    case PageUnits::Mm: return value;
    case PageUnits::Cm: return value * 10.0;
    case PageUnits::Inches: return value * 25.4;
    case PageUnits::Thousandths: return value * 0.0254;
    }
    return value;
}

double PageMargins::fromMillimetres(double mm, PageUnits units)
{
    // Dividing by the size of one unit inverts the table above: 50.8 mm in inches is 50.8 / 25.4 =
    // 2.
    return mm / toMillimetres(1.0, units);
}

void PageMargins::convertTo(PageUnits newUnits)
{
    if (newUnits == units)
        return;
    for (double *v : {&left, &right, &top, &bottom, &gutter, &header, &footer, &leftHFTextIndent,
                      &rightHFTextIndent, &hfInternalMargin})
        *v = fromMillimetres(toMillimetres(*v, units), newUnits);
    // Set after the loop, which still needs the old unit to read the values.
    units = newUnits;
}

QByteArray PageSetup::toBytes() const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // Pins the encoding of strings and colours, so a newer Qt still writes and reads the same
    // bytes; fromBytes must set the same version.
    s.setVersion(QDataStream::Qt_6_0);
    s.writeRawData(kMagic, 4);
    s << kVersion;
    s << qint32(copies);
    const PageMargins &m = margins;
    s << qint32(int(m.units)) << m.left << m.right << m.top << m.bottom << m.gutter << m.header
      << m.footer << m.leftHFTextIndent << m.rightHFTextIndent << m.hfInternalMargin << m.mirrorMargins;
    s << lineNumbers << lineNumbersInMargin << highlight << colors << wrap << qint32(tabWidth)
      << background << title;
    writeHF(s, header);
    writeHF(s, footer);
    return bytes;
}

bool PageSetup::fromBytes(const QByteArray &bytes)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_0);
    char magic[4];
    if (s.readRawData(magic, 4) != 4 || memcmp(magic, kMagic, 4) != 0)
        return false;
    quint16 version = 0;
    s >> version;
    if (version != kVersion)
        return false;

    PageSetup p;
    qint32 copiesIn = 0, units = 0, tab = 0;
    s >> copiesIn;
    PageMargins &m = p.margins;
    s >> units >> m.left >> m.right >> m.top >> m.bottom >> m.gutter >> m.header >> m.footer
      >> m.leftHFTextIndent >> m.rightHFTextIndent >> m.hfInternalMargin >> m.mirrorMargins;
    // Checked before the cast, so the enum holds one of its named values; a new unit needs a
    // higher limit here.
    if (units < 0 || units > 3)
        return false;
    m.units = PageUnits(units);
    s >> p.lineNumbers >> p.lineNumbersInMargin >> p.highlight >> p.colors >> p.wrap >> tab
      >> p.background >> p.title;
    p.copies = copiesIn;
    p.tabWidth = tab;
    if (s.status() != QDataStream::Ok || !readHF(s, p.header) || !readHF(s, p.footer))
        return false;
    *this = p;
    return true;
}

bool PageSetup::loadFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return fromBytes(f.readAll());
}

bool PageSetup::saveToFile(const QString &path, QString *error) const
{
    return writeFileAtomically(path, toBytes(), error);
}

} // namespace zorvo
