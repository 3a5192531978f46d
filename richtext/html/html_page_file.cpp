#include "richtext/html/html_page_file.h"
#include "shell/data/shared_services.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

#include "platform/atomic_file.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_text.h"
#include "richtext/html/html_writer.h"
#include "richtext/model/rich_document.h"

namespace zorvo {

const QString HtmlPageFile::PlaceholderStart = QStringLiteral("<a class=rvts4 href=\"http://weird_");
const QString HtmlPageFile::ScriptHeader = QStringLiteral("// ===== script ");

namespace {

QString &logoPath()
{
    static QString path;
    return path;
}

bool writePageSideFile(const QString &path, const QByteArray &bytes, QString *error,
                       const QString &backupPath = QString())
{
    QString reason;
    if (writeFileAtomically(path, bytes, &reason, backupPath))
        return true;
    if (error)
        *error = RichFileIo::writeError(path, reason);
    return false;
}

// The logo beside the page, copied when missing; never more than a picture's size.
bool copyLogoBeside(const QString &source, const QString &target, QString *error)
{
    constexpr qint64 maxLogoBytes = 16 * 1024 * 1024;
    QFile from(source);
    if (from.size() > maxLogoBytes || !from.open(QIODevice::ReadOnly))
        return true; // nothing to copy; the page does not need it
    return writePageSideFile(target, from.readAll(), error);
}

// The value of a "name=value" line of the reader's meta list; 0 when it is
// missing or no number.
int metaNumber(const QStringList &meta, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : meta)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            bool ok = false;
            const int v = line.mid(prefix.size()).trimmed().toInt(&ok);
            return ok ? v : 0;
        }
    return 0;
}

QSize ownSizeOfPagePicture(const RichPicture &p)
{
    const QImage image = p.image();
    return image.size();
}

// The writer wraps a picture shown at another size in a link to its own
// file; reading that back gives a hot picture linking to itself, which is
// the plain picture again.
void unwrapResizedPictures(RichItemList &items)
{
    for (RichItem &item : items) {
        if (item.table) {
            auto table = std::make_shared<RichTable>(*item.table);
            for (RichCell &cell : table->cells)
                unwrapResizedPictures(cell.items);
            item.table = table;
            continue;
        }
        if (item.style != RichItemStyle::HotPicture || !item.picture)
            continue;
        const RichPicture &p = *item.picture;
        if (item.tag.isEmpty() || item.tag != p.imageFileName || p.width <= 0 || p.height <= 0)
            continue;
        const QSize own = ownSizeOfPagePicture(p);
        if (!own.isValid() || (own.width() == p.width && own.height() == p.height))
            continue;
        item.style = RichItemStyle::Picture;
        item.tag.clear();
        item.htmlInline.clear(); // the link the writer put around it
    }
}

// A digest of the page script file's bytes; empty when there is none.
QByteArray scriptFileDigest(const QString &path)
{
    QByteArray bytes;
    if (!QFileInfo::exists(path) || !RichFileIo::readBounded(path, bytes, nullptr))
        return {};
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

QString HtmlPageFile::placeholder(int n)
{
    return PlaceholderStart + QString::number(n) + QStringLiteral("\">script-link-") + QString::number(n)
           + QStringLiteral("</a>");
}

HtmlPageFile::CutResult HtmlPageFile::cutScripts(const QString &page)
{
    CutResult r;
    r.page = page;
    // Script elements are numbered first, then the "<?" sections; each search
    // goes on after the placeholder it put in, so the loop always ends.
    auto cut = [&](const QString &open, const QString &close, int extra) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype start = r.page.indexOf(open, from, Qt::CaseInsensitive);
            if (start < 0)
                return;
            const qsizetype endTag = r.page.indexOf(close, start + open.size(), Qt::CaseInsensitive);
            const qsizetype end = endTag < 0 ? r.page.size()
                                             : std::min(r.page.size(), endTag + close.size() + extra);
            r.blocks.append(r.page.mid(start, end - start));
            const QString stand = placeholder(int(r.blocks.size()));
            r.page.replace(start, end - start, stand);
            from = start + stand.size();
        }
    };
    // Through "</script>": what follows is the page's own (taking the one
    // character after it as well hid that character while the page was in
    // the editor).
    cut(QStringLiteral("<script"), QStringLiteral("</script>"), 0);
    cut(QStringLiteral("<?"), QStringLiteral("?>"), 0);
    return r;
}

