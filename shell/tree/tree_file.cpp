/*
 * Turns a node tree and its control state into a component stream and back, in memory or on disk,
 * and fingerprints a tree so that a change can be noticed without building the stream. Each full
 * read or write pairs a ControlStateTreeFile, which handles the root's properties, with a
 * TreeItemRecordComponent, which handles the record of each node. Reading matches names without
 * regard to case, skips unknown ones and stores root properties straight into the caller's state.
 * Writing emits a fixed order of properties and works on a copy of the state. Fingerprints cover
 * the nodes and records, not the control state.
 */
#include "shell/tree/tree_file.h"

#include <algorithm>
#include <cstring>

#include "platform/component_stream.h"
#include "platform/text_codec.h"
#include "shell/data/app_paths.h"

namespace zorvo {

namespace {

// The position in this table is the bit number: fsBold is 1, fsItalic 2, fsUnderline 4,
// fsStrikeOut 8. Reading and writing both use it, so reordering it would change the meaning of
// stored styles.
const char *const kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

QStringList styleToSet(quint8 style)
{
    // Bits above the fourth are dropped. A style of 5 (1 + 4) gives fsBold and fsUnderline.
    QStringList out;
    for (int bit = 0; bit < 4; ++bit)
        if (style & (1 << bit))
            out << kFontStyleNames[bit];
    return out;
}

quint8 setToStyle(const QStringList &set)
{
    // Unknown names add nothing, and a repeated name sets the same bit again.
    quint8 style = 0;
    for (const QString &m : set)
        for (int bit = 0; bit < 4; ++bit)
            if (m.compare(kFontStyleNames[bit], Qt::CaseInsensitive) == 0)
                style |= quint8(1 << bit);
    return style;
}

// Strings are 8-bit (Windows-1252) as the old program wrote them, unless the
// text needs more or its 8-bit bytes would read back as UTF-8; then UTF-8.
void writeTreeString(ComponentWriter &w, const QString &text)
{
    // Most texts are plain ASCII, written without a trial decoding.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        // Below 0x80 Latin-1, Windows-1252 and UTF-8 agree, so nothing is lost here. An empty text
        // takes this path too.
        w.write8BitString(text.toLatin1());
        return;
    }
    // The round trip finds characters that Windows-1252 lacks. The UTF-8 test finds ambiguous
    // bytes: "é" becomes E9, which is not valid UTF-8, and stays 8-bit, while "Ã©" becomes C3 A9,
    // which readTreeString would take for "é", and so is written as UTF-8.
    const QByteArray b = encodeWindows1252(text);
    if (decodeWindows1252(b) == text && !isValidUtf8(b))
        w.write8BitString(b);
    else
        w.writeUtf8String(text);
}

// 8-bit strings that are valid UTF-8 are taken as UTF-8.
QString readTreeString(ComponentReader &r)
{
    const ValueType t = r.nextValue();
    if (t == ValueType::WString)
        return r.readString();
    ValueType type;
    // The view points into the reader's data, so it has to be decoded before anything else is read
    // from r.
    const QByteArrayView bytes = r.readRawString(&type);
    if (type == ValueType::Utf8String)
        return QString::fromUtf8(bytes);
    // Decoded straight from the stream's buffer, without a copy.
    return decodeText(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

// Names are matched without regard to case. A record's dozen property names
// are tried in turn for every property of every record, so the comparison of
// these short ASCII names is done here rather than by a library call each.
inline char asciiUpper(char c)
{
    // Bytes from 0x80 up pass through unchanged whether char is signed or not, so only ASCII
    // letters are folded.
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool samePropertyName(QByteArrayView name, const char *property)
{
    // The view carries a length and the property ends in a null, so the loop tests for that null
    // before comparing and never runs past a shorter property.
    qsizetype i = 0;
    for (; i < name.size(); ++i) {
        if (property[i] == '\0' || asciiUpper(name[i]) != asciiUpper(property[i]))
            return false;
    }
    // Rejects a name that is only the beginning of the property: "fsBol" matches five characters
    // of "fsBold", then finds the "d".
    return property[i] == '\0';
}

quint8 readFontStyle(ComponentReader &r)
{
    // Gives the same bits as setToStyle, but takes the members as raw bytes and builds no string
    // list.
    quint8 style = 0;
    r.readRawSet([&style](QByteArrayView member) {
        for (int bit = 0; bit < 4; ++bit)
            if (samePropertyName(member, kFontStyleNames[bit]))
                style |= quint8(1 << bit);
    });
    return style;
}

// One of the root's properties; the control's fixed set-up (and the node
// list) is skipped.
void readControlProperty(ComponentReader &r, const QString &name, TreeControlState &s)
{
    // The name is lowered once, so the literals below must be in lower case or they would never
    // match.
    const QString n = name.toLower();
    // Whichever branch runs has to consume exactly one value, skipValue included; otherwise the
    // next property name would be read from the middle of a value. A property absent from the
    // stream leaves its field as it was.
    if (n == "left") s.left = qint32(r.readInteger());
    else if (n == "top") s.top = qint32(r.readInteger());
    else if (n == "width") s.width = qint32(r.readInteger());
    else if (n == "height") s.height = qint32(r.readInteger());
    else if (n == "color") s.color = r.readColor();
    else if (n == "font.charset") s.fontCharset = qint32(r.readInteger());
    else if (n == "font.color") s.fontColor = r.readColor();
    else if (n == "font.height") s.fontHeight = qint32(r.readInteger());
    else if (n == "font.name") s.fontName = readTreeString(r);
    else if (n == "font.style") s.fontStyle = setToStyle(r.readSet());
    else if (n == "indent") s.indent = qint32(r.readInteger());
    else if (n == "taborder") s.tabOrder = qint32(r.readInteger());
    else if (n == "popupmenu") s.popupMenu = r.readIdent();
    else r.skipValue();
}

// The document tree's root properties come from and go to a
// TreeControlState, in the control's fixed order.
class ControlStateTreeFile : public TreeComponentFile
{
public:
    // The base takes the class name at construction, while the state is held by reference and must
    // outlive this object.
    ControlStateTreeFile(TreeControlState &state, TreeNodeComponent *records)
        : TreeComponentFile(state.className, records), m_state(state)
    {
    }

protected:
    // Nothing is reset, so properties that the file lacks keep the values the caller put into the
    // state.
    void beginReadingProperties() override {}
    void writeProperties(ComponentWriter &w) const override;
    void readProperty(ComponentReader &r, const QString &name) override;

private:
    TreeControlState &m_state;
};

// Properties written with a literal value have no field in TreeControlState. readControlProperty
// skips them, so a different value found in a file is not kept and the next save writes these
// again.
void ControlStateTreeFile::writeProperties(ComponentWriter &w) const
{
    const TreeControlState &s = m_state;
    auto intProp = [&](const char *name, qint64 v) {
        w.writePropertyName(QLatin1String(name));
        w.writeInteger(v);
    };
    auto identProp = [&](const char *name, const QString &v) {
        w.writePropertyName(QLatin1String(name));
        w.writeIdent(v);
    };
    auto boolProp = [&](const char *name, bool v) {
        w.writePropertyName(QLatin1String(name));
        w.writeBoolean(v);
    };
    intProp("Left", s.left);
    intProp("Top", s.top);
    intProp("Width", s.width);
    intProp("Height", s.height);
    identProp("Align", "alClient");
    identProp("BevelInner", "bvNone");
    identProp("BevelOuter", "bvNone");
    identProp("BorderStyle", "bsNone");
    intProp("BorderWidth", 1);
    w.writePropertyName(QStringLiteral("Color"));
    w.writeColor(s.color);
    boolProp("Ctl3D", false);
    identProp("DragCursor", "crMultiDrag");
    identProp("DragMode", "dmAutomatic");
    intProp("Font.Charset", s.fontCharset);
    w.writePropertyName(QStringLiteral("Font.Color"));
    w.writeColor(s.fontColor);
    intProp("Font.Height", s.fontHeight);
    w.writePropertyName(QStringLiteral("Font.Name"));
    // Written even when empty, unlike the texts of a node's record.
    writeTreeString(w, s.fontName);
    w.writePropertyName(QStringLiteral("Font.Style"));
    w.writeSet(styleToSet(s.fontStyle));
    boolProp("HideSelection", false);
    identProp("Images", "Data_Module.ImageList3");
    intProp("Indent", s.indent);
    boolProp("MultiSelect", true);
    boolProp("ParentCtl3D", false);
    boolProp("ParentFont", false);
    boolProp("ParentShowHint", false);
    identProp("PopupMenu", s.popupMenu);
    boolProp("ReadOnly", true);
    boolProp("RightClickSelect", true);
    boolProp("ShowHint", false);
    boolProp("ShowRoot", false);
    intProp("TabOrder", s.tabOrder);
    boolProp("TabStop", false);
    boolProp("ToolTips", false);
}

void ControlStateTreeFile::readProperty(ComponentReader &r, const QString &name)
{
    readControlProperty(r, name, m_state);
}

} // namespace

TreeControlState TreeControlState::documentTree()
{
    TreeControlState s;
    s.className = QString::fromLatin1(StoredTreeNames::documentTreeClass);
    // Gives "Form_test_list.PopupMenu1". Fields not set here keep the defaults of the struct.
    s.popupMenu = QString::fromLatin1(StoredTreeNames::documentTreeOwner) + QStringLiteral(".PopupMenu1");
    s.color = clInfoBk;
    return s;
}

TreeControlState TreeControlState::historyTree()
{
    TreeControlState s;
    s.className = QString::fromLatin1(StoredTreeNames::historyTreeClass);
    s.popupMenu = QString::fromLatin1(StoredTreeNames::historyTreeOwner) + QStringLiteral(".PopupMenu1");
    s.color = clMoneyGreen;
    return s;
}

QByteArrayView TreeItemRecordComponent::className() const
{
    // sizeof counts the closing null, so "TND" gives 4 - 1 = 3. The view refers to a constant that
    // lives as long as the program.
    return QByteArrayView(StoredTreeNames::itemClass, qsizetype(sizeof StoredTreeNames::itemClass - 1));
}

void TreeItemRecordComponent::writeProperties(ComponentWriter &w, const TreeNode &node) const
{
    static const TreeItemRecord empty;
    const TreeItemRecord &d = node.hasData() ? *node.data() : empty;
    const auto name = [&w](const char *property) { w.writePropertyName(QLatin1String(property)); };
    const auto integer = [&](const char *property, qint32 value) {
        name(property);
        w.writeInteger(value);
    };
    const auto boolean = [&](const char *property, bool value) {
        name(property);
        w.writeBoolean(value);
    };
    // Texts are left out when empty.
    const auto text = [&](const char *property, const QString &value) {
        // Leaving out the property loses nothing: beginComponent starts each record afresh, so an
        // absent text reads back as empty.
        if (value.isEmpty())
            return;
        name(property);
        writeTreeString(w, value);
    };
    boolean("NE", d.NE);
    name("FS");
    w.writeSet(styleToSet(d.FS));
    name("FC");
    w.writeColor(d.FC);
    text("TG", d.TG);
    integer("FK1", d.FK1);
    boolean("RO1", d.RO1);
    integer("FK2", d.FK2);
    boolean("RO2", d.RO2);
    text("EP", d.EP);
    text("DD", d.DD);
    integer("WS", d.WS);
    integer("EI1", d.EI1);
    integer("EI2", d.EI2);
}

// A record holds a dozen properties and a tree tens of thousands of records:
// names are matched on the stream's bytes, with no decoded copy. The record's
// names have two or three characters; one number made of the length and the
// upper-cased characters picks the property at once.
namespace {

// "NE" gives 0x02004E45 and "FK1" gives 0x03464B31. Only three characters fit below the length
// byte, and the names passed here must be in upper case because the other overload folds its input
// to that. It is constexpr so that the results can serve as case labels.
constexpr quint32 recordNameKey(const char *name)
{
    quint32 key = 0;
    quint32 length = 0;
    for (; name[length]; ++length)
        key = (key << 8) | quint8(name[length]);
    return (length << 24) | key;
}

quint32 recordNameKey(QByteArrayView name)
{
    // Zero equals no label, since the labels have 2 or 3 in their top byte, so such names reach
    // the default branch. Longer names would otherwise push characters into the length byte.
    if (name.size() < 2 || name.size() > 3)
        return 0;
    quint32 key = 0;
    // The quint8 cast stops a byte of 0x80 or more from being sign-extended over the rest of the
    // key.
    for (const char c : name)
        key = (key << 8) | quint8(asciiUpper(c));
    return (quint32(name.size()) << 24) | key;
}

} // namespace

void TreeItemRecordComponent::readProperty(ComponentReader &r, QByteArrayView n)
{
    TreeItemRecord &d = m_record;
    // Properties may come in any order, and a repeated one overwrites the earlier value. Two
    // labels with the same key would not compile.
    switch (recordNameKey(n)) {
    case recordNameKey("NE"): d.NE = r.readBoolean(); break;
    case recordNameKey("FS"): d.FS = readFontStyle(r); break;
    case recordNameKey("FC"): d.FC = r.readColor(); break;
    case recordNameKey("TG"): d.TG = readTreeString(r); break;
    case recordNameKey("FK1"): d.FK1 = qint32(r.readInteger()); break;
    case recordNameKey("RO1"): d.RO1 = r.readBoolean(); break;
    case recordNameKey("FK2"): d.FK2 = qint32(r.readInteger()); break;
    case recordNameKey("RO2"): d.RO2 = r.readBoolean(); break;
    case recordNameKey("EP"): d.EP = readTreeString(r); break;
    case recordNameKey("DD"): d.DD = readTreeString(r); break;
    case recordNameKey("WS"): d.WS = qint32(r.readInteger()); break;
    case recordNameKey("EI1"): d.EI1 = qint32(r.readInteger()); break;
    case recordNameKey("EI2"): d.EI2 = qint32(r.readInteger()); break;
    default: r.skipValue(); break;  // Name, Tag or a property of a later version
    }
}

void TreeItemRecordComponent::finishComponent(TreeNode *node)
{
    // The node takes ownership, and a record it already had is replaced. With a null node the
    // record that was read is dropped.
    if (node)
        node->setData(std::make_unique<TreeItemRecord>(std::move(m_record)));
    // A moved-from record has no dependable content, so it is replaced by an empty one.
    m_record = TreeItemRecord();
}

QByteArray writeTreeStream(const TreeData &tree, const TreeControlState &state)
{
    TreeItemRecordComponent records;
    // ControlStateTreeFile wants a state it may change, so the caller's constant one is copied.
    TreeControlState s = state;
    return ControlStateTreeFile(s, &records).write(tree);
}

void readTreeStream(const QByteArray &bytes, TreeData &tree, TreeControlState &state)
{
    TreeItemRecordComponent records;
    ControlStateTreeFile file(state, &records);
    try {
        file.read(bytes, tree);
    } catch (const TreeFileError &) {
        // The class name is passed on even when reading fails. Properties read before the failure
        // also stay in the state, so only the tree is reset, not the state.
        state.className = file.className();
        throw;
    }
    state.className = file.className();
}

void readTreeControlState(const QByteArray &bytes, TreeControlState &state)
{
    try {
        ComponentReader r(bytes);
        r.readSignature();
        const ComponentHeader root = r.readComponentHeader();
        // Stops at the end of the root's own property list, without going on to the nodes'
        // components.
        while (!r.endOfList())
            readControlProperty(r, r.readPropertyName(), state);
        // Set last, so a failure above leaves the old class name, though fields already read have
        // changed.
        state.className = root.className;
    } catch (const ComponentStreamError &e) {
        // Callers then have one exception type to catch, as with readTreeStream.
        throw TreeFileError(e.what());
    }
}

QString treeFileName(const QString &iniFileName, bool history)
{
    return replaceSuffix(iniFileName, history ? QStringLiteral("_history_tree.bin") : QStringLiteral("_tree.bin"));
}

TreeLoadResult loadTreeFile(const QString &fileName, TreeData &tree, TreeControlState &state)
{
    TreeItemRecordComponent records;
    ControlStateTreeFile file(state, &records);
    const TreeLoadResult result = file.load(fileName, tree);
    // With any other status the state keeps the class name it came with.
    if (result.status == TreeLoadResult::Loaded)
        state.className = file.className();
    return result;
}

bool saveTreeFile(const QString &fileName, const TreeData &tree, const TreeControlState &state,
                  QString *errorString)
{
    TreeItemRecordComponent records;
    TreeControlState s = state;
    return ControlStateTreeFile(s, &records).save(fileName, tree, errorString);
}

namespace {

// A node without a record is written with an empty one.
const TreeItemRecord &storedRecord(const TreeNode &node)
{
    static const TreeItemRecord empty;
    return node.hasData() ? *node.data() : empty;
}

// Pre-order walk without std::function or a node list: the save of an
// unchanged tree costs little more than this walk.
template <typename Visit>
bool walkStored(const TreeData &tree, Visit &&visit)
{
    // Holds one entry for each open level, so its size follows the depth of the tree, not its
    // width. A tree A(B(C), D), E is visited as A, B, C, D, E.
    std::vector<std::pair<const TreeNode *, int>> stack;  // parent, next child
    const auto &top = tree.topLevelNodes();
    for (size_t i = 0; i < top.size(); ++i) {
        const TreeNode *n = top[i].get();
        if (!visit(*n))
            return false;
        if (n->childCount() > 0)
            stack.push_back({n, 0});
        while (!stack.empty()) {
            // These are references into the vector. The push below may move its storage, so next
            // is advanced before it and neither reference is used after it.
            auto &[parent, next] = stack.back();
            if (next == parent->childCount()) {
                stack.pop_back();
                continue;
            }
            const TreeNode *c = parent->child(next++);
            if (!visit(*c))
                return false;
            if (c->childCount() > 0)
                stack.push_back({c, 0});
        }
    }
    return true;
}

} // namespace

namespace {

// Each value is folded into both lanes by a strong 64-bit mix, strings by
// their length and a seeded hash per lane.
class TwoLaneHash
{
public:
    // Each lane mixes the value into its running state, so the order of the calls counts. One lane
    // combines by xor and the other by adding a multiple, so they do not follow each other.
    void add(quint64 value)
    {
        m_first = mix(m_first ^ value);
        m_second = mix(m_second + value * 0x9E3779B97F4A7C15ULL);
    }
    void add(const QString &text)
    {
        add(quint64(text.size()));
        // qHash may give other results in another Qt version, so these values suit comparison
        // within a running program, not storage in a file.
        m_first = mix(m_first ^ quint64(qHash(text, size_t(0x5A17C0DEu))));
        m_second = mix(m_second + quint64(qHash(text, size_t(0x0D15EA5Eu))));
    }
    quint64 first() const { return m_first; }
    quint64 second() const { return m_second; }

private:
    // Each step can be undone (shifts with xor, multiplication by odd numbers), so two different
    // inputs never give the same output.
    static quint64 mix(quint64 x)
    {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBULL;
        x ^= x >> 31;
        return x;
    }
    quint64 m_first = 0x243F6A8885A308D3ULL;
    quint64 m_second = 0x13198A2E03707344ULL;
};

} // namespace

TreeFileSnapshot::TreeFileSnapshot(const TreeData &tree) : m_fingerprint(fingerprintOf(tree)), m_valid(true)
{
}

// Fields are added in a fixed order for every node. The expanded flag is left out, so opening or
// closing a branch does not count as a change.
TreeFileSnapshot::Fingerprint TreeFileSnapshot::fingerprintOf(const TreeData &tree)
{
    TwoLaneHash h;
    qsizetype nodes = 0;
    h.add(quint64(tree.topLevelCount()));
    // Child counts in pre-order fix the structure.
    walkStored(tree, [&](const TreeNode &n) {
        ++nodes;
        h.add(n.caption);
        h.add(quint64(quint32(n.imageIndex)) << 32 | quint32(n.selectedIndex));
        // The inner quint32 cast matters for negative values: a stateIndex of 0 with an
        // overlayIndex of -1 gives 0x00000000FFFFFFFF, whereas a sign-extended -1 would fill the
        // upper half and hide the stateIndex.
        h.add(quint64(quint32(n.stateIndex)) << 32 | quint32(n.overlayIndex));
        h.add(quint64(quint32(n.dataField)) << 32 | quint32(n.childCount()));
        const TreeItemRecord &r = storedRecord(n);
        // Each small field has its own byte and the colour takes the upper half. NE true, FS 5,
        // RO1 false and RO2 true give 0x01000501 in the lower half.
        h.add(quint64(r.NE) | quint64(r.FS) << 8 | quint64(r.RO1) << 16 | quint64(r.RO2) << 24
              | quint64(quint32(r.FC)) << 32);
        h.add(quint64(quint32(r.FK1)) << 32 | quint32(r.FK2));
        h.add(quint64(quint32(r.WS)) << 32 | quint32(r.EI1));
        h.add(quint64(quint32(r.EI2)));
        h.add(r.TG);
        h.add(r.EP);
        h.add(r.DD);
        return true;
    });
    return {h.first(), h.second(), nodes};
}

bool TreeFileSnapshot::matches(const TreeData &tree) const
{
    // A default-constructed snapshot matches no tree, not even an empty one, and the walk is then
    // spared.
    return m_valid && fingerprintOf(tree) == m_fingerprint;
}

QString readTreeFileString(ComponentReader &reader)
{
    return readTreeString(reader);
}

quint8 fontStyleFromSet(const QStringList &members)
{
    return setToStyle(members);
}

} // namespace zorvo
