#include "shell/data/file_assoc_table.h"

namespace zorvo {

namespace {
QString bareExtension(const QString &ext)
{
    QString e = ext.trimmed();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    return e;
}
} // namespace

int FileAssocTable::indexOf(const QString &extension) const
{
    const QString wanted = bareExtension(extension);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (bareExtension(m_rows[i].extension).compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

const FileAssocRow *FileAssocTable::find(const QString &extension) const
{
    const int i = indexOf(extension);
    return i < 0 ? nullptr : &m_rows[size_t(i)];
}

FileAssocTable &fileAssocTable()
{
    static FileAssocTable table;
    return table;
}

} // namespace zorvo
