#include "shell/tree/tree_component_file.h"

#include "platform/atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

#include "platform/text_codec.h"

namespace zorvo {

namespace {

const char kNodeListProperty[] = "Items.Data";

bool sameClassName(QByteArrayView name, QByteArrayView stored)
{
    return qstrnicmp(name.data(), name.size(), stored.data(), stored.size()) == 0;
}

// The node index a component name stands for: "ID" followed by the index in
// decimal exactly as the writer spells it (no sign, no leading zero); -1 for
// any other name or an index with no node.
int componentIndex(QByteArrayView name, qsizetype nodeCount)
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

} // namespace

QString asideFileName(const QString &fileName, const QString &label)
{
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    const QString name = fileName + "." + label + "-" + stamp;
    QString aside = name;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = name + "-" + QString::number(n);
    return aside;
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

TreeComponentFile::TreeComponentFile(const QString &className, TreeNodeComponent *nodeComponent)
    : m_className(className), m_nodeComponent(nodeComponent)
{
}

void TreeComponentFile::writeProperties(ComponentWriter &w) const
{
    for (const ComponentProperty &p : m_properties) {
        w.writePropertyName(p.name);
        w.writeValue(p.value);
    }
}

void TreeComponentFile::readProperty(ComponentReader &r, const QString &name)
{
    m_properties.push_back({name, r.readValue()});
}

QByteArray TreeComponentFile::write(const TreeData &tree) const
{
    QByteArray out;
    // Room for long targets too: growing past the reservation copies the
    // whole image into new memory, while reserved room that stays unused is
    // never touched and costs nothing.
    out.reserve(qsizetype(tree.count()) * 320 + 1024);
    ComponentWriter w(&out);
    w.writeSignature();
    w.writeComponentHeader(m_className, m_componentName);
    writeProperties(w);
    if (tree.topLevelCount() > 0) {
        w.writePropertyName(QLatin1String(kNodeListProperty));
        w.writeBinary(writeTreeNodeList(tree));
    }
    w.writeListEnd();  // end of the root's properties

    if (m_nodeComponent) {
        const QByteArrayView componentClass = m_nodeComponent->className();
        int index = 0;
        tree.forEach([&](TreeNode *n) {
            const int i = index++;
            if (!m_nodeComponent->hasComponent(*n))
                return;
            // The header as writeComponentHeader spells it (no flags),
            // without encoding the same class name for every node.
            char id[16];
            const int idSize = std::snprintf(id, sizeof id, "ID%d", i);
            w.writeRawShortString(componentClass);
            w.writeRawShortString(QByteArrayView(id, idSize));
            m_nodeComponent->writeProperties(w, *n);
            w.writeListEnd();  // end of the properties
            w.writeListEnd();  // end of its (empty) child list
        });
    }
    w.writeListEnd();  // end of the child list
    return out;
}

void TreeComponentFile::read(const QByteArray &bytes, TreeData &tree)
{
    tree.clear();
    try {
        readStream(bytes, tree);
    } catch (const ComponentStreamError &e) {
        tree.clear();
        throw TreeFileError(e.what());
    } catch (const TreeFileError &) {
        tree.clear();
        throw;
    }
}

void TreeComponentFile::readStream(const QByteArray &bytes, TreeData &tree)
{
    ComponentReader r(bytes);
    r.readSignature();
    const ComponentHeader root = r.readComponentHeader();
    m_className = root.className;
    m_componentName = root.name;
    beginReadingProperties();
    QByteArray items;  // the node list where it lies in `bytes`
    bool haveItems = false;
    while (!r.endOfList()) {
        const QString name = r.readPropertyName();
        if (name.compare(QLatin1String(kNodeListProperty), Qt::CaseInsensitive) == 0) {
            const QByteArrayView view = r.readBinaryView();
            items = QByteArray::fromRawData(view.data(), view.size());
            haveItems = true;
        } else {
            readProperty(r, name);
        }
    }
    r.readListEnd();

    // A big tree's node list is read on a second thread while its records
    // are read here, when the records live in the nodes themselves: they are
    // kept by node index and given to their nodes once both are read.
    if (haveItems && items.size() >= kNodeListBytesReadAlongside && m_nodeComponent
        && m_nodeComponent->keepsDataInTheNode() && readBesideNodeList(r, items, tree))
        return;

    if (haveItems)
        readTreeNodeList(items, tree);
    // Components by name. A name that fits no node, or one already taken, is
    // dropped here so that it cannot disturb the next save.
    const QVector<TreeNode *> nodes = tree.nodes();
    std::vector<bool> taken(size_t(nodes.size()), false);
    readNodeComponents(r, nodes.size(), [&](int index) -> TreeNode * {
        if (index < 0 || taken[size_t(index)])
            return nullptr;
        taken[size_t(index)] = true;
        return nodes[index];
    }, [](TreeNode *) {});
}

bool TreeComponentFile::readBesideNodeList(ComponentReader &r, const QByteArray &items, TreeData &tree)
{
    std::exception_ptr nodeListError;
    std::thread nodeList;
    try {
        nodeList = std::thread([&items, &tree, &nodeListError] {
            try {
                readTreeNodeList(items, tree);
            } catch (...) {
                nodeListError = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        // No thread to be had: one after the other.
    }
    if (!nodeList.joinable())
        return false;
    std::vector<std::pair<int, std::unique_ptr<TreeItemRecord>>> records;
    std::exception_ptr recordError;
    try {
        TreeNode scratch;
        readNodeComponents(r, std::numeric_limits<int>::max(), [&](int index) -> TreeNode * {
            if (index < 0)
                return nullptr;
            records.emplace_back(index, nullptr);
            return &scratch;
        }, [&](TreeNode *node) {
            if (node)
                records.back().second = scratch.takeData();
        });
    } catch (...) {
        recordError = std::current_exception();
    }
    nodeList.join();
    // The node list's fault first, as when it is read first.
    if (nodeListError)
        std::rethrow_exception(nodeListError);
    if (recordError)
        std::rethrow_exception(recordError);
    const QVector<TreeNode *> nodes = tree.nodes();
    std::vector<bool> taken(size_t(nodes.size()), false);
    for (auto &[index, record] : records) {
        if (index < nodes.size() && !taken[size_t(index)]) {
            taken[size_t(index)] = true;
            nodes[index]->setData(std::move(record));
        }
    }
    return true;
}

void TreeComponentFile::readNodeComponents(ComponentReader &r, qsizetype nodeCount,
                                           const std::function<TreeNode *(int)> &nodeFor,
                                           const std::function<void(TreeNode *)> &finished)
{
    while (true) {
        if (r.atEnd())
            throw TreeFileError("the file ends before its last record");
        if (r.endOfList()) {
            r.readListEnd();
            break;
        }
        const ComponentReader::RawHeader h = r.readRawComponentHeader();
        if (!m_nodeComponent || !sameClassName(h.className, m_nodeComponent->className()))
            throw TreeFileError(("unknown class " + decodeWindows1252(h.className.toByteArray())).toStdString());
        m_nodeComponent->beginComponent();
        while (!r.endOfList())
            m_nodeComponent->readProperty(r, r.readRawPropertyName());
        r.readListEnd();
        TreeNode *node = nodeFor(componentIndex(h.name, nodeCount));
        m_nodeComponent->finishComponent(node);
        finished(node);
        // Files written by the class library end a child with a second 0
        // (its empty child list); older ones leave it out.
        if (!r.atEnd() && r.endOfList()) {
            r.readListEnd();
            if (r.atEnd())
                break;  // that 0 ended the whole child list
        }
    }
    if (!r.atEnd())
        throw TreeFileError("unexpected data after the last record");
}

TreeLoadResult TreeComponentFile::load(const QString &fileName, TreeData &tree)
{
    TreeLoadResult result;
    tree.clear();
    if (!QFileInfo::exists(fileName)) {
        result.status = TreeLoadResult::Missing;
        return result;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        result.status = TreeLoadResult::Damaged;
        result.error = f.errorString();
        return result;  // unreadable, but nothing to put aside
    }
    const QByteArray bytes = f.readAll();
    f.close();
    try {
        read(bytes, tree);
        result.status = TreeLoadResult::Loaded;
        result.contents = bytes;
        return result;
    } catch (const TreeFileError &e) {
        result.status = TreeLoadResult::Damaged;
        result.error = QString::fromUtf8(e.what());
    }
    // Keep the damaged file under a name of its own so that the next save
    // cannot replace it.
    const QString aside = asideFileName(fileName, QStringLiteral("damaged"));
    if (QFile::rename(fileName, aside))
        result.movedTo = aside;
    return result;
}

bool TreeComponentFile::save(const QString &fileName, const TreeData &tree, QString *errorString,
                             QByteArray *contents) const
{
    QByteArray bytes;
    try {
        bytes = write(tree);
    } catch (const ComponentStreamError &e) {
        // Something the stream cannot hold: the file keeps what it had, and
        // the caller says which file was not written and why.
        if (errorString)
            *errorString = QString::fromUtf8(e.what());
        return false;
    }
    // Comparing the bytes costs a fraction of hashing them.
    if (contents && !contents->isEmpty() && *contents == bytes) {
        // Nothing changed since the file was read or written: a tree that
        // is only looked at never costs a write (nor a new modification
        // time). A file removed meanwhile is written again.
        const QFileInfo existing(fileName);
        if (existing.exists() && existing.size() == bytes.size())
            return true;
    }
    if (!writeFileAtomically(fileName, bytes, errorString))
        return false;
    if (contents)
        *contents = bytes;
    return true;
}

} // namespace zorvo
