/*
 * Checks a binary component stream format byte by byte and as round trips. writeEveryType produces
 * one stream through the typed writer calls, goldenEveryType spells the same bytes out by hand,
 * and later tests read, skip, truncate or rewrite the golden bytes. A stream is a TPF0 signature
 * and then a component: a header, a property list ended by 00 and a child list ended by 00, with
 * children laid out the same way. Typed calls must follow that order, and damaged input has to
 * raise ComponentStreamError both when it is read and when it is skipped.
 */
#include "platform/component_stream.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cmath>

using namespace zorvo;

namespace {

// Builds expected stream bytes by hand: hex for type bytes and numbers,
// short strings spelled out as length + characters.
struct Golden {
    // Public so that a chain such as Golden().hex("07").ss("x").b can copy the bytes out before
    // the temporary ends.
    QByteArray b;
    Golden &hex(const char *h)
    {
        b += QByteArray::fromHex(h);
        return *this;
    }
    // The length goes into a single byte, so s may hold at most 255 bytes. Longer content goes
    // through raw after a length written with hex, as the LS entry below does.
    Golden &ss(const QByteArray &s) // short string
    {
        b += char(s.size());
        b += s;
        return *this;
    }
    Golden &raw(const QByteArray &s)
    {
        b += s;
        return *this;
    }
};

// One stream holding every value type, written through the typed calls.
QByteArray writeEveryType()
{
    QByteArray out;
    ComponentWriter w(&out);
    w.writeSignature();
    // A header is followed by two lists, properties and then children, so each component needs two
    // writeListEnd calls even when a list is empty.
    w.writeComponentHeader("TRoot", "R");
    w.writePropertyName("A");   w.writeNull();
    // List elements are bare values without names; the end marker is what tells a reader to stop,
    // as no count is stored.
    w.writePropertyName("L");   w.writeListBegin(); w.writeInteger(1); w.writeString("x"); w.writeListEnd();
    w.writePropertyName("I8");  w.writeInteger(-5);
    w.writePropertyName("I16"); w.writeInteger(300);
    w.writePropertyName("I32"); w.writeInteger(-70000);
    w.writePropertyName("E");   w.writeExtended(1.5);
    // Windows-1252 has this accented letter, so the text becomes a plain short string (type 06).
    // The omega under "U" is outside that code page and switches writeString to UTF-8 (type 14).
    w.writePropertyName("S");   w.writeString(QString::fromUtf8("h\xC3\xA9llo"));
    w.writePropertyName("Id");  w.writeIdent("clRed");
    w.writePropertyName("F");   w.writeBoolean(false);
    w.writePropertyName("T");   w.writeBoolean(true);
    w.writePropertyName("B");   w.writeBinary(QByteArray::fromHex("dead"));
    w.writePropertyName("St");  w.writeSet({"fsBold", "fsItalic"});
    // 300 characters do not fit a one-byte length, so this comes out as type 0c with a four-byte
    // length.
    w.writePropertyName("LS");  w.writeString(QString(300, u'a'));
    w.writePropertyName("N");   w.writeNil();
    CollectionItem first;
    first.properties.push_back({"X", ComponentValue::fromInteger(1)});
    CollectionItem second;
    // Only the second item carries an order value, so the stream covers both item forms.
    second.hasOrder = true;
    second.order = ComponentValue::fromInteger(3);
    w.writePropertyName("C");   w.writeCollection({first, second});
    w.writePropertyName("Sg");  w.writeSingle(0.5f);
    // Currency is passed as an integer scaled by 10000: 125000 means 12.5, which is what readFloat
    // returns for it later.
    w.writePropertyName("Cu");  w.writeCurrency(125000);
    w.writePropertyName("D");   w.writeDate(2.0);
    // The literal is split because "\xA9a" would be read as one longer hex escape.
    w.writePropertyName("W");   w.writeWString(QString::fromUtf8("\xCE\xA9" "a"));
    w.writePropertyName("I64"); w.writeInteger(Q_INT64_C(0x100000000));
    w.writePropertyName("U");   w.writeString(QString::fromUtf8("\xCE\xA9"));
    w.writePropertyName("Db");  w.writeDouble(0.25);
    // Closes the root's properties. The next header is therefore read as a child and not as a
    // property name.
    w.writeListEnd();
    w.writeComponentHeader("TND", "ID0", ffInline | ffChildPos, 2);
    w.writePropertyName("NE");  w.writeBoolean(true);
    // Three ends in a row close the child's properties, its empty child list and the root's child
    // list.
    w.writeListEnd();
    w.writeListEnd();
    w.writeListEnd();
    return out;
}

QByteArray goldenEveryType()
{
    Golden g;
    g.raw("TPF0").ss("TRoot").ss("R");
    g.ss("A").hex("00");
    // After the list type 01 come 02 01 (the integer 1) and 06 with the short string "x"; 00 ends
    // the list.
    g.ss("L").hex("01" "0201" "06").ss("x").hex("00");
    g.ss("I8").hex("02fb");
    // Numbers are stored low byte first: 300 is 0x012c and becomes 2c 01.
    g.ss("I16").hex("032c01");
    // -70000 is 0xfffeee90 in two's complement, hence 90 ee fe ff.
    g.ss("I32").hex("0490eefeff");
    g.ss("E").hex("05" "00000000000000c0" "ff3f");       // 1.5: mantissa 1.1b, exponent 16383
    g.ss("S").hex("06" "05" "68e96c6c6f");               // "héllo" in Windows-1252
    g.ss("Id").hex("07").ss("clRed");
    g.ss("F").hex("08");
    g.ss("T").hex("09");
    g.ss("B").hex("0a" "02000000" "dead");
    g.ss("St").hex("0b").ss("fsBold").ss("fsItalic").hex("00");
    g.ss("LS").hex("0c" "2c010000").raw(QByteArray(300, 'a'));
    g.ss("N").hex("0d");
    // The first item is 01, property X with integer 1, then 00 to end its properties. The second
    // puts its order, 02 03, in front of the 01 and has no properties, so 00 follows at once. The
    // last 00 ends the collection.
    g.ss("C").hex("0e" "01").ss("X").hex("0201" "00" "0203" "01" "00" "00");
    g.ss("Sg").hex("0f" "0000003f");
    // 125000 is 0x1e848, held in eight bytes.
    g.ss("Cu").hex("10" "48e8010000000000");
    g.ss("D").hex("11" "0000000000000040");
    // The length counts UTF-16 units, so two characters take four bytes. The UTF-8 entry "U"
    // counts bytes instead: its 2 covers a single omega.
    g.ss("W").hex("12" "02000000" "a903" "6100");
    g.ss("I64").hex("13" "0000000001000000");
    g.ss("U").hex("14" "02000000" "cea9");
    g.ss("Db").hex("15" "000000000000d03f");
    g.hex("00");                                          // end of root properties
    // The high nibble f marks a flags byte and the low nibble 6 holds both flags. The child
    // position follows as an ordinary integer value, 02 02, before the class name.
    g.hex("f6" "0202").ss("TND").ss("ID0");               // inline + child position 2
    g.ss("NE").hex("09").hex("00").hex("00");             // property, end of props, no children
    g.hex("00");                                          // end of root's children
    return g.b;
}

} // namespace

