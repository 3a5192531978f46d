#pragma once
// The file-association table: which item kind (and alternative kind) and which
// tree icon a file extension gets. Global Settings fills and stores it;
// kindOfTarget and the tree code read it. The table is a plain growable list;
// lookups ignore case and the first row with an extension wins.
#include <QString>
#include <vector>

#include "shell/data/item_kinds.h"

namespace zorvo {

struct FileAssocRow {
    QString extension; // without the dot, as the user typed it
    int icon = 0;      // index into the shared tree image list
    ItemKind kind = ItemKind::None;
    ItemKind kind2 = ItemKind::None; // alternative kind (Shift+Enter)
};

class FileAssocTable
{
public:
    const std::vector<FileAssocRow> &rows() const { return m_rows; }
    std::vector<FileAssocRow> &rows() { return m_rows; }
    int count() const { return int(m_rows.size()); }

    void clear() { m_rows.clear(); }
    void append(const FileAssocRow &row) { m_rows.push_back(row); }

    // The first row whose extension equals `extension` ignoring case (a
    // leading dot on either side is ignored); nullptr when there is none.
    const FileAssocRow *find(const QString &extension) const;
    // Index of that row, or -1.
    int indexOf(const QString &extension) const;

private:
    std::vector<FileAssocRow> m_rows;
};

// The one table of the running program.
FileAssocTable &fileAssocTable();

} // namespace zorvo
