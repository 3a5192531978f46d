// Keyed record files: any bytes read with any key end the search without a
// crash, a value never larger than the file, and a damaged file only ever
// gives "Invalid file format.". A record made from the input (its names and
// value) and scrambled with its key reads back to the same bytes.
//
// Input: key 0x01 file 0x01 Name1 0x01 Name2.
#include "shell/data/keyed_record_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <QtEndian>

using namespace zorvo;

namespace {

QByteArray nameField(const QByteArray &name)
{
    QByteArray field = name.left(KeyedRecordFile::NameSize);
    field.resize(KeyedRecordFile::NameSize, '\0');
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    const QByteArray keyBytes = parts.value(0);
    const QByteArray fileData = parts.value(1);
    const QByteArray name1 = parts.value(2).left(KeyedRecordFile::NameSize);
    const QByteArray name2 = parts.value(3).left(KeyedRecordFile::NameSize);
    const QString key = decodeWindows1252(keyBytes);

    KeyedRecordFile file(fileData);
    file.setKey(key);
    QByteArray value;
    const qint64 found = file.readStream(decodeText(name1), decodeText(name2), value);
    if (found > fileData.size() || found != (found < 0 ? -1 : value.size()))
        fuzzsupport::fail();
    if (!file.errorString().isEmpty() && file.errorString() != KeyedRecordFile::InvalidFormatMessage)
        fuzzsupport::fail();
    file.readString(QStringLiteral("pw"), QString(), QString());

    // One record of the input's own names and value.
    if (name1.isEmpty() || name1.contains('\0') || name2.contains('\0'))
        return 0;
    QByteArray header(KeyedRecordFile::HeaderSize, '\0');
    qToLittleEndian<quint32>(KeyedRecordFile::Marker, header.data());
    header.replace(4, KeyedRecordFile::NameSize, nameField(name1));
    header.replace(40, KeyedRecordFile::NameSize, nameField(name2));
    qToLittleEndian<quint32>(quint32(fileData.size()), header.data() + 76);
    QByteArray scrambledValue = fileData;
    const QByteArray keyUsed = encodeWindows1252(key);
    KeyedRecordFile::applyKey(keyUsed, header.data(), header.size());
    KeyedRecordFile::applyKey(keyUsed, scrambledValue.data(), scrambledValue.size());
    KeyedRecordFile record(header + scrambledValue);
    record.setKey(key);
    if (record.readStream(decodeText(name1), decodeText(name2), value) != fileData.size() || value != fileData)
        fuzzsupport::fail();
    return 0;
}
