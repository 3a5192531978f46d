#include "shell/tree/tree_node_list.h"

#include <QtEndian>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace zorvo {

namespace {

// Every node takes at least its size field and its 25 fixed bytes.
constexpr qint32 kFixedNodeBytes = 25;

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

void appendLE32(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

void writeNode(const TreeNode &node, QByteArray &out)
{
    const QByteArray caption = captionBytes(node.caption);
    appendLE32(out, qint32(kFixedNodeBytes + caption.size()));
    appendLE32(out, node.imageIndex);
    appendLE32(out, node.selectedIndex);
    appendLE32(out, node.stateIndex);
    appendLE32(out, node.overlayIndex);
    appendLE32(out, node.dataField);
    appendLE32(out, node.childCount());
    out.append(char(caption.size()));
    out.append(caption);
}

} // namespace

QByteArray writeTreeNodeList(const TreeData &tree)
{
    QByteArray out;
    out.reserve(qsizetype(tree.count()) * 96 + 4);  // fixed part and a long caption; see TreeComponentFile::write
    appendLE32(out, tree.topLevelCount());
    // Pre-order, each node followed by its subtree, without recursion.
    tree.forEach([&out](TreeNode *n) { writeNode(*n, out); });
    return out;
}

// Without recursion: a damaged child count must not run the stack out. Every
// node read consumes at least 29 bytes, so the input bounds the work.
void readTreeNodeList(const QByteArray &data, TreeData &tree)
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
        if (size < kFixedNodeBytes || pos + 4 + size > data.size())
            fail("bad node size");
        const qsizetype start = pos + 4;
        const qint32 children = le32(start + 20);
        const int captionLen = uchar(data[start + 24]);
        if (captionLen + kFixedNodeBytes > size)
            fail("caption too long");
        // The caption is decoded straight from the node list, without a copy.
        const QByteArray caption = QByteArray::fromRawData(data.constData() + start + 25, captionLen);
        TreeNode *node = tree.addChild(stack.back().parent, decodeText(caption));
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

} // namespace zorvo
