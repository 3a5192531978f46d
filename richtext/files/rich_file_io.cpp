#include "richtext/files/rich_file_io.h"
#include "shell/data/shared_services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include "platform/atomic_file.h"
#include "platform/text_document.h"
#include "richtext/files/native_format.h"
#include "richtext/files/plain_text_format.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"

namespace zorvo {

namespace {

RichFileIo::HtmlReader &htmlReader()
{
    static RichFileIo::HtmlReader reader;
    return reader;
}

RichFileIo::HtmlWriter &htmlWriter()
{
    static RichFileIo::HtmlWriter writer;
    return writer;
}

} // namespace

QString RichFileIo::cancelledMessage(const QString &path)
{
    return QStringLiteral("Opening \"%1\" was cancelled: only what was read by then is shown, and the page is "
                          "read-only so that a save cannot cut the file short.")
        .arg(path);
}

bool RichFileIo::readBounded(const QString &path, QByteArray &bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Could not read \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > RichFileIo::MaxFileSize) {
        if (error)
            *error = QStringLiteral("\"%1\" is too large to open (%2 bytes).").arg(path).arg(f.size());
        return false;
    }
    bytes = f.readAll();
    return true;
}

RichFileIo::Format RichFileIo::formatOf(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("rvf"))
        return Format::Native;
    if (ext == QLatin1String("rtf"))
        return Format::Rtf;
    if (ext == QLatin1String("txt"))
        return Format::Text;
    return Format::Html;
}

void RichFileIo::setHtmlHandlers(HtmlReader reader, HtmlWriter writer)
{
    htmlReader() = std::move(reader);
    htmlWriter() = std::move(writer);
}