QString HtmlPageFile::scriptFileText(const QStringList &blocks)
{
    QString text;
    for (int i = 0; i < blocks.size(); ++i)
        text += ScriptHeader + QString::number(i + 1) + QLatin1Char('\n') + blocks[i] + QLatin1Char('\n');
    return text;
}

QString HtmlPageFile::scriptBlock(const QString &text, int n)
{
    const QString header = ScriptHeader + QString::number(n);
    qsizetype lineEnd = -1;
    for (qsizetype from = 0; lineEnd < 0;) {
        const qsizetype h = text.indexOf(header, from);
        if (h < 0)
            return {};
        const qsizetype after = h + header.size();
        const bool wholeLine = (h == 0 || text.at(h - 1) == QLatin1Char('\n'))
                               && (after == text.size() || text.at(after) == QLatin1Char('\n')
                                   || text.at(after) == QLatin1Char('\r'));
        if (wholeLine)
            lineEnd = text.indexOf(QLatin1Char('\n'), after);
        if (wholeLine && lineEnd < 0)
            return {};
        from = after;
    }
    const qsizetype begin = lineEnd + 1;
    // The block runs up to the line end before the next header line.
    const qsizetype next = text.indexOf(QLatin1Char('\n') + ScriptHeader, begin - 1);
    if (next < 0) {
        QString block = text.mid(begin);
        if (block.endsWith(QLatin1Char('\n')))
            block.chop(1);
        return block;
    }
    return text.mid(begin, std::max<qsizetype>(0, next - begin));
}

namespace {

// Script elements are cut before "<?" sections, so a "<?" section can hold
// placeholders of scripts, always with smaller numbers than its own. Inside a
// restored block only those are put back, so nothing is substituted twice
// and the recursion ends.
QString restoreBelow(const QString &page, const QString &scriptFileText, int limit)
{
    QString out;
    out.reserve(page.size() + scriptFileText.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = page.indexOf(HtmlPageFile::PlaceholderStart, from);
        if (p < 0)
            break;
        out += QStringView(page).mid(from, p - from);
        const qsizetype close = page.indexOf(QLatin1String("</a>"), p);
        const qsizetype end = close < 0 ? page.size() : close + 4;
        // The number: all digits up to the closing quote.
        qsizetype d = p + HtmlPageFile::PlaceholderStart.size();
        qsizetype digitsEnd = d;
        while (digitsEnd < page.size() && page.at(digitsEnd).isDigit() && digitsEnd - d < 9)
            ++digitsEnd;
        bool ok = digitsEnd > d && digitsEnd < page.size() && page.at(digitsEnd) == QLatin1Char('"');
        const int n = ok ? page.mid(d, digitsEnd - d).toInt(&ok) : 0;
        if (ok && n >= limit) {
            out += QStringView(page).mid(p, end - p);
        } else if (ok && n >= 1) {
            // Text written into the link beside the stand-in's own text
            // ("script-link-n") is the user's: it stays around the block.
            // Blanks alone are not: the reader may have joined the page's
            // line breaks to the stand-in.
            const qsizetype textStart = page.indexOf(QLatin1Char('>'), digitsEnd);
            const QString text = close < 0 || textStart < 0 || textStart > close
                                     ? QString()
                                     : page.mid(textStart + 1, close - textStart - 1);
            const QString own = QStringLiteral("script-link-") + QString::number(n);
            const qsizetype at = text.indexOf(own);
            const QString block = HtmlPageFile::scriptBlock(scriptFileText, n);
            const auto userText = [](const QString &part) {
                return QString(part)
                               .remove(QLatin1String("&nbsp;"))
                               .remove(QLatin1String("&#32;"))
                               .remove(QLatin1String("&#160;"))
                               .trimmed()
                               .isEmpty()
                           ? QString()
                           : part;
            };
            if (at > 0)
                out += userText(text.left(at));
            out += block.startsWith(QLatin1String("<?")) ? restoreBelow(block, scriptFileText, n) : block;
            if (at >= 0)
                out += userText(text.mid(at + own.size()));
        }
        from = end;
    }
    out += QStringView(page).mid(from);
    return out;
}

} // namespace

