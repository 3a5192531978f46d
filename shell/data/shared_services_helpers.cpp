// The small helper routines of the data module: paths, logs, field cutters,
// rounding, colours and picture conversions.
#include "shell/data/shared_services.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

#include "platform/picture_reader.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text_codec.h"
#include "platform/text_document.h"
#include "platform/write_failure_log.h"

namespace zorvo {

// Every "." of the file name goes, the extension's too, so sources that differ only in extension
// get projects of their own: "/home/u/blink.v2.jal" gives "/home/u/blink_v2_jal.jpr".
QString projectFileOf(const QString &source)
{
    QString name = fileNamePart(source);
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return folderPart(source) + name + QStringLiteral(".jpr");
}

namespace {
bool isDrivePath(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':');
}
} // namespace

QString expandExeRelativePath(const QString &path)
{
    // Qt on Linux does not see "c:/x" as absolute, so without the drive test a stored Windows path
    // would be hung under exeDir.
    if (path.size() < 3 || isDrivePath(path) || QDir::isAbsolutePath(path))
        return path;
    // Taken against the program's folder without changing the process's
    // current folder: other relative names must keep their meaning.
    return QDir::cleanPath(QDir(exeDir).absoluteFilePath(path));
}

QString exeRelativePath(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir(exeDir).relativeFilePath(path);
}

QString getHtmlTitle(const QString &fileName)
{
    QString text;
    TextFileFormat format;
    if (!QFileInfo::exists(fileName) || !readDocumentString(fileName, text, format))
        return {};
    const int open = text.indexOf(QLatin1String("<TITLE>"), 0, Qt::CaseInsensitive);
    const int close = text.indexOf(QLatin1String("</TITLE>"), 0, Qt::CaseInsensitive);
    // 7 is the length of "<TITLE>"; the last test refuses an end tag that stands before the start
    // tag. In "<title>Hi</title>" the tags are at 0 and 9, so the 2 characters from 7 on are
    // returned, untrimmed.
    if (open < 0 || close < 0 || close < open + 7)
        return {};
    return text.mid(open + 7, close - open - 7);
}

void writeDebugLog(const QString &text)
{
    if (debugLogFile.isEmpty())
        return;
    // The log is written whole with the new line at its end, so that a full
    // disk never leaves it cut; past its bound its oldest lines go.
    constexpr qint64 maxDebugLogBytes = 4 * 1024 * 1024;
    QByteArray log;
    QFile f(debugLogFile);
    if (f.open(QIODevice::ReadOnly)) {
        const qint64 size = f.size();
        // Cutting starts at half the bound: of a 3 MiB log only the last 2 MiB are read, after a
        // seek to 1 MiB.
        if (size > maxDebugLogBytes / 2 && f.seek(size - maxDebugLogBytes / 2)) {
            log = f.read(maxDebugLogBytes / 2);
            const qsizetype lineEnd = log.indexOf('\n');
            // The read may begin inside a line, so the text up to the first line break is dropped;
            // with no break in it everything goes.
            log.remove(0, lineEnd < 0 ? log.size() : lineEnd + 1);
        } else {
            log = f.read(maxDebugLogBytes);
        }
        f.close();
    }
    log += (dateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral("  ") + text + QLatin1Char('\n')).toUtf8();
    QString error;
    if (!writeFileAtomically(debugLogFile, log, &error))
        WriteFailureLog::note(debugLogFile, error);
}

namespace {
int strToIntDef(const QString &text, int def)
{
    qint64 v = 0;
    // Parsed in 64 bits first, so "3000000000" is seen to be out of range and gives `def` instead
    // of a wrapped number.
    if (!IniFile::parseInteger(text, v, true) || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return def;
    return int(v);
}
} // namespace

void getJalLibraryIdentity(const QString &fileName, int &id, QString &text)
{
    id = 0;
    QString content;
    TextFileFormat format;
    QStringList lines;
    if (QFileInfo::exists(fileName) && readDocumentString(fileName, content, format))
        lines = splitLines(content);

    int anchor = -1;
    // Searched from the end, so the last mention counts; the first line of the file is never taken
    // as the marker.
    for (int i = int(lines.size()) - 1; i >= 1; --i) {
        if (lines[i].toLower().contains(QLatin1String("ask_library_identity"))) {
            anchor = i;
            break;
        }
    }
    int version = 0;
    if (anchor >= 0) {
        // Reads the marker line and at most five lines above it, going up. With "x_id = 12",
        // "x_version = 3" and the marker on consecutive lines, id becomes 12 and the text "  ID=12
        // v3".
        for (int i = anchor; i >= 0 && i >= anchor - 5; --i) {
            QString line = lines[i].trimmed().toLower();
            const int semicolon = line.indexOf(QLatin1Char(';'));
            if (semicolon >= 0)
                line.truncate(semicolon);
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                const QString value = line.mid(eq + 1).trimmed();
                if (line.contains(QLatin1String("_version")))
                    version = strToIntDef(value, 0);
                if (line.contains(QLatin1String("_id")))
                    id = strToIntDef(value, 0);
            }
            if (version > 0 && id > 0)
                break;
        }
    }
    // One value above zero is enough. With neither, or with no marker, the caller gets dashes and
    // id 1000.
    if (anchor >= 0 && (version > 0 || id > 0)) {
        text = QStringLiteral("  ID=") + QString::number(id).leftJustified(3, QLatin1Char(' '))
            + QStringLiteral("  v") + QString::number(version);
    } else {
        text = QStringLiteral("- - - -");
        id = 1000;
    }
}

