#pragma once
// Binary component streams ("TPF0"): the form-stream format the tree files are
// stored in. ComponentWriter writes values in the exact byte layout;
// ComponentReader reads them back, can skip any value by its type byte, and
// throws ComponentStreamError on malformed or truncated input (it never reads
// outside its buffer).
//
// Layout of one component: [prefix] class name, object name (short strings),
// properties (name + typed value) ended by byte 0, child components ended by
// byte 0. A stream starts with the signature "TPF0".
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

#include "platform/bgr_color.h"

class QIODevice;

namespace zorvo {

class ComponentStreamError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Type bytes in front of every value.
enum class ValueType : quint8 {
    Null = 0,       // no payload; also the end-of-list marker
    List = 1,       // values up to a Null
    Int8 = 2,       // 1 byte signed
    Int16 = 3,      // 2 bytes signed
    Int32 = 4,      // 4 bytes signed
    Extended = 5,   // 10-byte x87 extended float
    String = 6,     // short string: length byte + 8-bit characters
    Ident = 7,      // short string
    False = 8,
    True = 9,
    Binary = 10,    // 32-bit length + bytes
    Set = 11,       // short strings up to an empty one
    LString = 12,   // 32-bit length + 8-bit characters
    Nil = 13,
    Collection = 14,// items ([integer order] List properties Null) up to Null
    Single = 15,    // 4-byte float
    Currency = 16,  // 8-byte integer, value * 10000
    Date = 17,      // 8-byte double (days since 1899-12-30)
    WString = 18,   // 32-bit count of UTF-16 units + 2 bytes each
    Int64 = 19,     // 8 bytes signed
    Utf8String = 20,// 32-bit length + UTF-8 bytes
    Double = 21,    // 8-byte double
};

// Component prefix flags (written as one byte 0xF0 | flags when not empty).
enum ComponentFlag : quint8 { ffInherited = 0x1, ffChildPos = 0x2, ffInline = 0x4 };

// A value of any type, kept in the form it was read, so that a stream read
// into these structures is written back byte for byte.
struct ComponentProperty;
struct CollectionItem;

struct ComponentValue {
    ValueType type = ValueType::Null;
    qint64 integer = 0;    // Int8..Int64, Currency (raw, value * 10000)
    double real = 0;       // Extended, Single, Double, Date
    QString text;          // String, LString, WString, Utf8String, Ident
    QByteArray bytes;      // Binary
    QStringList set;       // Set members in order
    std::vector<ComponentValue> list;        // List
    std::vector<CollectionItem> collection;  // Collection

    static ComponentValue fromInteger(qint64 v); // smallest integer type
    static ComponentValue fromBool(bool v);
    static ComponentValue fromString(const QString &v); // String, LString or Utf8String as needed
    static ComponentValue fromIdent(const QString &v);
    static ComponentValue fromSet(const QStringList &v);
    static ComponentValue fromBinary(const QByteArray &v);

    bool isInteger() const;
    bool isString() const;
    bool operator==(const ComponentValue &other) const;
};

struct ComponentProperty {
    QString name;
    ComponentValue value;
    bool operator==(const ComponentProperty &other) const { return name == other.name && value == other.value; }
};

struct CollectionItem {
    bool hasOrder = false;
    ComponentValue order; // an integer value when hasOrder
    std::vector<ComponentProperty> properties;
    bool operator==(const CollectionItem &other) const;
};

struct ComponentHeader {
    QString className;
    QString name;
    quint8 flags = 0;
    int childPos = 0; // when flags has ffChildPos
    bool operator==(const ComponentHeader &o) const
    {
        return className == o.className && name == o.name && flags == o.flags && childPos == o.childPos;
    }
};

// A whole component with its properties and children.
struct ComponentNode {
    ComponentHeader header;
    std::vector<ComponentProperty> properties;
    std::vector<ComponentNode> children;

    const ComponentProperty *property(const QString &name) const; // case-insensitive
    bool operator==(const ComponentNode &o) const
    {
        return header == o.header && properties == o.properties && children == o.children;
    }
};

class ComponentWriter
{
public:
    explicit ComponentWriter(QByteArray *buffer); // appends to the buffer
    explicit ComponentWriter(QIODevice *device);  // throws ComponentStreamError when a write fails

    void writeSignature(); // "TPF0"
    void writeComponentHeader(const QString &className, const QString &name, quint8 flags = 0, int childPos = 0);
    void writeComponentHeader(const ComponentHeader &header);
    void writePropertyName(const QString &name);
    void writePropertyName(QLatin1StringView asciiName); // written as it is, no encoding step
    void writeListBegin(); // List type byte
    void writeListEnd();   // byte 0: ends properties, children, lists, collections

