/*
 * Reads named values from a scrambled record file, or from bytes in memory, through one device
 * pointer. The value readers go through readStream, which lets findRecord walk the headers from
 * offset 0 and then reads on from where the device was left, so nothing may move the device in
 * between. The key set at that moment unscrambles header and value alike. Each search clears the
 * error text first, so an empty text after a miss means that the record is just not there.
 */
#include "shell/data/keyed_record_file.h"

#include <QtEndian>

#include "platform/text_codec.h"

namespace zorvo {

const QString KeyedRecordFile::InvalidFormatMessage = QStringLiteral("Invalid file format.");
const QString KeyedRecordFile::DefaultKey = QStringLiteral("Q7hRw2KxT9mVp4LzN8cBf3JdY6sGa");

namespace {
// Keeps the default key as a function-local static, filled from DefaultKey on the first call. Each
// reader copies it in its constructor, so a change reaches only readers made later.
QString &currentDefaultKey()
{
    static QString key = KeyedRecordFile::DefaultKey;
    return key;
}
} // namespace

QString KeyedRecordFile::defaultKey()
{
    return currentDefaultKey();
}

void KeyedRecordFile::setDefaultKey(const QString &key)
{
    currentDefaultKey() = key;
}

KeyedRecordFile::KeyedRecordFile(const QString &fileName)
    : m_file(fileName)
{
    setKey(defaultKey());
    m_device = &m_file;
    // The open error is kept for a caller that asks before any search; findRecord clears it and
    // sets it again from the file.
    if (QFile::exists(fileName) && !m_file.open(QIODevice::ReadOnly))
        m_error = m_file.errorString();
}

KeyedRecordFile::KeyedRecordFile(const QByteArray &data)
    : m_data(data)
{
    setKey(defaultKey());
    // The buffer works on the member copy, not on the parameter, so the bytes live as long as the
    // reader.
    m_buffer.setBuffer(&m_data);
    m_buffer.open(QIODevice::ReadOnly);
    m_device = &m_buffer;
}

void KeyedRecordFile::setKey(const QString &key)
{
    m_key = key;
    m_keyBytes = encodeWindows1252(key);
}

void KeyedRecordFile::applyKey(const QByteArray &key, char *buffer, qint64 count)
{
    const qsizetype length = key.size();
    if (length == 0)
        return;
    // With a three-byte key, bytes 1, 2 and 3 use key bytes 0, 1 and 2, and byte 4 starts again at
    // 0. XOR undoes itself, so one routine serves both directions.
    for (qint64 i = 1; i < count; ++i)
        buffer[i] = char(buffer[i] ^ key[qsizetype((i - 1) % length)]);
}

void KeyedRecordFile::applyKey(char *buffer, qint64 count) const
{
    applyKey(m_keyBytes, buffer, count);
}

QString KeyedRecordFile::nameField(const char *bytes)
{
    const QByteArray field(bytes, NameSize);
    const qsizetype end = field.indexOf('\0');
    // A name that fills all 36 bytes has no NUL, so the whole field counts.
    return decodeText(end < 0 ? field : field.left(end));
}

bool KeyedRecordFile::findRecord(const QString &name1, const QString &name2, Header &header)
{
    m_error.clear();
    if (!m_device->isOpen()) {
        if (m_device == &m_file && QFile::exists(m_file.fileName()))
            m_error = m_file.errorString();
        return false;
    }
    const qint64 fileSize = m_device->size();
    const QString wanted1 = name1.toCaseFolded();
    const QString wanted2 = name2.toCaseFolded();
    qint64 pos = 0;
    int records = 0;
    // Every record moves on by at least a header, so the loop ends.
    while (fileSize - pos >= HeaderSize) {
        if (++records > MaxRecords) {
            m_error = InvalidFormatMessage;
            return false;
        }
        char raw[HeaderSize];
        if (!m_device->seek(pos) || m_device->read(raw, HeaderSize) != HeaderSize) {
            m_error = m_device->errorString();
            return false;
        }
        applyKey(raw, HeaderSize);
        header.marker = qFromLittleEndian<quint32>(raw);
        header.valueSize = qFromLittleEndian<quint32>(raw + 76);
        pos += HeaderSize;
        // The size is compared with the bytes left after the header: in a 100-byte file the first
        // record may hold 20 bytes, and 21 is refused.
        if (header.marker != Marker || qint64(header.valueSize) > fileSize - pos) {
            m_error = InvalidFormatMessage;
            return false;
        }
        header.name1 = nameField(raw + 4);
        header.name2 = nameField(raw + 40);
        if (header.name1.toCaseFolded() == wanted1
            && (wanted2.isEmpty() || header.name2.toCaseFolded() == wanted2))
            return true;
        pos += header.valueSize;
    }
    return false;
}

qint64 KeyedRecordFile::readStream(const QString &name1, const QString &name2, QByteArray &dest)
{
    dest.clear();
    Header header;
    if (!findRecord(name1, name2, header))
        return -1;
    // Only the wanted record meets this limit; findRecord steps over larger values without reading
    // them.
    if (header.valueSize > MaxValueSize) {
        m_error = InvalidFormatMessage;
        return -1;
    }
    dest.resize(qsizetype(header.valueSize));
    if (m_device->read(dest.data(), header.valueSize) != qint64(header.valueSize)) {
        m_error = m_device->errorString();
        dest.clear();
        return -1;
    }
    applyKey(dest.data(), dest.size());
    return dest.size();
}

QByteArray KeyedRecordFile::readBytes(const QString &name1, const QString &name2, const QByteArray &def)
{
    QByteArray value;
    // Only a negative size means failure; an empty value gives 0 and is returned as empty, not as
    // the default.
    if (readStream(name1, name2, value) < 0)
        return def;
    const qsizetype end = value.indexOf('\0');
    return end < 0 ? value : value.left(end);
}

QString KeyedRecordFile::readString(const QString &name1, const QString &name2, const QString &def)
{
    QByteArray value;
    if (readStream(name1, name2, value) < 0)
        return def;
    const qsizetype end = value.indexOf('\0');
    return decodeText(end < 0 ? value : value.left(end));
}

} // namespace zorvo