void makeRelativeLink(const QString &target, const QString &pageFile, QString &link)
{
    if (isInternetUrl(target)) {
        link = target;
        return;
    }
    QString t = target;
    if (t.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        // "file:///home/x" is the path "/home/x"; "file:///c:/x" the path "c:/x".
        t.remove(0, 5);
        while (t.startsWith(QLatin1String("//")))
            t.remove(0, 1);
        if (t.size() >= 3 && t.at(0) == QLatin1Char('/') && t.at(2) == QLatin1Char(':'))
            t.remove(0, 1);
    }
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString page = pageFile;
    page.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString pageDir = folderPart(page);

    QString result = t;
    const bool targetDrive = isDrivePath(t);
    const bool pageDrive = isDrivePath(pageDir);
    // A relative link needs both paths on one root: neither has a drive, or both have the same
    // one, "C:" being equal to "c:".
    if (targetDrive == pageDrive
        && (!targetDrive || t.left(2).compare(pageDir.left(2), Qt::CaseInsensitive) == 0)) {
        // The drive is cut off and "/" put in front so that QDir takes the rest as an absolute
        // path: from "c:/www/doc/" the target "C:/www/img/a.png" gives "../img/a.png".
        if (targetDrive) {
            // Stored Windows paths on one drive: relative from the page's folder.
            const QString rel = QDir(QStringLiteral("/") + pageDir.mid(2))
                                    .relativeFilePath(QStringLiteral("/") + t.mid(2));
            result = rel;
        } else if (!pageDir.isEmpty()) {
            result = QDir(pageDir).relativeFilePath(t);
        }
    }
    if (isDrivePath(result))
        result = QStringLiteral("file:///") + result;
    link = result;
}

// ---------------------------------------------------------------------------

double roundToSignificantDigits(int digits, double value)
{
    const double magnitude = std::fabs(value);
    // Zero ends here too; its logarithm would be minus infinity.
    if (magnitude <= 1e-10)
        return value;
    const double lg = std::log10(magnitude);
    if (!(lg < 2147483647.0)) // infinite or not a number
        return value;
    const double f = std::floor(lg);
    // f is the power of ten of the first digit. For 3 digits of 0.012345, f is -2, the scale 10^4,
    // and 123.45 is rounded to 123, giving 0.0123.
    if (digits - 1 > f) {
        const double scale = std::pow(10.0, digits - 1 - f);
        const double scaled = value * scale;
        // A large `digits` overflows the power: 400 digits of 1.0 would need 10^399. The value
        // then comes back unrounded.
        if (!std::isfinite(scale) || !std::isfinite(scaled))
            return value;
        // Halves go to the even neighbour (the default rounding mode).
        return std::nearbyint(scaled) / scale;
    }
    // Digits before the decimal point are never rounded away: 12345.6 at 3 digits becomes 12346,
    // not 12300.
    return std::nearbyint(value);
}

namespace {
// Returned by takeIntField for a field that does not convert; kNoFloat is the same number as a
// double.
constexpr int kNoInt = std::numeric_limits<int>::min();
constexpr double kNoFloat = -2147483648.0;

bool strToFloat(const QString &text, double &value)
{
    return IniFile::parseFloat(text, value);
}

double takeFloat(QChar delimiter, QString &line, double def)
{
    line = line.trimmed();
    if (line.isEmpty())
        return def;
    const int pos = line.indexOf(delimiter);
    const QString field = pos >= 0 ? line.left(pos).trimmed() : line;
    double value = 0;
    if (!strToFloat(field, value))
        return def; // the line keeps the field that did not convert
    line = pos >= 0 ? line.mid(pos + 1).trimmed() : QString();
    return value;
}
} // namespace