TEST(ComponentStream, EveryValueTypeMatchesHandComputedBytes)
{
    const QByteArray written = writeEveryType();
    const QByteArray golden = goldenEveryType();
    EXPECT_EQ(written.toHex(' '), golden.toHex(' '));
}

TEST(ComponentStream, EveryValueTypeReadsBackEqualAndRewritesIdentically)
{
    ComponentReader r(goldenEveryType());
    const ComponentNode root = r.readRoot();
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(root.header.className, "TRoot");
    EXPECT_EQ(root.header.name, "R");
    ASSERT_EQ(root.properties.size(), 22u);

    // Looks a property up by name. A missing one is reported as a failure and yields a shared
    // empty value, so the remaining checks still run without dereferencing null.
    auto value = [&](const char *name) -> const ComponentValue & {
        const ComponentProperty *p = root.property(name);
        EXPECT_NE(p, nullptr) << name;
        static ComponentValue none;
        return p ? p->value : none;
    };
    EXPECT_EQ(value("A").type, ValueType::Null);
    ASSERT_EQ(value("L").list.size(), 2u);
    EXPECT_EQ(value("L").list[0].integer, 1);
    EXPECT_EQ(value("L").list[1].text, "x");
    // The node keeps the stored type and not just the number; the rewrite at the end can then
    // reproduce the same bytes.
    EXPECT_EQ(value("I8").type, ValueType::Int8);
    EXPECT_EQ(value("I8").integer, -5);
    EXPECT_EQ(value("I16").integer, 300);
    EXPECT_EQ(value("I32").integer, -70000);
    EXPECT_EQ(value("E").real, 1.5);
    EXPECT_EQ(value("S").text, QString::fromUtf8("h\xC3\xA9llo"));
    EXPECT_EQ(value("Id").text, "clRed");
    EXPECT_EQ(value("F").type, ValueType::False);
    EXPECT_EQ(value("T").type, ValueType::True);
    EXPECT_EQ(value("B").bytes, QByteArray::fromHex("dead"));
    EXPECT_EQ(value("St").set, QStringList({"fsBold", "fsItalic"}));
    EXPECT_EQ(value("LS").type, ValueType::LString);
    EXPECT_EQ(value("LS").text, QString(300, u'a'));
    EXPECT_EQ(value("N").type, ValueType::Nil);
    ASSERT_EQ(value("C").collection.size(), 2u);
    EXPECT_FALSE(value("C").collection[0].hasOrder);
    EXPECT_EQ(value("C").collection[0].properties.at(0).name, "X");
    EXPECT_TRUE(value("C").collection[1].hasOrder);
    EXPECT_EQ(value("C").collection[1].order.integer, 3);
    EXPECT_EQ(value("Sg").real, 0.5);
    // The node holds the raw scaled integer, not 12.5, so no rounding can creep in on the way back
    // out.
    EXPECT_EQ(value("Cu").integer, 125000);
    EXPECT_EQ(value("D").real, 2.0);
    EXPECT_EQ(value("W").text, QString::fromUtf8("\xCE\xA9" "a"));
    EXPECT_EQ(value("I64").integer, Q_INT64_C(0x100000000));
    EXPECT_EQ(value("U").type, ValueType::Utf8String);
    EXPECT_EQ(value("U").text, QString::fromUtf8("\xCE\xA9"));
    EXPECT_EQ(value("Db").real, 0.25);

    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].header, (ComponentHeader{"TND", "ID0", ffInline | ffChildPos, 2}));
    EXPECT_EQ(root.children[0].properties.at(0).value.type, ValueType::True);

    QByteArray again;
    ComponentWriter w(&again);
    // writeRoot emits the signature as well, so no separate writeSignature call belongs here.
    w.writeRoot(root);
    EXPECT_EQ(again.toHex(' '), goldenEveryType().toHex(' '));
}

