/*
 * Turns a tree of components with typed property values into a binary stream and back. In the
 * stream a value is a type byte followed by its payload, numbers are little-endian, and a 0 byte
 * closes lists, sets, property lists and child lists. The writer sends everything through put(),
 * to a buffer or a device; the reader holds the whole stream in m_data and moves m_pos over it.
 * Calls on either side must follow the stream's order: signature, header, properties, list end,
 * children, list end. Errors on both sides are thrown as ComponentStreamError, so a failed write
 * may leave part of its output behind.
 */
#include "platform/component_stream.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text_codec.h"

namespace zorvo {

namespace {

// Nesting of lists, collections and child components beyond this is treated
// as a damaged stream rather than followed (it would only exhaust the stack).
constexpr int kMaxDepth = 200;

// Tests by a round trip: a character the code page cannot hold does not come back the same, so the
// comparison fails and the caller has to choose another string type.
bool fitsWindows1252(const QString &s)
{
    return decodeWindows1252(encodeWindows1252(s)) == s;
}

// Gives the type's number in decimal, not a word; the reader's error texts show it.
QString typeName(ValueType t)
{
    return QString::number(static_cast<int>(t));
}

} // namespace

// ---------------------------------------------------------------- extended

double extendedToDouble(const unsigned char b[10])
{
    // The mantissa lies lowest byte first, so it is gathered from byte 7 down to byte 0. Traced
    // for 1.0, stored as seven 0 bytes, then 80 FF 3F: the mantissa is 2^63, the exponent 0x3FFF =
    // 16383, the power 16383 - 16383 - 63 = -63, and the result 2^63 * 2^-63 = 1.
    quint64 mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | b[i];
    // Sign and exponent share the last two bytes: the top bit is the sign, the other 15 bits the
    // exponent.
    const int se = b[8] | (b[9] << 8);
    const bool negative = (se & 0x8000) != 0;
    const int exponent = se & 0x7FFF;
    double v;
    if (exponent == 0 && mantissa == 0) {
        v = 0.0;
    } else if (exponent == 0x7FFF) {
        // The shift drops the explicit integer bit, so only the fraction decides: none is
        // infinity, anything else NaN.
        v = (mantissa << 1) == 0 ? INFINITY : NAN;
    } else {
        // value = mantissa * 2^(exponent - 16383 - 63); the integer bit is explicit.
        const int e = (exponent == 0 ? 1 : exponent) - 16383 - 63;
        // An exponent field of 0 with a mantissa is scaled like field 1, as the format's smallest
        // numbers have no integer bit. What is too small for a double becomes 0 in ldexp, and what
        // is too large becomes infinity.
        v = std::ldexp(static_cast<double>(mantissa), e);
    }
    return negative ? -v : v;
}

void doubleToExtended(double value, unsigned char b[10])
{
    std::memset(b, 0, 10);
    // The sign bit is tested instead of comparing with 0, so that -0.0 keeps its sign.
    int se = std::signbit(value) ? 0x8000 : 0;
    quint64 mantissa = 0;
    if (std::isnan(value)) {
        se |= 0x7FFF;
        // The bit below the integer bit is set too; with the integer bit alone, as for infinity
        // below, extendedToDouble would read the value as infinity.
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0.0) {
        int e = 0;
        const double m = std::frexp(std::fabs(value), &e); // m in [0.5, 1)
        // m * 2^64 is an exact 64-bit integer for every double mantissa.
        mantissa = static_cast<quint64>(std::ldexp(m, 64));
        // frexp gives value = m * 2^e with m below 1, while the format counts from an integer bit
        // worth 1, hence e - 1. For 6.0, m is 0.75 and e is 3: the mantissa becomes
        // 0xC000000000000000 and the exponent 3 - 1 + 16383 = 16385. Zero skips this branch and
        // leaves mantissa and exponent at 0.
        se |= (e - 1 + 16383) & 0x7FFF;
    }
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    b[8] = static_cast<unsigned char>(se & 0xFF);
    b[9] = static_cast<unsigned char>(se >> 8);
}

// ---------------------------------------------------------------- values

ComponentValue ComponentValue::fromInteger(qint64 v)
{
    // Takes the narrowest type that holds the number: 127 gives Int8, 128 gives Int16, 40000 gives
    // Int32 and 3000000000 gives Int64. Equality compares the type as well, so a number read from
    // a wider type differs from the one made here.
    ComponentValue c;
    c.integer = v;
    if (v >= -128 && v <= 127)
        c.type = ValueType::Int8;
    else if (v >= -32768 && v <= 32767)
        c.type = ValueType::Int16;
    else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
        c.type = ValueType::Int32;
    else
        c.type = ValueType::Int64;
    return c;
}

ComponentValue ComponentValue::fromBool(bool v)
{
    ComponentValue c;
    c.type = v ? ValueType::True : ValueType::False;
    return c;
}

ComponentValue ComponentValue::fromString(const QString &v)
{
    ComponentValue c;
    c.text = v;
    // Text that fits Windows-1252 takes one byte a character, so its length decides between the
    // one-byte length of String (up to 255) and the four-byte length of LString. Other text goes
    // out as UTF-8 whatever its length.
    if (fitsWindows1252(v))
        c.type = v.size() <= 255 ? ValueType::String : ValueType::LString;
    else
        c.type = ValueType::Utf8String;
    return c;
}

ComponentValue ComponentValue::fromIdent(const QString &v)
{
    ComponentValue c;
    c.type = ValueType::Ident;
    c.text = v;
    return c;
}

ComponentValue ComponentValue::fromSet(const QStringList &v)
{
    ComponentValue c;
    c.type = ValueType::Set;
    c.set = v;
    return c;
}

ComponentValue ComponentValue::fromBinary(const QByteArray &v)
{
    ComponentValue c;
    c.type = ValueType::Binary;
    c.bytes = v;
    return c;
}

bool ComponentValue::isInteger() const
{
    return type == ValueType::Int8 || type == ValueType::Int16 || type == ValueType::Int32
        || type == ValueType::Int64;
}

bool ComponentValue::isString() const
{
    return type == ValueType::String || type == ValueType::LString || type == ValueType::WString
        || type == ValueType::Utf8String;
}

bool ComponentValue::operator==(const ComponentValue &o) const
{
    // The same number or text in two different types counts as different, since the two are
    // written as different bytes.
    if (type != o.type)
        return false;
    switch (type) {
    case ValueType::Int8:
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Int64:
    case ValueType::Currency:
        return integer == o.integer;
    case ValueType::Extended:
    case ValueType::Single:
    case ValueType::Double:
    case ValueType::Date:
        // NaN equals nothing by the language's own rule; the second test lets two values that are
        // both NaN compare as equal.
        return real == o.real || (std::isnan(real) && std::isnan(o.real));
    case ValueType::String:
    case ValueType::Ident:
    case ValueType::LString:
    case ValueType::WString:
    case ValueType::Utf8String:
        return text == o.text;
    case ValueType::Binary:
        return bytes == o.bytes;
    case ValueType::Set:
        return set == o.set;
    case ValueType::List:
        return list == o.list;
    case ValueType::Collection:
        return collection == o.collection;
    case ValueType::Null:
    case ValueType::False:
    case ValueType::True:
    case ValueType::Nil:
        // These types carry no payload: the type alone is the value.
        return true;
    }
    return false;
}

bool CollectionItem::operator==(const CollectionItem &o) const
{
    // The order value is compared only when both items have one, so a leftover value in an item
    // without order makes no difference.
    return hasOrder == o.hasOrder && (!hasOrder || order == o.order) && properties == o.properties;
}

// Finds the first property of that name, ignoring case; null when there is none. The pointer leads
// into the node's own property list, so it must not be kept across a change to that list.
const ComponentProperty *ComponentNode::property(const QString &name) const
{
    for (const ComponentProperty &p : properties)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// ---------------------------------------------------------------- writer

ComponentWriter::ComponentWriter(QByteArray *buffer)
    : m_buffer(buffer)
{
}

ComponentWriter::ComponentWriter(QIODevice *device)
    : m_device(device)
{
}

// The single way out for everything written. With a buffer the bytes are appended and the device
// is not looked at; without one, a missing device or a short write throws.
void ComponentWriter::put(const char *data, qsizetype size)
{
    if (m_buffer) {
        // Most writes are a few bytes: copied in place, the buffer growing
        // by half its size when full (QByteArray::append costs far more per
        // call, which made writing a big tree slow).
        const qsizetype at = m_buffer->size();
        // Growing by half keeps the number of reallocations low over many small writes. A full
        // buffer of 1000 bytes taking 4 more reserves max(1004, 1000 + 500 + 256) = 1756 bytes.
        if (m_buffer->capacity() - at < size)
            m_buffer->reserve(std::max<qsizetype>(at + size, at + at / 2 + 256));
        m_buffer->resize(at + size);
        std::memcpy(m_buffer->data() + at, data, size_t(size));
        return;
    }
    if (!m_device || m_device->write(data, size) != size)
        throw ComponentStreamError("Stream write error");
}

// Writes the lowest `bytes` bytes of v, lowest first, whatever the machine's own byte order. The
// count must be at most 8, the size of the local array. Signed callers pass their value through
// the unsigned type of the same width: -2 in two bytes becomes FE FF.
void ComponentWriter::putLE(quint64 v, int bytes)
{
    char b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    put(b, bytes);
}

void ComponentWriter::writeRawByte(quint8 b)
{
    const char c = static_cast<char>(b);
    put(&c, 1);
}

void ComponentWriter::writeRaw(QByteArrayView bytes)
{
    put(bytes.data(), bytes.size());
}

// One length byte, then the bytes. The length is checked first, so that a longer string throws
// instead of being written with a wrapped length.
void ComponentWriter::writeRawShortString(QByteArrayView bytes)
{
    if (bytes.size() > 255)
        throw ComponentStreamError("Short string longer than 255 bytes");
    writeRawByte(static_cast<quint8>(bytes.size()));
    writeRaw(bytes);
}

void ComponentWriter::writeSignature()
{
    writeRaw(QByteArrayLiteral("TPF0"));
}

void ComponentWriter::writeComponentHeader(const QString &className, const QString &name, quint8 flags,
                                           int childPos)
{
    // Only the low four bits can travel, as the high four mark the byte as a flags byte.
    flags &= 0x0F;
    const QByteArray classBytes = encodeWindows1252(className);
    // A class name of 240 bytes or more starts with a length byte that reads
    // as a flags byte, and an empty one with a 0 that reads as the end of a
    // child list: such a header gets its flags byte even without flags.
    if (flags != 0 || classBytes.isEmpty() || classBytes.size() >= 0xF0) {
        writeRawByte(static_cast<quint8>(0xF0 | flags));
        // The position goes out as a full integer value with its type byte, which is how
        // readRawComponentHeader takes it back, and only when its flag is set.
        if (flags & ffChildPos)
            writeInteger(childPos);
    }
    writeRawShortString(classBytes);
    writeRawShortString(encodeWindows1252(name));
}

void ComponentWriter::writeComponentHeader(const ComponentHeader &header)
{
    writeComponentHeader(header.className, header.name, header.flags, header.childPos);
}

// Names are short strings in Windows-1252 without a type byte. A name must not be empty: its
// length byte 0 is what ends the property list.
void ComponentWriter::writePropertyName(const QString &name)
{
    writeRawShortString(encodeWindows1252(name));
}

// Skips the conversion: the bytes go out as they are, so the name has to be plain ASCII to match
// what the QString overload writes.
void ComponentWriter::writePropertyName(QLatin1StringView asciiName)
{
    writeRawShortString(QByteArrayView(asciiName.data(), asciiName.size()));
}

// Opens a list; the caller writes the items and must close it with writeListEnd, as no count is
// stored.
void ComponentWriter::writeListBegin()
{
    writeRawByte(static_cast<quint8>(ValueType::List));
}

// Also closes the property list and the child list of a component, which have no opening byte of
// their own.
void ComponentWriter::writeListEnd()
{
    writeRawByte(0);
}

void ComponentWriter::writeInt8(qint8 value)
{
    writeRawByte(static_cast<quint8>(ValueType::Int8));
    putLE(static_cast<quint8>(value), 1);
}

void ComponentWriter::writeInt16(qint16 value)
{
    writeRawByte(static_cast<quint8>(ValueType::Int16));
    putLE(static_cast<quint16>(value), 2);
}

void ComponentWriter::writeInt32(qint32 value)
{
    writeRawByte(static_cast<quint8>(ValueType::Int32));
    putLE(static_cast<quint32>(value), 4);
}

void ComponentWriter::writeInt64(qint64 value)
{
    writeRawByte(static_cast<quint8>(ValueType::Int64));
    putLE(static_cast<quint64>(value), 8);
}

// Writes the narrowest type that holds the value: 300 goes out as the Int16 type byte followed by
// 2C 01.
void ComponentWriter::writeInteger(qint64 value)
{
    writeValue(ComponentValue::fromInteger(value));
}

// The type byte is the whole value; no payload follows.
void ComponentWriter::writeBoolean(bool value)
{
    writeRawByte(static_cast<quint8>(value ? ValueType::True : ValueType::False));
}

// Lets fromString choose between String, LString and Utf8String, so no character is lost; the
// methods below each force one type.
void ComponentWriter::writeString(const QString &value)
{
    writeValue(ComponentValue::fromString(value));
}

void ComponentWriter::writeShortString(const QString &value)
{
    const QByteArray b = encodeWindows1252(value);
    // Checked before the type byte goes out, so that a string too long leaves nothing half
    // written.
    if (b.size() > 255)
        throw ComponentStreamError("Short string longer than 255 bytes");
    writeRawByte(static_cast<quint8>(ValueType::String));
    writeRawShortString(b);
}

// Takes text already in bytes and writes it unconverted, switching to the long form at 256 bytes.
// The reader's readString decodes both types as Windows-1252, so the bytes should be in that code
// page.
void ComponentWriter::write8BitString(QByteArrayView bytes)
{
    if (bytes.size() <= 255) {
        writeRawByte(static_cast<quint8>(ValueType::String));
        writeRawShortString(bytes);
        return;
    }
    writeRawByte(static_cast<quint8>(ValueType::LString));
    putLE(static_cast<quint32>(bytes.size()), 4);
    writeRaw(bytes);
}

// Uses the four-byte length even for a short text, unlike writeString; this lets a value read as
// LString be written again as one.
void ComponentWriter::writeLString(const QString &value)
{
    const QByteArray b = encodeWindows1252(value);
    writeRawByte(static_cast<quint8>(ValueType::LString));
    putLE(static_cast<quint32>(b.size()), 4);
    writeRaw(b);
}

void ComponentWriter::writeWString(const QString &value)
{
    writeRawByte(static_cast<quint8>(ValueType::WString));
    // The length counts UTF-16 units, not bytes: "ab" is written as 02 00 00 00 61 00 62 00. A
    // character outside the basic plane counts as two.
    putLE(static_cast<quint32>(value.size()), 4);
    for (QChar c : value)
        putLE(c.unicode(), 2);
}

void ComponentWriter::writeUtf8String(const QString &value)
{
    const QByteArray b = value.toUtf8();
    writeRawByte(static_cast<quint8>(ValueType::Utf8String));
    // The length counts the encoded bytes, not the characters: "é" gives 2.
    putLE(static_cast<quint32>(b.size()), 4);
    writeRaw(b);
}

void ComponentWriter::writeIdent(const QString &value)
{
    writeRawByte(static_cast<quint8>(ValueType::Ident));
    writeRawShortString(encodeWindows1252(value));
}

void ComponentWriter::writeSet(const QStringList &members)
{
    writeRawByte(static_cast<quint8>(ValueType::Set));
    for (const QString &m : members) {
        // An empty member would be a lone 0 byte, which ends the set, and the members after it
        // would be read as something else.
        if (m.isEmpty())
            throw ComponentStreamError("Empty set member");
        writeRawShortString(encodeWindows1252(m));
    }
    writeRawByte(0);
}

void ComponentWriter::writeBinary(const QByteArray &bytes)
{
    writeRawByte(static_cast<quint8>(ValueType::Binary));
    putLE(static_cast<quint32>(bytes.size()), 4);
    writeRaw(bytes);
}

void ComponentWriter::writeNull()
{
    writeRawByte(static_cast<quint8>(ValueType::Null));
}

void ComponentWriter::writeNil()
{
    writeRawByte(static_cast<quint8>(ValueType::Nil));
}

void ComponentWriter::writeExtended(double value)
{
    unsigned char b[10];
    doubleToExtended(value, b);
    writeRawByte(static_cast<quint8>(ValueType::Extended));
    // doubleToExtended has already put the bytes in stream order, so they go out as they are and
    // not through putLE.
    put(reinterpret_cast<const char *>(b), 10);
}

void ComponentWriter::writeSingle(float value)
{
    quint32 bits;
    // The float's bit pattern is copied into an integer so that putLE can set the byte order; a
    // cast would convert the number instead.
    std::memcpy(&bits, &value, 4);
    writeRawByte(static_cast<quint8>(ValueType::Single));
    putLE(bits, 4);
}

void ComponentWriter::writeDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    writeRawByte(static_cast<quint8>(ValueType::Double));
    putLE(bits, 8);
}

// The amount comes in already multiplied by 10000, so 1.5 is passed as 15000.
// ComponentReader::readFloat divides by the same factor.
void ComponentWriter::writeCurrency(qint64 scaledBy10000)
{
    writeRawByte(static_cast<quint8>(ValueType::Currency));
    putLE(static_cast<quint64>(scaledBy10000), 8);
}

// The payload is the same as a Double's; only the type byte tells the reader that it is a date.
void ComponentWriter::writeDate(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    writeRawByte(static_cast<quint8>(ValueType::Date));
    putLE(bits, 8);
}

// Each item is an optional order number followed by a list of named values. Neither the items nor
// their properties are counted: a 0 byte ends each item, and one more ends the collection, so an
// empty collection is its type byte and a 0.
void ComponentWriter::writeCollection(const std::vector<CollectionItem> &items)
{
    writeRawByte(static_cast<quint8>(ValueType::Collection));
    for (const CollectionItem &item : items) {
        if (item.hasOrder) {
            if (!item.order.isInteger())
                throw ComponentStreamError("Collection item order is not an integer");
            writeValue(item.order);
        }
        writeListBegin();
        for (const ComponentProperty &p : item.properties) {
            writePropertyName(p.name);
            writeValue(p.value);
        }
        writeListEnd();
    }
    writeListEnd();
}

// A colour with a name is written as that identifier, another one as a number;
// ComponentReader::readColor accepts both.
void ComponentWriter::writeColor(BgrColor color)
{
    QString ident;
    if (colorToIdent(color, ident))
        writeIdent(ident);
    else
        writeInteger(color);
}

// Writes a value in exactly the type it holds, without choosing a narrower one, so that a value
// that was read goes out in the type it came in. Lists and collections come back here for their
// items.
void ComponentWriter::writeValue(const ComponentValue &v)
{
    switch (v.type) {
    case ValueType::Null: writeNull(); return;
    case ValueType::List:
        writeListBegin();
        for (const ComponentValue &item : v.list)
            writeValue(item);
        writeListEnd();
        return;
    case ValueType::Int8:
        // Type and number are separate fields that can be set apart from each other. Without the
        // check the cast would cut the number: 300 marked Int8 would go out as 44.
        if (v.integer < -128 || v.integer > 127)
            throw ComponentStreamError("Integer out of range for its type");
        writeInt8(static_cast<qint8>(v.integer));
        return;
    case ValueType::Int16:
        if (v.integer < -32768 || v.integer > 32767)
            throw ComponentStreamError("Integer out of range for its type");
        writeInt16(static_cast<qint16>(v.integer));
        return;
    case ValueType::Int32:
        if (v.integer < std::numeric_limits<qint32>::min() || v.integer > std::numeric_limits<qint32>::max())
            throw ComponentStreamError("Integer out of range for its type");
        writeInt32(static_cast<qint32>(v.integer));
        return;
    case ValueType::Int64: writeInt64(v.integer); return;
    case ValueType::Extended: writeExtended(v.real); return;
    case ValueType::String: writeShortString(v.text); return;
    case ValueType::Ident: writeIdent(v.text); return;
    case ValueType::False: writeBoolean(false); return;
    case ValueType::True: writeBoolean(true); return;
    case ValueType::Binary: writeBinary(v.bytes); return;
    case ValueType::Set: writeSet(v.set); return;
    case ValueType::LString: writeLString(v.text); return;
    case ValueType::Nil: writeNil(); return;
    case ValueType::Collection: writeCollection(v.collection); return;
    case ValueType::Single: writeSingle(static_cast<float>(v.real)); return;
    case ValueType::Currency: writeCurrency(v.integer); return;
    case ValueType::Date: writeDate(v.real); return;
    case ValueType::WString: writeWString(v.text); return;
    case ValueType::Utf8String: writeUtf8String(v.text); return;
    case ValueType::Double: writeDouble(v.real); return;
    }
    // Reached only by a type number outside the cases above, as every case returns.
    throw ComponentStreamError("Unknown value type");
}

// Writes a component depth first: header, properties, a 0, the children one after another, a 0.
// Both 0 bytes are needed even when there is nothing to end: a component of class "A" without
// name, flags, properties or children is 01 41 00 00 00.
void ComponentWriter::writeComponent(const ComponentNode &node)
{
    writeComponentHeader(node.header);
    for (const ComponentProperty &p : node.properties) {
        writePropertyName(p.name);
        writeValue(p.value);
    }
    writeListEnd();
    for (const ComponentNode &child : node.children)
        writeComponent(child);
    writeListEnd();
}

void ComponentWriter::writeRoot(const ComponentNode &root)
{
    writeSignature();
    writeComponent(root);
}

// ---------------------------------------------------------------- reader

ComponentReader::ComponentReader(QByteArray data)
    : m_data(std::move(data))
{
}

// Reads the device to its end at once, so whatever follows the component in it is consumed too. A
// null device leaves the reader without data.
ComponentReader::ComponentReader(QIODevice *device)
{
    if (device)
        m_data = device->readAll();
}

// Always throws, which is why methods with a result may end in it without a return. The offset is
// m_pos at the time of the call, so the typed reads check the type byte before they move past it.
void ComponentReader::fail(const QString &what) const
{
    throw ComponentStreamError(QStringLiteral("%1 at offset %2").arg(what).arg(m_pos).toStdString());
}

void ComponentReader::failShort() const
{
    fail(QStringLiteral("Stream read error: unexpected end of data"));
}

// Takes n bytes out of the data and moves past them. The result stays valid on its own, unlike the
// views handed out below.
QByteArray ComponentReader::rawBytes(qsizetype n)
{
    need(n);
    QByteArray b = m_data.mid(m_pos, n);
    m_pos += n;
    return b;
}

QByteArray ComponentReader::rawShortString()
{
    const quint8 n = byte();
    return rawBytes(n);
}

// Points into m_data without copying: the view must not outlive the reader.
QByteArrayView ComponentReader::rawShortStringView()
{
    const quint8 n = byte();
    need(n);
    const QByteArrayView v(m_data.constData() + m_pos, n);
    m_pos += n;
    return v;
}

// Reads the payload after the type byte. Casting to the signed type of the right width restores
// the sign, so the byte FF as Int8 gives -1. Everything not listed takes eight bytes, so only
// integer types and Currency may be passed.
qint64 ComponentReader::integerOfType(ValueType t)
{
    switch (t) {
    case ValueType::Int8: return static_cast<qint8>(le(1));
    case ValueType::Int16: return static_cast<qint16>(le(2));
    case ValueType::Int32: return static_cast<qint32>(le(4));
    default: return static_cast<qint64>(le(8)); // Int64, Currency
    }
}

// Reads the byte count of a long string or binary value. A count with the top bit set comes out
// negative and is refused, and the bytes are checked to be there before the count is returned, so
// a damaged length fails before memory is taken for it.
qint32 ComponentReader::length32()
{
    const qint32 n = static_cast<qint32>(static_cast<quint32>(le(4)));
    if (n < 0)
        fail(QStringLiteral("Invalid length"));
    need(n);
    return n;
}

void ComponentReader::readSignature()
{
    need(4);
    // The position moves only after the match, so the error names the place where the signature
    // was expected.
    if (m_data.mid(m_pos, 4) != "TPF0")
        fail(QStringLiteral("Invalid stream format"));
    m_pos += 4;
}

// Reads a header with its names decoded into strings of their own, which can be kept longer than
// the reader.
ComponentHeader ComponentReader::readComponentHeader()
{
    const RawHeader raw = readRawComponentHeader();
    ComponentHeader h;
    h.flags = raw.flags;
    h.childPos = raw.childPos;
    h.className = decodeWindows1252(raw.className);
    h.name = decodeWindows1252(raw.name);
    return h;
}

// Reads a header with its names as undecoded views into the data; they last only as long as the
// reader does.
ComponentReader::RawHeader ComponentReader::readRawComponentHeader()
{
    RawHeader h;
    need(1);
    const quint8 first = static_cast<quint8>(m_data.constData()[m_pos]);
    // The first byte is only looked at: with its high four bits set it holds flags and is
    // consumed, otherwise it is the length of the class name and stays for the read below. F2
    // gives flags 2, while 05 starts a class name of five bytes.
    if ((first & 0xF0) == 0xF0) {
        ++m_pos;
        h.flags = first & 0x0F;
        if (h.flags & ffChildPos) {
            const qint64 pos = readInteger();
            if (pos < std::numeric_limits<int>::min() || pos > std::numeric_limits<int>::max())
                fail(QStringLiteral("Invalid child position"));
            h.childPos = static_cast<int>(pos);
        }
    }
    h.className = rawShortStringView();
    h.name = rawShortStringView();
    return h;
}

// Looks at the next byte without consuming it, so a loop over a list still has to call readListEnd
// after it. The check for a byte comes first, so that a stream cut short ends such a loop with an
// error.
bool ComponentReader::endOfList() const
{
    need(1);
    return m_data.constData()[m_pos] == 0;
}

void ComponentReader::readListEnd()
{
    if (byte() != 0)
        fail(QStringLiteral("Invalid property value: end of list expected"));
}

void ComponentReader::readListBegin()
{
    if (byte() != static_cast<quint8>(ValueType::List))
        fail(QStringLiteral("Invalid property value: list expected"));
}

QString ComponentReader::readPropertyName()
{
    return decodeWindows1252(rawShortStringView());
}

QByteArrayView ComponentReader::readRawPropertyName()
{
    return rawShortStringView();
}

// Gives the type of the next value and leaves the position on it, so the caller can choose how to
// read it.
ValueType ComponentReader::nextValue() const
{
    need(1);
    const quint8 t = static_cast<quint8>(m_data.constData()[m_pos]);
    // Double has to stay the highest type number: a type added above it would be refused here.
    if (t > static_cast<quint8>(ValueType::Double))
        fail(QStringLiteral("Unknown value type %1").arg(t));
    return static_cast<ValueType>(t);
}

ValueType ComponentReader::readValueType()
{
    const ValueType t = nextValue();
    ++m_pos;
    return t;
}

// Accepts the four integer widths, so a caller need not know which one the writer chose. Another
// type fails with the position still on the value.
qint64 ComponentReader::readInteger()
{
    const ValueType t = nextValue();
    switch (t) {
    case ValueType::Int8:
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Int64:
        ++m_pos;
        return integerOfType(t);
    default:
        fail(QStringLiteral("Invalid property value: integer expected, type %1").arg(typeName(t)));
    }
}

bool ComponentReader::readBoolean()
{
    const ValueType t = nextValue();
    if (t != ValueType::False && t != ValueType::True)
        fail(QStringLiteral("Invalid property value: Boolean expected"));
    ++m_pos;
    return t == ValueType::True;
}

QString ComponentReader::readString()
{
    const ValueType t = nextValue();
    switch (t) {
    case ValueType::String:
    case ValueType::LString:
    case ValueType::WString:
    case ValueType::Utf8String:
        ++m_pos;
        // The type byte has been consumed above, as readValueOfType expects the position to be on
        // the payload.
        return readValueOfType(t, 0).text;
    default:
        fail(QStringLiteral("Invalid property value: string expected, type %1").arg(typeName(t)));
    }
}

// Gives a string's bytes undecoded and uncopied, as a view into the data. The caller learns
// through `type` whether they are Windows-1252 or UTF-8; it may be null when that does not matter.
// WString is refused, as its units are two bytes wide.
QByteArrayView ComponentReader::readRawString(ValueType *type)
{
    const ValueType t = nextValue();
    qsizetype n = 0;
    switch (t) {
    case ValueType::String:
        ++m_pos;
        n = byte();
        need(n);
        break;
    case ValueType::LString:
    case ValueType::Utf8String:
        ++m_pos;
        n = length32();
        break;
    default:
        fail(QStringLiteral("Invalid property value: 8-bit or UTF-8 string expected, type %1").arg(typeName(t)));
    }
    if (type)
        *type = t;
    const QByteArrayView v(m_data.constData() + m_pos, n);
    m_pos += n;
    return v;
}

// Some words have a type of their own instead of a text, so these types are turned back into the
// words and the caller compares strings only.
QString ComponentReader::readIdent()
{
    const ValueType t = readValueType();
    switch (t) {
    case ValueType::Ident: return decodeWindows1252(rawShortStringView());
    case ValueType::False: return QStringLiteral("False");
    case ValueType::True: return QStringLiteral("True");
    case ValueType::Nil: return QStringLiteral("nil");
    case ValueType::Null: return QStringLiteral("Null");
    default:
        // Steps back over the type byte consumed above, so that the error names the offset of the
        // value.
        --m_pos;
        fail(QStringLiteral("Invalid property value: identifier expected, type %1").arg(typeName(t)));
    }
}

QStringList ComponentReader::readSet()
{
    if (nextValue() != ValueType::Set)
        fail(QStringLiteral("Invalid property value: set expected"));
    ++m_pos;
    return readValueOfType(ValueType::Set, 0).set;
}

QByteArray ComponentReader::readBinary()
{
    if (nextValue() != ValueType::Binary)
        fail(QStringLiteral("Invalid property value: binary data expected"));
    ++m_pos;
    return readValueOfType(ValueType::Binary, 0).bytes;
}

// Like readBinary but without a copy; the view is valid only while the reader lives.
QByteArrayView ComponentReader::readBinaryView()
{
    if (nextValue() != ValueType::Binary)
        fail(QStringLiteral("Invalid property value: binary data expected"));
    ++m_pos;
    const qint32 n = length32();
    const QByteArrayView v(m_data.constData() + m_pos, n);
    m_pos += n;
    return v;
}

// Takes every number type and gives it as a double. Currency is divided by 10000, so a stored
// 15000 gives 1.5. An Int64 beyond 2^53 may lose its lowest digits.
double ComponentReader::readFloat()
{
    const ValueType t = nextValue();
    switch (t) {
    case ValueType::Extended:
    case ValueType::Single:
    case ValueType::Double:
    case ValueType::Date:
        ++m_pos;
        return readValueOfType(t, 0).real;
    case ValueType::Currency:
        ++m_pos;
        return static_cast<double>(readValueOfType(t, 0).integer) / 10000.0;
    case ValueType::Int8:
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Int64:
        // The position has not moved yet in this case, as readInteger reads the type byte itself.
        return static_cast<double>(readInteger());
    default:
        fail(QStringLiteral("Invalid property value: number expected, type %1").arg(typeName(t)));
    }
}

BgrColor ComponentReader::readColor()
{
    const ValueType t = nextValue();
    if (t == ValueType::Ident) {
        // A record of a big tree holds a colour name or two: matched on the
        // stream's bytes, with no decoded copy.
        const qsizetype at = m_pos;
        ++m_pos;
        const QByteArrayView ident = rawShortStringView();
        BgrColor c;
        if (!identToColor(QLatin1String(ident.data(), ident.size()), c)) {
            // Goes back to the type byte so that the error names the start of the value; `ident`
            // stays usable, as it points into the data and not at the position.
            m_pos = at;
            fail(QStringLiteral("Invalid colour identifier \"%1\"").arg(decodeWindows1252(ident)));
        }
        return c;
    }
    const qint64 v = readInteger();
    // Both ways of writing 32 bits are accepted, signed and unsigned: -1 and 4294967295 give the
    // same colour, 0xFFFFFFFF.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<quint32>::max())
        fail(QStringLiteral("Colour value out of range"));
    return static_cast<BgrColor>(static_cast<quint32>(v));
}

ComponentValue ComponentReader::readValue()
{
    const ValueType t = readValueType();
    return readValueOfType(t, 0);
}

// Reads the items after the collection's type byte, up to and including the 0 that ends them.
// Nested values get depth + 1, so collections within collections count towards kMaxDepth like
// lists do.
std::vector<CollectionItem> ComponentReader::readCollectionBody(int depth)
{
    std::vector<CollectionItem> items;
    while (!endOfList()) {
        CollectionItem item;
        const ValueType t = nextValue();
        if (t == ValueType::Int8 || t == ValueType::Int16 || t == ValueType::Int32) {
            ++m_pos;
            item.hasOrder = true;
            item.order = readValueOfType(t, depth + 1);
        }
        readListBegin();
        while (!endOfList()) {
            ComponentProperty p;
            p.name = readPropertyName();
            p.value = readValueOfType(readValueType(), depth + 1);
            item.properties.push_back(std::move(p));
        }
        readListEnd();
        items.push_back(std::move(item));
    }
    readListEnd();
    return items;
}

// Reads the payload of a value whose type byte has already been consumed. `depth` is the number of
// lists and collections around it; callers outside the recursion start at 0. skipValueOfType must
// pass over exactly the same bytes, so a change to a type's layout belongs in both.
ComponentValue ComponentReader::readValueOfType(ValueType t, int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("Values nested too deeply"));
    ComponentValue v;
    v.type = t;
    switch (t) {
    case ValueType::Null:
    case ValueType::False:
    case ValueType::True:
    case ValueType::Nil:
        break;
    case ValueType::List:
        while (!endOfList())
            v.list.push_back(readValueOfType(readValueType(), depth + 1));
        readListEnd();
        break;
    case ValueType::Int8:
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Int64:
    case ValueType::Currency: v.integer = integerOfType(t); break;
    case ValueType::Extended: {
        need(10);
        unsigned char b[10];
        std::memcpy(b, m_data.constData() + m_pos, 10);
        m_pos += 10;
        v.real = extendedToDouble(b);
        break;
    }
    case ValueType::Single: {
        const quint32 bits = static_cast<quint32>(le(4));
        float f;
        std::memcpy(&f, &bits, 4);
        // Every float has an exact double, so writing the value again as Single gives the same
        // number.
        v.real = f;
        break;
    }
    case ValueType::Double:
    case ValueType::Date: {
        const quint64 bits = le(8);
        std::memcpy(&v.real, &bits, 8);
        break;
    }
    case ValueType::String:
    case ValueType::Ident:
        v.text = decodeWindows1252(rawShortString());
        break;
    case ValueType::LString:
        v.text = decodeWindows1252(rawBytes(length32()));
        break;
    case ValueType::Utf8String:
        v.text = QString::fromUtf8(rawBytes(length32()));
        break;
    case ValueType::WString: {
        const qint32 n = static_cast<qint32>(static_cast<quint32>(le(4)));
        // The length counts units of two bytes, so it is compared with half of what is left: 10
        // bytes hold at most 5 units. Dividing instead of doubling n keeps clear of overflow, and
        // checking before the resize keeps a damaged length from claiming memory.
        if (n < 0 || n > (m_data.size() - m_pos) / 2)
            fail(QStringLiteral("Stream read error: unexpected end of data"));
        v.text.resize(n);
        for (qint32 i = 0; i < n; ++i)
            v.text[i] = QChar(static_cast<char16_t>(le(2)));
        break;
    }
    case ValueType::Binary:
        v.bytes = rawBytes(length32());
        break;
    case ValueType::Set:
        for (;;) {
            const QByteArray m = rawShortString();
            // The empty member is the set's end mark and is consumed with it, so no readListEnd
            // follows.
            if (m.isEmpty())
                break;
            v.set.append(decodeWindows1252(m));
        }
        break;
    case ValueType::Collection:
        v.collection = readCollectionBody(depth);
        break;
    }
    return v;
}