QString HtmlPageFile::restoreScripts(const QString &page, const QString &scriptFileText)
{
    return restoreBelow(page, scriptFileText, std::numeric_limits<int>::max());
}

QString HtmlPageFile::withoutPageBreakLines(const QString &page)
{
    static const QRegularExpression breakLine(
        QStringLiteral("<p style=\"page-break-before: always;\"><br></p>"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = page;
    out.replace(breakLine, QStringLiteral("<p style=\"page-break-before: always;\"></p>"));
    return out;
}

QString HtmlPageFile::scriptFileName(const QString &pagePath)
{
    const QFileInfo fi(pagePath);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".script");
}

int HtmlPageFile::styleSetOfStyleSheet(const QString &css)
{
    for (const QString &line : css.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("STYLESET")))
            continue;
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        const qsizetype end = line.indexOf(QLatin1String(";}"));
        if (colon < 0 || end < colon)
            return 1;
        bool ok = false;
        const int n = line.mid(colon + 2, end - colon - 2).trimmed().toInt(&ok);
        return ok ? n : 1;
    }
    return 0;
}

void HtmlPageFile::setLogoSource(const QString &path) { logoPath() = path; }

QString HtmlPageFile::logoSource()
{
    if (!logoPath().isEmpty())
        return logoPath();
    return shippedFile(QStringLiteral("brasswick.gif"));
}

bool HtmlPageFile::load(RichDocument &doc, const QString &name, QString *error)
{
    HtmlPageState state;
    QString path = name;
    const qsizetype hash = name.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        state.anchor = name.mid(hash + 1).replace(QLatin1String("%20"), QLatin1String(" "));
        path = name.left(hash);
    }
    if (!QFileInfo::exists(path)) {
        QString reason;
        if (!writeFileAtomically(path, QByteArray(), &reason)) {
            if (error)
                *error = QStringLiteral("could not create \"%1\": %2").arg(path, reason);
            return false;
        }
    }
    QByteArray bytes;
    if (!RichFileIo::readBounded(path, bytes, error))
        return false;
    QString page = decodeHtmlPage(bytes);
    if (page.contains(QLatin1String("<frameset"), Qt::CaseInsensitive)) {
        // Not shown; an empty document saved over it would lose the page.
        if (error)
            *error = QStringLiteral("\"%1\" is a frameset page; it is not shown and is opened read-only.").arg(path);
        return false;
    }

    CutResult cut = cutScripts(page);
    page = withoutPageBreakLines(cut.page);
    state.scriptCount = int(cut.blocks.size());
    state.scriptBlocks = cut.blocks;
    // Opening writes nothing: the blocks wait in the page state, and the
    // script file is written by the first save that puts them back.
    if (!cut.blocks.isEmpty()) {
        state.scriptFile = scriptFileName(path);
        state.scriptFileDigest = scriptFileDigest(state.scriptFile);
    }

    HtmlImporter importer;
    importer.basePath = QFileInfo(path).absolutePath() + QLatin1Char('/');
    importer.imageSourceAsName = true;
    // A long load is reported in thousandths: reading the page takes about
    // a third of the time, writing its items into the document the rest.
    const LoadProgress &progress = doc.loadProgress();
    constexpr qint64 readShare = 300;
    if (progress) {
        importer.onProgress = [&progress](qint64 done, qint64 total) {
            return progress(total > 0 ? done * readShare / total : 0, 1000);
        };
    }
    const auto stopped = [&path, error] {
        // What was put into the document stays; the caller keeps it from
        // being saved over the whole page.
        if (error)
            *error = RichFileIo::cancelledMessage(path);
        return false;
    };
    // Text styles the page defines beyond the window's style set (those a
    // reader added when the page was first read) are added before reading,
    // so that the page's classes name them again.
    StyleSet styles = doc.styleSet();
    for (const TextStyle &t : PageTextStyles::read(page, int(styles.textStyles.size())))
        styles.textStyles.push_back(t);
    HtmlImporter::Result r = importer.read(page, styles);
    if (r.stopped) {
        doc.clear(); // nothing of this page was put into it yet
        return stopped();
    }
    unwrapResizedPictures(r.items);
    doc.clear();
    doc.setStyleSet(r.styles);
    const bool written = doc.setItems(r.items, progress ? LoadProgress([&progress](qint64 done, qint64 total) {
        return progress(readShare + (total > 0 ? done * (1000 - readShare) / total : 0), 1000);
    }) : LoadProgress());
    if (!written)
        return stopped();

    state.title = r.title;
    state.rootRelativeNames = r.rootRelativeNames;
    const QString css = QFileInfo(path).absolutePath() + QStringLiteral("/rvf.css");
    QByteArray cssBytes;
    if (QFileInfo(css).size() < 4 * 1024 * 1024 && RichFileIo::readBounded(css, cssBytes, nullptr))
        state.styleSetNumber = styleSetOfStyleSheet(QString::fromUtf8(cssBytes));
    state.scrollPosition = metaNumber(r.meta, QStringLiteral("vscrollpos"));
    state.spellLanguage = metaNumber(r.meta, QStringLiteral("spellcheck"));
    doc.htmlPage() = state;
    return true;
}