TEST(ComponentStream, ClassNamesThatLookLikeFlagsOrListEndsReadBack)
{
    // Length bytes from 0xF0 up look like a flags byte to the reader, and
    // the 0 of an empty class name like the end of a child list.
    for (int length : {0, 239, 240, 250, 255}) {
        // The second character is the single byte 0xFF in Windows-1252, so the bytes after the
        // length look like flags too.
        for (QChar c : {QChar(u'T'), QChar(u'\u00FF')}) {
            ComponentNode root;
            root.header = {QString(length, c), "R", 0, 0};
            root.properties.push_back({"P", ComponentValue::fromInteger(1)});
            ComponentNode child;
            child.header = {QString(length, c), "C", 0, 0};
            root.children.push_back(child);
            QByteArray bytes;
            ComponentWriter w(&bytes);
            w.writeRoot(root);
            try {
                ComponentReader r(bytes);
                EXPECT_TRUE(r.readRoot() == root) << length;
                EXPECT_TRUE(r.atEnd());
            } catch (const ComponentStreamError &e) {
                ADD_FAILURE() << length << ": " << e.what();
            }
        }
    }
}

TEST(ComponentStream, ChildWithEmptyClassNameWritesAsItReads)
{
    // A fuzzed stream: the root's only child has a flags byte without
    // flags and an empty class name; written without that byte the child
    // was lost when read again.
    const QByteArray input = QByteArray::fromBase64(
        "VFBGMAAAAPAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAPD+PDw8PDw8PDw8w8PD////PDyCLDw8"
        "PDy8PDw8/zw8PIVoXAHQYAAA//8x//////////////8AAAAAAAAAAAAA/////w==");
    ComponentReader reader(input);
    const ComponentNode root = reader.readRoot();
    ASSERT_EQ(root.children.size(), 1u);
    // The header comes out with flags 0, so nothing in it records the bare flags byte. The writer
    // has to add one on the strength of the empty class name alone.
    EXPECT_EQ(root.children[0].header, (ComponentHeader{"", "", 0, 0}));

    QByteArray again;
    ComponentWriter w(&again);
    w.writeRoot(root);
    ComponentReader back(again);
    EXPECT_TRUE(back.readRoot() == root);
    EXPECT_TRUE(back.atEnd());

    // Named classes keep their bytes: no flags byte in front.
    QByteArray named;
    ComponentWriter n(&named);
    n.writeComponentHeader("TA", "B");
    // The literal is split so that the B is not taken into the hex escape before it.
    EXPECT_EQ(named, QByteArray("\x02TA\x01" "B"));
}