    // Values (type byte + payload).
    void writeValue(const ComponentValue &value); // exactly the value's type
    void writeInteger(qint64 value);              // Int8, Int16, Int32 or Int64, the smallest that holds it
    void writeInt8(qint8 value);
    void writeInt16(qint16 value);
    void writeInt32(qint32 value);
    void writeInt64(qint64 value);
    void writeBoolean(bool value);
    // 8-bit (Windows-1252) short or long string when every character has a
    // Windows-1252 byte; otherwise a UTF-8 string, so no character is lost.
    void writeString(const QString &value);
    void writeShortString(const QString &value); // String; throws when longer than 255 bytes
    // Text already encoded in 8 bits: a String up to 255 bytes, else an
    // LString (the choice writeString makes for 8-bit text).
    void write8BitString(QByteArrayView bytes);
    void writeLString(const QString &value);
    void writeWString(const QString &value);
    void writeUtf8String(const QString &value);
    void writeIdent(const QString &value);
    void writeSet(const QStringList &members);
    void writeBinary(const QByteArray &bytes);
    void writeNull();
    void writeNil();
    void writeExtended(double value);
    void writeSingle(float value);
    void writeDouble(double value);
    void writeCurrency(qint64 scaledBy10000);
    void writeDate(double value);
    void writeCollection(const std::vector<CollectionItem> &items);
    // A colour: a named colour as its identifier, any other as an integer.
    void writeColor(BgrColor color);

    // A whole component (header, properties, 0, children, 0).
    void writeComponent(const ComponentNode &node);
    // Signature + root component.
    void writeRoot(const ComponentNode &root);

    // Raw pieces, for callers that build an unusual layout.
    void writeRawShortString(QByteArrayView bytes);
    void writeRawByte(quint8 b);
    void writeRaw(QByteArrayView bytes);

private:
    void put(const char *data, qsizetype size);
    void putLE(quint64 v, int bytes);
    QByteArray *m_buffer = nullptr;
    QIODevice *m_device = nullptr;
};

class ComponentReader
{
public:
    explicit ComponentReader(QByteArray data);
    explicit ComponentReader(QIODevice *device); // reads the rest of the device

    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_data.size(); }
    bool atEnd() const { return m_pos >= m_data.size(); }

    void readSignature(); // throws unless "TPF0"
    ComponentHeader readComponentHeader();
    // The same without decoding: the names are views into the stream's
    // buffer, valid while the reader lives (for readers of many small
    // components, where a decoded copy of every name would dominate).
    struct RawHeader {
        quint8 flags = 0;
        int childPos = 0;
        QByteArrayView className;
        QByteArrayView name;
    };
    RawHeader readRawComponentHeader();
    bool endOfList() const; // the next byte is 0 (throws at end of data)
    void readListEnd();     // consumes a 0 byte, throws otherwise
    void readListBegin();   // consumes a List type byte, throws otherwise
    QString readPropertyName();
    QByteArrayView readRawPropertyName(); // undecoded, a view into the buffer

    ValueType nextValue() const; // peeks the type byte
    ValueType readValueType();

    // Typed reads. Each throws ComponentStreamError when the next value has a
    // type it does not accept.
    qint64 readInteger();   // Int8, Int16, Int32, Int64
    bool readBoolean();     // False, True
    QString readString();   // String, LString, WString, Utf8String
    // The undecoded bytes of a String, LString or Utf8String (`type` tells
    // which), as a view into the buffer; throws for any other type.
    QByteArrayView readRawString(ValueType *type);
    QString readIdent();    // Ident; also False/True/Nil/Null as "False"/"True"/"nil"/"Null"
    QStringList readSet();
    // A set's members undecoded, each handed to `member` (views into the buffer).
    template<typename F> void readRawSet(F member)
    {
        if (nextValue() != ValueType::Set)
            fail(QStringLiteral("Invalid property value: set expected"));
        ++m_pos;
        for (QByteArrayView m = rawShortStringView(); !m.isEmpty(); m = rawShortStringView())
            member(m);
    }
    QByteArray readBinary();
    // The same without a copy: valid while the stream's bytes are.
    QByteArrayView readBinaryView();
    double readFloat();     // Extended, Double, Single, Date, Currency, or an integer
    BgrColor readColor();     // named colour identifier or integer

    ComponentValue readValue(); // any type
    void skipValue();
    void skipProperty();        // name + value

    // A whole component: header, every property, every child.
    ComponentNode readComponent();
    // Signature + root component.
    ComponentNode readRoot();
    // Skips a whole component (header included).
    void skipComponent();

private:
    [[noreturn]] void fail(const QString &what) const;
    [[noreturn]] void failShort() const;
    // The checks and reads below run for every byte of a big stream: kept
    // inline, with the failure out of line.
    void need(qsizetype n) const
    {
        if (n < 0 || m_data.size() - m_pos < n)
            failShort();
    }
    quint8 byte()
    {
        need(1);
        return static_cast<quint8>(m_data.constData()[m_pos++]);
    }
    quint64 le(int bytes)
    {
        need(bytes);
        quint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(m_data.constData()[m_pos + i]);
        m_pos += bytes;
        return v;
    }
    QByteArray rawShortString();
    QByteArrayView rawShortStringView();
    qint64 integerOfType(ValueType t);
    QByteArray rawBytes(qsizetype n);
    qint32 length32();
    ComponentValue readValueOfType(ValueType t, int depth);
    void skipValueOfType(ValueType t, int depth);
    std::vector<CollectionItem> readCollectionBody(int depth);
    ComponentNode readComponentAt(int depth);
    void skipComponentAt(int depth);

    QByteArray m_data;
    qsizetype m_pos = 0;
};

// Decodes 10-byte x87 extended floats and encodes doubles into them.
double extendedToDouble(const unsigned char bytes[10]);
void doubleToExtended(double value, unsigned char bytes[10]);

} // namespace zorvo
