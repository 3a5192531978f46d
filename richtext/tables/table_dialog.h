#pragma once
// The table dialog ("Create Table" / "Edit Table"): counts, width, border
// colour and width, alignments and the heading row, with a 4 x 4 preview
// whose cells are clicked to pick the colours of the table's parts.
#include <QDialog>
#include <functional>

#include "richtext/tables/table_properties.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTextTable;
namespace zorvo {

class RichTextEditorWindow;

class TableDialog : public QDialog
{
    Q_OBJECT
public:
    // `previewClickable` is false for a table with merged cells.
    TableDialog(const TableProperties &values, bool editing, bool previewClickable, QWidget *parent = nullptr);

    QTableWidget *preview = nullptr;
    QLabel *countsLabel = nullptr; // which preview cells hold the counts
    QPushButton *borderColorLabel = nullptr;
    QButtonGroup *lineWidthGroup = nullptr;  // 0, 1, 2, 4
    QCheckBox *onlyTopBorderBox = nullptr;
    QButtonGroup *horizontalGroup = nullptr;
    QButtonGroup *verticalGroup = nullptr;
    QLineEdit *widthEdit = nullptr;
    QRadioButton *percentButton = nullptr;
    QRadioButton *pixelsButton = nullptr;
    QCheckBox *repeatTopRowBox = nullptr;
    QPushButton *okButton = nullptr;

    // A click on preview cell (row, column): a colour pick or the count text.
    void clickPreview(int row, int column);
    void chooseBorderColor();
    // The values with the dialog's choices (what OK keeps).
    TableProperties result() const;
    TablePreview previewColors() const { return m_preview; }

    // The colour choice; empty: the rich-text tools' chooser. True when chosen.
    static std::function<bool(BgrColor &color, BgrColor autoColor, const QString &caption)> &colorChooser();
    // Runs the dialog instead of exec() (tests answer it here); true = OK.
    static std::function<bool(TableDialog *)> &runner();

    // Create (table null) or edit a table of the window's document; true
    // when the dialog was accepted and the document changed.
    static bool showFor(RichTextEditorWindow *window, QTextTable *table);
    // The values kept between uses, read from the settings file on first use
    // and written back when the program ends.
    static TableProperties &shared(const QString &settingsFile);

private:
    void refreshPreview();
    void onPercent(bool on);
    bool pick(BgrColor &color);

    TableProperties m_values;
    TablePreview m_preview;
    bool m_clickable = true;
};

} // namespace zorvo