bool HtmlPageFile::save(RichDocument &doc, const QString &path, int styleSetNumber, QString *error,
                        const QString &backupPath)
{
    HtmlPageState &state = doc.htmlPage();
    HtmlWriteOptions options;
    options.title = state.title;
    options.pagePath = QFileInfo(path).absoluteFilePath();
    options.scrollPosition = state.scrollPosition;
    options.spellLanguage = state.spellLanguage;
    options.rootRelativeNames = state.rootRelativeNames;
    QString page = HtmlWriter::write(doc.items(), doc.styleSet(), options);

    QString scripts;
    const QString scriptPath = scriptFileName(path);
    if (state.scriptCount > 0) {
        // The blocks read with the page, unless the user edited the page
        // script file since it was last read or written: then its blocks.
        scripts = scriptFileText(state.scriptBlocks);
        QByteArray onDisk;
        const bool exists = QFileInfo::exists(scriptPath);
        if (exists && !RichFileIo::readBounded(scriptPath, onDisk, error))
            return false;
        const bool edited = exists && scriptPath == state.scriptFile
                            && QCryptographicHash::hash(onDisk, QCryptographicHash::Sha1) != state.scriptFileDigest;
        if (edited)
            scripts = QString::fromUtf8(onDisk);
        // Written beside the page only while the page has scripts to keep.
        const bool keepsScripts = page.contains(PlaceholderStart);
        page = restoreScripts(page, scripts);
        if (keepsScripts && (!exists || onDisk != scripts.toUtf8())
            && !writePageSideFile(scriptPath, scripts.toUtf8(), error))
            return false;
    }
    // The files beside the page come first: when one of them cannot be
    // written the page itself is left as it was, so a failed save is never
    // half done on the page.
    const QString folder = QFileInfo(path).absolutePath();
    if (!writePageSideFile(folder + QStringLiteral("/rvf.css"),
                           HtmlWriter::styleSheet(doc.styleSet(), styleSetNumber).toUtf8(), error))
        return false;
    const QString logo = folder + QStringLiteral("/brasswick.gif");
    if (!QFileInfo::exists(logo) && QFileInfo::exists(logoSource()) && !copyLogoBeside(logoSource(), logo, error))
        return false;
    if (!writePageSideFile(path, page.toUtf8(), error, backupPath))
        return false;
    if (state.scriptCount > 0) {
        // What was written is what the next save starts from.
        QStringList blocks;
        for (int n = 1; n <= state.scriptCount; ++n)
            blocks << scriptBlock(scripts, n);
        state.scriptBlocks = blocks;
        state.scriptFile = scriptPath;
        state.scriptFileDigest = scriptFileDigest(scriptPath);
    }
    return true;
}

void installHtmlPageFiles()
{
    RichFileIo::setHtmlHandlers(
        [](RichDocument &doc, const QString &path, QString *error) { return HtmlPageFile::load(doc, path, error); },
        [](RichDocument &doc, const QString &path, const QString &backupPath, QString *error) {
            const int set = std::clamp(doc.properties().value(0).toInt(), 1, StyleSets::Count);
            return HtmlPageFile::save(doc, path, set, error, backupPath);
        });
}

} // namespace zorvo
