#include "shell/tree/tree_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/component_stream.h"
#include "platform/text_codec.h"
#include "shell/data/app_paths.h"

namespace {

const char *const kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

QStringList styleToSet(quint8 style)
{
    QStringList out;
    for (int bit = 0; bit < 4; ++bit)
        if (style & (1 << bit))
            out << kFontStyleNames[bit];
    return out;
}

quint8 setToStyle(const QStringList &set)
{
    quint8 style = 0;
    for (const QString &m : set)
        for (int bit = 0; bit < 4; ++bit)
            if (m.compare(kFontStyleNames[bit], Qt::CaseInsensitive) == 0)
                style |= quint8(1 << bit);
    return style;
}

bool isAscii(const QByteArray &b)
{
    return std::all_of(b.begin(), b.end(), [](char c) { return uchar(c) < 0x80; });
}

// A caption's bytes: Windows-1252 when every character has a byte there,
// else UTF-8 (read back by the UTF-8 test), cut to 255 bytes on a character
// boundary.
QByteArray captionBytes(const QString &caption)
{
    QByteArray b = encodeWindows1252(caption);
    const bool fits1252 = decodeWindows1252(b) == caption;
    if (fits1252) {
        // 8-bit text that happens to be valid UTF-8 would read back as UTF-8;
        // only pure ASCII or text that is not valid UTF-8 is kept in 8 bits.
        if (!isValidUtf8(b) || isAscii(b))
            return b.left(255);
    }
    QByteArray u = caption.toUtf8();
    if (u.size() <= 255)
        return u;
    int cut = 255;
    while (cut > 0 && (uchar(u[cut]) & 0xC0) == 0x80)
        --cut;
    return u.left(cut);
}


// Strings are 8-bit (Windows-1252) as the old program wrote them, unless the
// text needs more or its 8-bit bytes would read back as UTF-8; then UTF-8.
void writeTreeString(ComponentWriter &w, const QString &text)
{
    // Most texts are plain ASCII, written without a trial decoding.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        w.write8BitString(text.toLatin1());
        return;
    }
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
    const QByteArrayView bytes = r.readRawString(&type);
    if (type == ValueType::Utf8String)
        return QString::fromUtf8(bytes);
    // Decoded straight from the stream's buffer, without a copy.
    return decodeText(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

bool sameName(QByteArrayView name, const char *property)
{
    return qstrnicmp(name.data(), name.size(), property, qsizetype(std::strlen(property))) == 0;
}

QString captionText(const QByteArray &bytes)
{
    return decodeText(bytes);
}

void appendLE32(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

void writeNodeList(const TreeNode &node, QByteArray &out)
{
    const QByteArray caption = captionBytes(node.caption);
    appendLE32(out, qint32(25 + caption.size()));
    appendLE32(out, node.imageIndex);
    appendLE32(out, node.selectedIndex);
    appendLE32(out, node.stateIndex);
    appendLE32(out, node.overlayIndex);
    appendLE32(out, node.dataField);
    appendLE32(out, node.childCount());
    out.append(char(caption.size()));
    out.append(caption);
    for (int i = 0; i < node.childCount(); ++i)
        writeNodeList(*node.child(i), out);
}

QByteArray itemsData(const TreeData &tree)
{
    QByteArray out;
    appendLE32(out, tree.topLevelCount());
    for (const auto &t : tree.topLevelNodes())
        writeNodeList(*t, out);
    return out;
}

// Reads Items.Data into the tree, without recursion (a damaged child count
// must not run the stack out).
void readItemsData(const QByteArray &data, TreeData &tree)
{
    qsizetype pos = 0;
    auto fail = [](const char *what) { throw TreeFileError(std::string("node list damaged: ") + what); };
    auto le32 = [&](qsizetype at) -> qint32 {
        if (at < 0 || at + 4 > data.size())
            fail("truncated");
        return qFromLittleEndian<qint32>(data.constData() + at);
    };
    const qint32 top = le32(0);
    pos = 4;
    if (top < 0)
        fail("negative count");
    struct Pending {
        TreeNode *parent;
        qint64 remaining;
    };
    std::vector<Pending> stack{{nullptr, top}};
    while (!stack.empty()) {
        if (stack.back().remaining == 0) {
            stack.pop_back();
            continue;
        }
        --stack.back().remaining;
        const qint32 size = le32(pos);
        if (size < 25 || pos + 4 + size > data.size())
            fail("bad node size");
        const qsizetype start = pos + 4;
        const qint32 children = le32(start + 20);
        const int captionLen = uchar(data[start + 24]);
        if (captionLen + 25 > size)
            fail("caption too long");
        // The caption is decoded straight from the node list, without a copy.
        const QByteArray caption = QByteArray::fromRawData(data.constData() + start + 25, captionLen);
        TreeNode *node = tree.addChild(stack.back().parent, captionText(caption));
        node->imageIndex = le32(start);
        node->selectedIndex = le32(start + 4);
        node->stateIndex = le32(start + 8);
        node->overlayIndex = le32(start + 12);
        node->dataField = le32(start + 16);
        if (children < 0)
            fail("negative child count");
        pos = start + size;
        if (children > 0)
            stack.push_back({node, children});
    }
    if (pos != data.size())
        fail("extra bytes after the last node");
}

// The node index a record name stands for: "ID" followed by the index in
// decimal exactly as the writer spells it (no sign, no leading zero); -1 for
// any other name or an index with no node.
int recordIndex(QByteArrayView name, qsizetype nodeCount)
{
    if (name.size() < 3 || name.size() > 12 || name[0] != 'I' || name[1] != 'D')
        return -1;
    if (name[2] == '0' && name.size() > 3)
        return -1;
    qint64 value = 0;
    for (qsizetype i = 2; i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value < nodeCount ? int(value) : -1;
}

void writeRecord(ComponentWriter &w, int index, const TreeItemRecord &d)
{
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
        if (value.isEmpty())
            return;
        name(property);
        writeTreeString(w, value);
    };
    // The header as writeComponentHeader spells it (no flags), without
    // encoding the same class name for every record.
    char id[16];
    const int idSize = std::snprintf(id, sizeof id, "ID%d", index);
    w.writeRawShortString(QByteArrayView(StoredTreeNames::itemClass));
    w.writeRawShortString(QByteArrayView(id, idSize));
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
    w.writeListEnd();  // end of the properties
    w.writeListEnd();  // end of its (empty) child list
}

quint8 readFontStyle(ComponentReader &r)
{
    quint8 style = 0;
    r.readRawSet([&style](QByteArrayView member) {
        for (int bit = 0; bit < 4; ++bit)
            if (sameName(member, kFontStyleNames[bit]))
                style |= quint8(1 << bit);
    });
    return style;
}

// A record holds a dozen properties and a tree tens of thousands of records:
// names are matched on the stream's bytes, with no decoded copy.
void readRecordProperty(ComponentReader &r, QByteArrayView n, TreeItemRecord &d)
{
    if (sameName(n, "NE")) d.NE = r.readBoolean();
    else if (sameName(n, "FS")) d.FS = readFontStyle(r);
    else if (sameName(n, "FC")) d.FC = r.readColor();
    else if (sameName(n, "TG")) d.TG = readTreeString(r);
    else if (sameName(n, "FK1")) d.FK1 = qint32(r.readInteger());
    else if (sameName(n, "RO1")) d.RO1 = r.readBoolean();
    else if (sameName(n, "FK2")) d.FK2 = qint32(r.readInteger());
    else if (sameName(n, "RO2")) d.RO2 = r.readBoolean();
    else if (sameName(n, "EP")) d.EP = readTreeString(r);
    else if (sameName(n, "DD")) d.DD = readTreeString(r);
    else if (sameName(n, "WS")) d.WS = qint32(r.readInteger());
    else if (sameName(n, "EI1")) d.EI1 = qint32(r.readInteger());
    else if (sameName(n, "EI2")) d.EI2 = qint32(r.readInteger());
    else r.skipValue();  // Name, Tag or a property of a later version
}

} // namespace

TreeControlState TreeControlState::documentTree()
{
    TreeControlState s;
    s.className = QString::fromLatin1(StoredTreeNames::documentTreeClass);
    s.ownerName = QString::fromLatin1(StoredTreeNames::documentTreeOwner);
    s.color = clInfoBk;
    return s;
}

TreeControlState TreeControlState::historyTree()
{
    TreeControlState s;
    s.className = QString::fromLatin1(StoredTreeNames::historyTreeClass);
    s.ownerName = QString::fromLatin1(StoredTreeNames::historyTreeOwner);
    s.color = clMoneyGreen;
    return s;
}

QByteArray writeTreeStream(const TreeData &tree, const TreeControlState &s)
{
    QByteArray out;
    out.reserve(qsizetype(tree.count()) * 160 + 1024); // a typical record with its node; saves regrowing
    ComponentWriter w(&out);
    w.writeSignature();
    w.writeComponentHeader(s.className, QString());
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
    identProp("PopupMenu", s.ownerName + ".PopupMenu1");
    boolProp("ReadOnly", true);
    boolProp("RightClickSelect", true);
    boolProp("ShowHint", false);
    boolProp("ShowRoot", false);
    intProp("TabOrder", s.tabOrder);
    boolProp("TabStop", false);
    boolProp("ToolTips", false);
    if (tree.topLevelCount() > 0) {
        w.writePropertyName(QStringLiteral("Items.Data"));
        w.writeBinary(itemsData(tree));
    }
    w.writeListEnd();  // end of the root's properties

    int index = 0;
    tree.forEach([&](TreeNode *n) {
        // A node without a record gets an empty one, as the record is
        // created on first need anyway.
        writeRecord(w, index++, n->hasData() ? *n->data() : TreeItemRecord());
    });
    w.writeListEnd();  // end of the child list
    return out;
}

void readTreeStream(const QByteArray &bytes, TreeData &tree, TreeControlState &s)
{
    tree.clear();
    try {
        ComponentReader r(bytes);
        r.readSignature();
        const ComponentHeader root = r.readComponentHeader();
        s.className = root.className;  // read, not checked
        QByteArray items;
        bool haveItems = false;
        while (!r.endOfList()) {
            const QString name = r.readPropertyName();
            const QString n = name.toLower();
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
            else if (n == "popupmenu") s.ownerName = r.readIdent().section('.', 0, 0);
            else if (n == "items.data") {
                items = r.readBinary();
                haveItems = true;
            } else
                r.skipValue();
        }
        r.readListEnd();
        if (haveItems)
            readItemsData(items, tree);

        // Records by name. A name that fits no node, or one already taken,
        // is dropped here so that it cannot disturb the next save.
        const QVector<TreeNode *> nodes = tree.nodes();
        std::vector<bool> taken(size_t(nodes.size()), false);
        while (true) {
            if (r.atEnd())
                throw TreeFileError("the file ends before its last record");
            if (r.endOfList()) {
                r.readListEnd();
                break;
            }
            const ComponentReader::RawHeader h = r.readRawComponentHeader();
            if (!sameName(h.className, StoredTreeNames::itemClass))
                throw TreeFileError(("unknown class " + decodeWindows1252(h.className)).toStdString());
            TreeItemRecord record;
            while (!r.endOfList())
                readRecordProperty(r, r.readRawPropertyName(), record);
            r.readListEnd();
            const int index = recordIndex(h.name, nodes.size());
            if (index >= 0 && !taken[size_t(index)]) {
                taken[size_t(index)] = true;
                nodes[index]->setData(std::make_unique<TreeItemRecord>(std::move(record)));
            }
            // Files written by the class library end a child with a second
            // 0 (its empty child list); older ones leave it out.
            if (!r.atEnd() && r.endOfList()) {
                r.readListEnd();
                if (r.atEnd())
                    break;  // that 0 ended the whole child list
            }
        }
        if (!r.atEnd())
            throw TreeFileError("unexpected data after the last record");
    } catch (const ComponentStreamError &e) {
        tree.clear();
        throw TreeFileError(e.what());
    } catch (const TreeFileError &) {
        tree.clear();
        throw;
    }
}

QString treeFileName(const QString &iniFileName, bool history)
{
    return ChangeFileExt(iniFileName, history ? QStringLiteral("_history_tree.bin") : QStringLiteral("_tree.bin"));
}

TreeLoadResult loadTreeFile(const QString &fileName, TreeData &tree, TreeControlState &state)
{
    TreeLoadResult result;
    tree.clear();
    if (!QFileInfo::exists(fileName)) {
        result.status = TreeLoadResult::Missing;
        return result;
    }
    QFile f(fileName);
    QByteArray bytes;
    if (!f.open(QIODevice::ReadOnly)) {
        result.status = TreeLoadResult::Damaged;
        result.error = f.errorString();
        return result;  // unreadable, but nothing to put aside
    }
    bytes = f.readAll();
    f.close();
    try {
        readTreeStream(bytes, tree, state);
        result.status = TreeLoadResult::Loaded;
        result.digest = treeFileDigest(bytes);
        return result;
    } catch (const TreeFileError &e) {
        result.status = TreeLoadResult::Damaged;
        result.error = QString::fromUtf8(e.what());
    }
    // Keep the damaged file under a name of its own so that the next save
    // cannot replace it.
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString aside = fileName + ".damaged-" + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = fileName + ".damaged-" + stamp + "-" + QString::number(n);
    if (QFile::rename(fileName, aside))
        result.movedTo = aside;
    return result;
}

QByteArray treeFileDigest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

bool saveTreeFile(const QString &fileName, const TreeData &tree, const TreeControlState &state,
                  QString *errorString, QByteArray *digest)
{
    const QByteArray bytes = writeTreeStream(tree, state);
    const QByteArray newDigest = digest ? treeFileDigest(bytes) : QByteArray();
    if (digest && !digest->isEmpty() && *digest == newDigest) {
        // Nothing changed since the file was read or written: a tree that
        // is only looked at never costs a write (nor a new modification
        // time). A file removed meanwhile is written again.
        const QFileInfo existing(fileName);
        if (existing.exists() && existing.size() == bytes.size())
            return true;
    }
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (errorString)
            *errorString = f.errorString();
        return false;
    }
    if (digest)
        *digest = newDigest;
    return true;
}

QString damagedTreeFileMessage(const QString &fileName, const TreeLoadResult &result)
{
    QString text = "The tree file could not be read:\n" + fileName + "\n(" + result.error + ")";
    if (!result.movedTo.isEmpty())
        text += "\nIt was kept as:\n" + result.movedTo + "\nA new tree is started.";
    else
        text += "\nThe file is left as it is and the tree will not be saved in this run.";
    return text;
}

void readTreeNodeList(const QByteArray &itemsData, TreeData &tree)
{
    readItemsData(itemsData, tree);
}

QString readTreeFileString(ComponentReader &reader)
{
    return readTreeString(reader);
}

quint8 fontStyleFromSet(const QStringList &members)
{
    return setToStyle(members);
}