// Moves past a payload without building a value, which spares the memory for large binary data or
// lists. Lengths and nesting are checked as in readValueOfType, but contents are not looked at, so
// text is not decoded.
void ComponentReader::skipValueOfType(ValueType t, int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("Values nested too deeply"));
    switch (t) {
    case ValueType::Null:
    case ValueType::False:
    case ValueType::True:
    case ValueType::Nil:
        return;
    case ValueType::List:
        while (!endOfList())
            skipValueOfType(readValueType(), depth + 1);
        readListEnd();
        return;
    case ValueType::Int8: need(1); m_pos += 1; return;
    case ValueType::Int16: need(2); m_pos += 2; return;
    case ValueType::Int32:
    case ValueType::Single: need(4); m_pos += 4; return;
    case ValueType::Int64:
    case ValueType::Currency:
    case ValueType::Date:
    case ValueType::Double: need(8); m_pos += 8; return;
    case ValueType::Extended: need(10); m_pos += 10; return;
    case ValueType::String:
    case ValueType::Ident: {
        const quint8 n = byte();
        need(n);
        m_pos += n;
        return;
    }
    case ValueType::LString:
    case ValueType::Utf8String:
    case ValueType::Binary: {
        const qint32 n = length32();
        m_pos += n;
        return;
    }
    case ValueType::WString: {
        const qint32 n = static_cast<qint32>(static_cast<quint32>(le(4)));
        if (n < 0 || n > (m_data.size() - m_pos) / 2)
            fail(QStringLiteral("Stream read error: unexpected end of data"));
        // Doubled as qsizetype because n may be as large as 2^31 - 1, which would overflow 32 bits
        // when doubled.
        m_pos += qsizetype(n) * 2;
        return;
    }
    case ValueType::Set:
        for (;;) {
            const quint8 n = byte();
            if (n == 0)
                return;
            need(n);
            m_pos += n;
        }
    case ValueType::Collection:
        while (!endOfList()) {
            const ValueType o = nextValue();
            if (o == ValueType::Int8 || o == ValueType::Int16 || o == ValueType::Int32)
                skipValueOfType(readValueType(), depth + 1);
            readListBegin();
            while (!endOfList()) {
                // Passes over the property's name; its bytes are not needed.
                rawShortString();
                skipValueOfType(readValueType(), depth + 1);
            }
            readListEnd();
        }
        readListEnd();
        return;
    }
}

