#pragma once
// The file-association table as Global Settings keeps it: rows of an
// extension list with an icon, a default and an alternative item kind, stored
// in section "File Associates" of the settings file, completed by the
// built-in rows, and turned into the one-extension-per-row lookup table that
// kindOfTarget reads. No window code here.
#include <QString>
#include <QStringList>
#include <vector>

#include "shell/data/file_assoc_table.h"

namespace zorvo {

class IniFile;

// One row of the association grid.
struct AssocGridRow {
    int icon = 0;
    QString extensions; // comma-separated, without points, as typed
    ItemKind kind = ItemKind::None;
    ItemKind kind2 = ItemKind::None;

    bool operator==(const AssocGridRow &o) const
    {
        return icon == o.icon && extensions == o.extensions && kind == o.kind && kind2 == o.kind2;
    }
};

class FileAssociations
{
public:
    static const QString Section;  // "File Associates"

    // The rows every table ends with, in their order.
    static const std::vector<AssocGridRow> &builtinRows();

    // The rows of the settings file (all of them, however many), then the
    // built-in rows reduced to the extensions no earlier row claims (a
    // built-in row left with none is skipped). `storedRowCount` receives the
    // number of rows read from the file.
    static std::vector<AssocGridRow> read(const IniFile &ini, int *storedRowCount = nullptr);

    // Rewrites the section: rows with an extension text and a kind, lower-cased,
    // sorted by their text; of two rows with the same text the first is kept.
    static void write(IniFile &ini, const std::vector<AssocGridRow> &rows);

    // One lookup row per extension, in grid order, so the first row that
    // names an extension wins.
    static void fillTable(const std::vector<AssocGridRow> &rows, FileAssocTable &table);

    // The single extensions of a list ("jal, JALX" -> "jal", "JALX").
    static QStringList splitExtensions(const QString &text);

    // A stored value "icon,kind,kind2,ext1,ext2" as a row; kinds outside
    // 1..63 become 0.
    static AssocGridRow parseValue(const QString &value);
};

} // namespace zorvo