TEST(ComponentStream, TypedReadersAcceptTheirTypes)
{
    ComponentReader r(goldenEveryType());
    r.readSignature();
    r.readComponentHeader();
    auto expectName = [&](const char *n) { EXPECT_EQ(r.readPropertyName(), n); };
    // readIdent also accepts the types that have no text of their own and returns a fixed word for
    // them: "Null", "True" or "nil".
    expectName("A");   EXPECT_EQ(r.readIdent(), "Null");
    expectName("L");   r.skipValue();
    expectName("I8");  EXPECT_EQ(r.readInteger(), -5);
    expectName("I16"); EXPECT_EQ(r.readInteger(), 300);
    // readFloat takes integer values too and converts them.
    expectName("I32"); EXPECT_EQ(r.readFloat(), -70000.0);
    expectName("E");   EXPECT_EQ(r.readFloat(), 1.5);
    // The type has to be checked before the position moves, otherwise the readString that follows
    // would start in the middle of the value.
    expectName("S");   EXPECT_THROW(r.readInteger(), ComponentStreamError);
    EXPECT_EQ(r.readString(), QString::fromUtf8("h\xC3\xA9llo")); // a failed typed read consumes nothing
    expectName("Id");  EXPECT_EQ(r.readColor(), clRed);
    expectName("F");   EXPECT_FALSE(r.readBoolean());
    expectName("T");   EXPECT_EQ(r.readIdent(), "True");
    expectName("B");   EXPECT_EQ(r.readBinary(), QByteArray::fromHex("dead"));
    expectName("St");  EXPECT_EQ(r.readSet(), QStringList({"fsBold", "fsItalic"}));
    expectName("LS");  EXPECT_EQ(r.readString().size(), 300);
    expectName("N");   EXPECT_EQ(r.readIdent(), "nil");
    expectName("C");   r.skipValue();
    expectName("Sg");  EXPECT_EQ(r.readFloat(), 0.5);
    expectName("Cu");  EXPECT_EQ(r.readFloat(), 12.5);
    expectName("D");   EXPECT_EQ(r.readFloat(), 2.0);
    expectName("W");   EXPECT_EQ(r.readString(), QString::fromUtf8("\xCE\xA9" "a"));
    expectName("I64"); EXPECT_EQ(r.readInteger(), Q_INT64_C(0x100000000));
    expectName("U");   EXPECT_EQ(r.readString(), QString::fromUtf8("\xCE\xA9"));
    expectName("Db");  EXPECT_EQ(r.readFloat(), 0.25);
    // True because the next byte is the 00 after the root's last property. The test only peeks;
    // readListEnd is what consumes that byte.
    EXPECT_TRUE(r.endOfList());
}