void ComponentReader::skipValue()
{
    skipValueOfType(readValueType(), 0);
}

// Passes over a name and its value together, so it must be called with the position on a name,
// after endOfList has returned false.
void ComponentReader::skipProperty()
{
    rawShortString();
    skipValue();
}

// Reads one component and everything below it. When anything fails, the exception discards the
// part of the tree built so far.
ComponentNode ComponentReader::readComponentAt(int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("Components nested too deeply"));
    ComponentNode node;
    node.header = readComponentHeader();
    while (!endOfList()) {
        ComponentProperty p;
        p.name = readPropertyName();
        // Values count their nesting from 0 again: `depth` here counts components only, and each
        // kind of nesting has its own limit of kMaxDepth.
        p.value = readValueOfType(readValueType(), 0);
        node.properties.push_back(std::move(p));
    }
    readListEnd();
    // A child needs no mark before it: its header cannot begin with 0, as the writer gives an
    // empty class name a flags byte, so a 0 here can only be the end.
    while (!endOfList())
        node.children.push_back(readComponentAt(depth + 1));
    readListEnd();
    return node;
}

// Reads a component from the current position without a signature; readRoot is the one for the
// start of a stream.
ComponentNode ComponentReader::readComponent()
{
    return readComponentAt(0);
}

ComponentNode ComponentReader::readRoot()
{
    readSignature();
    return readComponentAt(0);
}

// Follows the same steps as readComponentAt, so the position ends up just behind the component's
// second 0 byte, at the next sibling or the end of the parent's child list.
void ComponentReader::skipComponentAt(int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("Components nested too deeply"));
    readComponentHeader();
    while (!endOfList())
        skipProperty();
    readListEnd();
    while (!endOfList())
        skipComponentAt(depth + 1);
    readListEnd();
}

void ComponentReader::skipComponent()
{
    skipComponentAt(0);
}

} // namespace zorvo