// The field is removed whether it converts or not: "x, 7" cut at "," gives kNoInt and leaves "7",
// so the next call goes on with the following field.
int takeIntField(QChar delimiter, QString &line)
{
    const int pos = line.indexOf(delimiter);
    QString field;
    if (pos >= 0) {
        field = line.left(pos).trimmed();
        line = line.mid(pos + 1).trimmed();
    } else {
        field = line.trimmed();
        line.clear();
    }
    return strToIntDef(field, kNoInt);
}

double takeFloatField(QChar delimiter, QString &line)
{
    return takeFloat(delimiter, line, kNoFloat);
}

double takeFloatFieldDef(QChar delimiter, QString &line, double def)
{
    return takeFloat(delimiter, line, def);
}

void takeStrFieldDelim(const QString &delimiterText, QString &line, QString &field)
{
    // An empty delimiter would be found at 0 each time and remove nothing; taken as not found, it
    // yields the whole line as one field. "a -> b -> c" cut at "->" gives "a" and leaves "b -> c".
    const int pos = delimiterText.isEmpty() ? -1 : line.indexOf(delimiterText);
    if (pos >= 0) {
        field = line.left(pos).trimmed();
        line = line.mid(pos + delimiterText.size()).trimmed();
    } else {
        field = line.trimmed();
        line.clear();
    }
}

void takeStrField(QChar delimiter, QString &line, QString &field)
{
    takeStrFieldDelim(QString(delimiter), line, field);
}

BgrColor contrastTextColor(BgrColor color)
{
    const QColor c = bgrToQColor(color);
    // Green counts most, blue least. The weights add up to 8, so 1024 is grey level 128: grey 128
    // gets black text, grey 127 (1016) white, pure green (1275) black and pure red (510) white.
    const int weight = 2 * c.red() + 5 * c.green() + c.blue();
    return weight >= 1024 ? clBlack : clWhite;
}

// ---------------------------------------------------------------------------

namespace {
// Encodes the image and writes it whole, or leaves `dest` as it was.
bool saveImageFileAtomically(const QImage &image, const QString &dest, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format))
        return false;
    buffer.close();
    return writeFileAtomically(dest, bytes);
}

// Draws the picture at 0,0 onto an opaque bitmap of its size.
bool pictureToBitmap(const QString &source, const QString &dest)
{
    PictureReader reader(source);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    QImage bitmap(image.size(), QImage::Format_RGB32);
    // RGB32 has no transparency and a new QImage holds undefined pixels, so this white is what
    // shows wherever the picture is transparent.
    bitmap.fill(Qt::white);
    {
        // The inner block ends the painter before the bitmap is encoded.
        QPainter p(&bitmap);
        p.drawImage(0, 0, image);
    }
    return saveImageFileAtomically(bitmap, dest, "BMP");
}

// a.bmp, else a_x.bmp, else a_x_x.bmp ...: never overwrite a file that is there.
QString freeTemporaryBitmapName(const QString &source)
{
    QString name = replaceSuffix(source, QStringLiteral(".bmp"));
    while (QFileInfo::exists(name))
        name = replaceSuffix(name, QStringLiteral("_x.bmp"));
    return name;
}

bool throughBitmap(const QString &source, const QString &dest)
{
    const QString temp = freeTemporaryBitmapName(source);
    const bool ok = pictureToBitmap(source, temp) && bitmapFileToPng(temp, dest);
    // The name was free before, so this removes only the bitmap made here, also when the PNG step
    // failed.
    QFile::remove(temp);
    return ok;
}
} // namespace

bool metafileToBitmapFile(const QString &source, const QString &dest)
{
    // Only formats an image plug-in of this system can read; Windows
    // metafiles usually have none, and then this reports failure.
    return pictureToBitmap(source, dest);
}

bool iconToBitmapFile(const QString &source, const QString &dest)
{
    return pictureToBitmap(source, dest);
}

bool bitmapFileToPng(const QString &source, const QString &dest)
{
    const QImage image(source);
    return !image.isNull() && saveImageFileAtomically(image, dest, "PNG");
}

// Transparent parts come out white in the PNG, because the detour goes over an opaque bitmap.
bool metafileToPng(const QString &source, const QString &dest)
{
    return throughBitmap(source, dest);
}

bool iconToPng(const QString &source, const QString &dest)
{
    return throughBitmap(source, dest);
}

} // namespace zorvo