QByteArray RichFileIo::defaultPicture()
{
    QFile f(shippedFile(QStringLiteral("default.bmp")));
    if (f.size() > 16 * 1024 * 1024 || !f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

RichFileIo::OpenResult RichFileIo::open(RichDocument &doc, StyleSets &sets, const QString &path)
{
    OpenResult result;
    result.format = formatOf(path);
    if (result.format == Format::Html) {
        if (!htmlReader()) {
            result.ok = false;
            result.readOnly = true;
            result.error = QStringLiteral("HTML pages cannot be opened in this version.");
            return result;
        }
        QString error;
        result.ok = htmlReader()(doc, path, &error);
        // A page that could not be read must not be written over from
        // what the document holds.
        result.readOnly = !result.ok;
        result.error = error;
        return result;
    }
    if (result.format == Format::Rtf)
        sets.setSpacesPerTab(0);
    doc.clear();
    doc.setStyleSet(doc.styleSet());
    doc.setTextFileFormat({});
    if (!QFileInfo::exists(path))
        return result; // a missing file opens as an empty document
    if (result.format == Format::Text) {
        openText(doc, path, result);
        doc.textDocument()->setModified(false);
        return result;
    }
    QByteArray bytes;
    QString error;
    if (!readBounded(path, bytes, &error)) {
        result.ok = false;
        result.readOnly = true;
        result.error = error;
        return result;
    }
    switch (result.format) {
    case Format::Native: {
        if (bytes.isEmpty())
            return result;
        NativeRichFormat::ReadResult r = NativeRichFormat::read(bytes, doc.styleSet(), defaultPicture());
        doc.setProperties(r.properties);
        doc.setItems(r.items);
        if (r.status != NativeRichFormat::Status::Ok) {
            result.ok = false;
            result.readOnly = true;
            result.error = r.error;
        }
        break;
    }
    case Format::Rtf: {
        // The document gets the text and paragraph styles its formatting needs.
        RtfReader::Result r = RtfReader::read(bytes, doc.styleSet(), path, RtfReader::Styles::Add);
        doc.setStyleSet(r.styles);
        doc.setItems(r.items);
        doc.rtfGroups() = r.groups;
        // Saved, a file missing some of its pictures would lose them for good.
        if (!r.ok || r.damaged || r.lostPictures > 0 || !r.notKept.isEmpty()) {
            result.ok = false;
            result.readOnly = true;
            result.error = r.error;
        }
        break;
    }
    case Format::Text:
    case Format::Html: break;
    }
    doc.textDocument()->setModified(false);
    return result;
}

void RichFileIo::openText(RichDocument &doc, const QString &path, OpenResult &result)
{
    // Read as the code and XML editors read text, so that the three agree
    // on its encoding, its line ends and what cannot be written back.
    const qint64 size = QFileInfo(path).size();
    if (size > MaxFileSize) {
        result.ok = false;
        result.readOnly = true;
        result.error = QStringLiteral("\"%1\" is too large to open (%2 bytes).").arg(path).arg(size);
        return;
    }
    QByteArray utf8;
    TextFileFormat format;
    QString error;
    if (!readDocumentText(path, utf8, format, &error)) {
        result.ok = false;
        result.readOnly = true;
        result.error = QStringLiteral("Could not read \"%1\": %2").arg(path, error);
        return;
    }
    doc.setTextFileFormat(format);
    {
        const QStringList lines = documentLines(utf8, format);
        RichItemList items;
        items.reserve(lines.size());
        for (const QString &line : lines)
            items.push_back(
                RichItem::textItem(line, PlainTextFormat::TextStyle, true, PlainTextFormat::ParagraphStyle));
        doc.setItems(items);
    }
    // The file is editable when its bytes come back the same from the
    // paragraphs it became (NULs and control bytes included). A text read
    // without a reason to keep it read-only is written back as exactly the
    // file's bytes, so the paragraphs give them back when they give back the
    // text read: compared as text, without reading and encoding the file again.
    QString reason = format.readOnlyReason;
    if (reason.isEmpty()) {
        QByteArray text = plainText(doc);
        if (format.finalLineEnd)
            text += lineEndString(format.lastLineEnd).toLatin1();
        if (text != utf8)
            reason = QStringLiteral("its text would not be written back as it was read");
    }
    if (!reason.isEmpty()) {
        result.ok = false;
        result.readOnly = true;
        result.error = path + QStringLiteral(" is opened read-only: ") + reason;
    }
}

bool RichFileIo::readForInsert(const QString &path, int filterIndex, const StyleSet &styles, RichItemList &items,
                               QString *error)
{
    QByteArray bytes;
    if (!readBounded(path, bytes, error))
        return false;
    switch (filterIndex) {
    case 1: {
        NativeRichFormat::ReadResult r = NativeRichFormat::read(bytes, styles, defaultPicture());
        items = r.items;
        if (r.status != NativeRichFormat::Status::Ok) {
            if (error)
                *error = r.error;
            return false;
        }
        return true;
    }
    case 2: {
        RtfReader::Result r = RtfReader::read(bytes, styles, path);
        items = r.items;
        if (!r.ok) {
            if (error)
                *error = r.error;
            return false;
        }
        return true;
    }
    case 5: items = PlainTextFormat::read(PlainTextFormat::decodeOem(bytes)); return true;
    default: items = PlainTextFormat::read(decodeDocumentString(std::move(bytes))); return true;
    }
}

QByteArray RichFileIo::plainText(const RichDocument &doc)
{
    // Paragraphs as lines, each ended by the file's first line end; the
    // final line end is the file's own (added by the encoding).
    QString text = PlainTextFormat::write(doc.items());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const LineEnd lineEnd = doc.textFileFormat().lineEnd;
    if (lineEnd != LineEnd::Lf)
        text = convertLineEnds(text, lineEnd);
    return text.toUtf8();
}

bool RichFileIo::encode(RichDocument &doc, Format format, const QString &path, QByteArray &bytes, QString *error)
{
    switch (format) {
    case Format::Native:
        bytes = NativeRichFormat::write(doc);
        return true;
    case Format::Rtf:
        bytes = RtfWriter::write(doc.items(), doc.styleSet(), path, &doc.rtfGroups());
        return true;
    case Format::Text: {
        // The encoding is never changed here: the window asks first.
        const QByteArray text = plainText(doc);
        if (encodeDocumentText(text.constData(), text.size(), doc.textFileFormat(), bytes))
            return true;
        if (error)
            *error = QStringLiteral("the text holds characters that %1 cannot store")
                         .arg(encodingName(doc.textFileFormat()));
        return false;
    }
    case Format::Html: break;
    }
    bytes.clear();
    return true;
}

QString RichFileIo::writeError(const QString &path, const QString &reason)
{
    return QStringLiteral("could not write \"%1\": %2").arg(path, reason);
}

bool RichFileIo::writeOne(RichDocument &doc, const QString &path, const QString &bak, QString *error)
{
    // The backup is made by the write itself, only once the new content is
    // safely on disk: a failed save leaves both the file and its backup.
    const Format format = formatOf(path);
    if (format == Format::Html) {
        if (!htmlWriter()) {
            if (error)
                *error = writeError(path, QStringLiteral("HTML pages cannot be written in this version"));
            return false;
        }
        return htmlWriter()(doc, path, bak, error);
    }
    QByteArray bytes;
    QString reason;
    if (!encode(doc, format, path, bytes, &reason) || !writeFileAtomically(path, bytes, &reason, bak)) {
        if (error)
            *error = writeError(path, reason);
        return false;
    }
    return true;
}

bool RichFileIo::write(RichDocument &doc, const QString &path, int styleSetNumber, const QString &backupPath,
                       QString *error)
{
    doc.setStyleSetNumberProperty(styleSetNumber);
    return writeOne(doc, path, backupPath, error);
}

RichFileIo::SaveResult RichFileIo::save(RichDocument &doc, const QString &name, const QString &windowFileName,
                                        int styleSetNumber, const BackupName &backupOf)
{
    const auto backupPath = [&backupOf](const QString &path) { return backupOf ? backupOf(path) : QString(); };
    SaveResult result;
    doc.setStyleSetNumberProperty(styleSetNumber);
    QString error;
    if (!writeOne(doc, name, backupPath(name), &error)) {
        result.ok = false;
        result.error = error;
        return result;
    }
    if (!windowFileName.isEmpty() && QFileInfo(name).absoluteFilePath() != QFileInfo(windowFileName).absoluteFilePath()
        && !writeOne(doc, windowFileName, backupPath(windowFileName), &error)) {
        result.ok = false;
        result.error = error;
        return result;
    }
    doc.textDocument()->setModified(false);
    return result;
}

} // namespace zorvo