TEST(ComponentStream, IntegersTakeTheSmallestForm)
{
    // Each pair sits on either side of a size limit. For example, 127 fits one signed byte (02
    // 7f), while 128 needs two (03 80 00).
    const struct { qint64 value; const char *hex; } cases[] = {
        {0, "0200"},
        {127, "027f"},
        {-128, "0280"},
        {128, "038000"},
        {-129, "037fff"},
        {32767, "03ff7f"},
        {-32768, "030080"},
        {32768, "0400800000"},
        {-32769, "04ff7fffff"},
        {2147483647, "04ffffff7f"},
        {Q_INT64_C(-2147483648), "0400000080"},
        {Q_INT64_C(2147483648), "130000008000000000"},
    };
    for (const auto &c : cases) {
        QByteArray out;
        ComponentWriter(&out).writeInteger(c.value);
        EXPECT_EQ(out.toHex(), QByteArray(c.hex)) << c.value;
        ComponentReader r(out);
        EXPECT_EQ(r.readInteger(), c.value);
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(ComponentStream, StringsLongerThan255BytesBecomeLongStrings)
{
    const struct { qsizetype length; ValueType type; } cases[] = {
        {0, ValueType::String}, {255, ValueType::String}, {256, ValueType::LString}, {70000, ValueType::LString},
    };
    for (const auto &c : cases) {
        // The limit applies to the encoded bytes. 255 of these letters still make a short string,
        // although they would take 510 bytes in UTF-8.
        const QString s(c.length, u'\xE9'); // one byte each in Windows-1252
        QByteArray out;
        ComponentWriter(&out).writeString(s);
        EXPECT_EQ(static_cast<ValueType>(out[0]), c.type) << c.length;
        ComponentReader r(out);
        EXPECT_EQ(r.readString(), s);
        EXPECT_TRUE(r.atEnd());
    }
    QByteArray out;
    ComponentWriter w(&out);
    // These two forms have only the one-byte length and no longer form to fall back on, so 256
    // bytes must throw and not be cut.
    EXPECT_THROW(w.writeShortString(QString(256, u'a')), ComponentStreamError);
    EXPECT_THROW(w.writeIdent(QString(256, u'a')), ComponentStreamError);
}

TEST(ComponentStream, TextOutsideWindows1252IsKeptAsUtf8)
{
    // One character here needs three UTF-8 bytes and another four, the latter being a surrogate
    // pair in QString; both have to survive the trip.
    const QString path = QString::fromUtf8("/home/\xE6\x9D\x8E/\xF0\x9F\x98\x80.txt");
    QByteArray out;
    ComponentWriter(&out).writeString(path);
    EXPECT_EQ(static_cast<ValueType>(out[0]), ValueType::Utf8String);
    EXPECT_EQ(ComponentReader(out).readString(), path);
}

TEST(ComponentStream, ColoursAreIdentifiersWhenNamedElseIntegers)
{
    // The last case has its top bit set and is written as a signed 32-bit number, 19 00 00 ff.
    // Taken as unsigned it would not fit type 04.
    const struct { BgrColor color; const char *hex; } cases[] = {
        {clBlack, "0707636c426c61636b"},          // Ident "clBlack"
        {clBtnFace, "0709636c42746e46616365"},    // Ident "clBtnFace"
        {0x123456, "0456341200"},                 // Int32
        {0x000001, "0201"},                       // Int8
        {bgrColorFromRaw(0xFF000019u), "04190000ff"}, // a system index without a name
    };
    for (const auto &c : cases) {
        QByteArray out;
        ComponentWriter(&out).writeColor(c.color);
        EXPECT_EQ(out.toHex(), QByteArray(c.hex));
        EXPECT_EQ(ComponentReader(out).readColor(), c.color);
    }
    QByteArray unknown = Golden().hex("07").ss("clNoSuchColour").b;
    // An unknown name is an error and is not replaced by some default colour.
    EXPECT_THROW(ComponentReader(unknown).readColor(), ComponentStreamError);
}

TEST(ComponentStream, ExtendedFloatsConvert)
{
    // The ten bytes are a 64-bit mantissa with an explicit leading 1, then sign and exponent
    // biased by 16383. 100 is 1.5625 * 2^6, so the exponent is 16389 (0x4005) and the top mantissa
    // byte is c8.
    const struct { double value; const char *hex; } cases[] = {
        {0.0, "00000000000000000000"},
        {1.0, "0000000000000080ff3f"},
        {1.5, "00000000000000c0ff3f"},
        {-2.0, "000000000000008000c0"},
        {100.0, "00000000000000c80540"},
    };
    for (const auto &c : cases) {
        unsigned char b[10];
        doubleToExtended(c.value, b);
        const QByteArray got(reinterpret_cast<const char *>(b), 10);
        EXPECT_EQ(got.toHex(), QByteArray(c.hex)) << c.value;
        EXPECT_EQ(extendedToDouble(b), c.value);
    }
    // Equality is exact because the wider mantissa holds all 53 bits of a double. 5e-324 is the
    // smallest subnormal double, which needs its leading bit shifted into place.
    for (double v : {3.141592653589793, -1e-300, 1e308, 5e-324, 123456789.125}) {
        unsigned char b[10];
        doubleToExtended(v, b);
        EXPECT_EQ(extendedToDouble(b), v);
    }
    unsigned char b[10];
    doubleToExtended(INFINITY, b);
    EXPECT_TRUE(std::isinf(extendedToDouble(b)));
    doubleToExtended(NAN, b);
    // NaN compares unequal to itself, so it is tested with isnan.
    EXPECT_TRUE(std::isnan(extendedToDouble(b)));
}

TEST(ComponentStream, UnknownPropertiesOfEveryTypeAreSkipped)
{
    // A reader that knows only "S" and the child's "NE" walks past the rest.
    ComponentReader r(goldenEveryType());
    r.readSignature();
    const ComponentHeader h = r.readComponentHeader();
    EXPECT_EQ(h.className, "TRoot");
    QString s;
    int skipped = 0;
    while (!r.endOfList()) {
        const QString name = r.readPropertyName();
        if (name == "S") {
            s = r.readString();
        } else {
            // Has to consume the whole value, nested lists and collections included, or the next
            // readPropertyName would start inside it.
            r.skipValue();
            ++skipped;
        }
    }
    // endOfList leaves the 00 in place, so it must be consumed before the child list can be
    // tested.
    r.readListEnd();
    EXPECT_EQ(s, QString::fromUtf8("h\xC3\xA9llo"));
    // 22 properties less the one that was read.
    EXPECT_EQ(skipped, 21);
    ASSERT_FALSE(r.endOfList());
    const ComponentHeader child = r.readComponentHeader();
    EXPECT_EQ(child.name, "ID0");
    EXPECT_EQ(r.readPropertyName(), "NE");
    EXPECT_TRUE(r.readBoolean());
    // Same three ends as in the writer: child properties, child's children, root's children.
    r.readListEnd();
    r.readListEnd();
    r.readListEnd();
    EXPECT_TRUE(r.atEnd());

    // Whole components can be skipped too.
    ComponentReader whole(goldenEveryType());
    whole.readSignature();
    whole.skipComponent();
    EXPECT_TRUE(whole.atEnd());
}

TEST(ComponentStream, EveryTruncationRaisesAnError)
{
    const QByteArray full = goldenEveryType();
    // Even a cut that loses just the final 00 must fail, since the root's child list is then never
    // closed.
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        const QByteArray part = full.left(cut);
        EXPECT_THROW(ComponentReader(part).readRoot(), ComponentStreamError) << "cut at " << cut;
        // Skipping walks the stream without building nodes, so its bounds handling is tested
        // separately from readRoot.
        ComponentReader skipper(part);
        EXPECT_THROW({
            skipper.readSignature();
            skipper.skipComponent();
        }, ComponentStreamError) << "cut at " << cut;
    }
}

TEST(ComponentStream, DamagedStreamsRaiseErrors)
{
    // The length cases claim far more than is there: ff ff ff ff is -1 as a signed number, and
    // 0x7fffffff bytes are announced with one present. The wide string announces 0x3fffffff units,
    // which doubles to nearly 2 GiB. The last case starts an item with 05, neither a list start
    // nor an integer order.
    const struct { const char *what; QByteArray bytes; } cases[] = {
        {"bad signature", Golden().raw("TPF1").ss("T").ss("").hex("0000").b},
        {"unknown type byte", Golden().raw("TPF0").ss("T").ss("").ss("P").hex("7f").hex("0000").b},
        {"negative length", Golden().raw("TPF0").ss("T").ss("").ss("P").hex("0affffffff").hex("0000").b},
        {"length past the end", Golden().raw("TPF0").ss("T").ss("").ss("P").hex("0cffffff7f41").hex("0000").b},
        {"wide string past the end", Golden().raw("TPF0").ss("T").ss("").ss("P").hex("12ffffff3f4100").hex("0000").b},
        {"collection item without its list", Golden().raw("TPF0").ss("T").ss("").ss("P").hex("0e" "05").b},
    };
    for (const auto &c : cases) {
        EXPECT_THROW(ComponentReader(c.bytes).readRoot(), ComponentStreamError) << c.what;
        ComponentReader skipper(c.bytes);
        EXPECT_THROW({
            skipper.readSignature();
            skipper.skipComponent();
        }, ComponentStreamError) << c.what;
    }
}

TEST(ComponentStream, DeepNestingIsRefusedInsteadOfExhaustingTheStack)
{
    Golden g;
    g.raw("TPF0").ss("T").ss("").ss("P");
    // Every opened list is closed again by the zeros below, so the stream is well formed and only
    // its depth can be the reason for refusal.
    g.raw(QByteArray(100000, '\x01')); // lists inside lists
    g.raw(QByteArray(100000, '\x00'));
    g.hex("0000");
    EXPECT_THROW(ComponentReader(g.b).readRoot(), ComponentStreamError);
    ComponentReader skipper(g.b);
    // Kept outside the EXPECT_THROW so that the error can only come from skipComponent.
    skipper.readSignature();
    EXPECT_THROW(skipper.skipComponent(), ComponentStreamError);
}

TEST(ComponentStream, WritesToAndReadsFromDevices)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ComponentNode root;
    root.header = {"tstreaming_tree", "", 0, 0};
    root.properties.push_back({"Items.Data", ComponentValue::fromBinary(QByteArray(40, '\x07'))});
    ComponentNode child;
    child.header = {"TND", "ID0", 0, 0};
    child.properties.push_back({"FS", ComponentValue::fromSet({})});
    // 400 characters force the long string form, so the device path handles a four-byte length as
    // well.
    child.properties.push_back({"TG", ComponentValue::fromString(QString(400, u'p'))});
    root.children.push_back(child);
    ComponentWriter(&buffer).writeRoot(root);
    buffer.close();

    // Reopening puts the position back at 0, so the reader starts at the signature.
    buffer.open(QIODevice::ReadOnly);
    ComponentReader r(&buffer);
    EXPECT_EQ(r.readRoot(), root);

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    ComponentWriter failing(&readOnly);
    // A device that refuses the write must raise an error from the call itself; otherwise a stream
    // could be lost unnoticed.
    EXPECT_THROW(failing.writeSignature(), ComponentStreamError);
}
