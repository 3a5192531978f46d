#pragma once
// The property editor of diagram objects: every numbered property the
// object (or the common bag of a multiple selection) supports, on the pages
// "General" and "Style"; the link point editor it opens; and the colour
// dialog that keeps its custom colours for the run of the program.
#include "diagram/editor/editor_settings.h"
#include "diagram/model/diagram_object.h"

#include <QDialog>
#include <QImage>
#include <QLabel>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;


class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
namespace zorvo {

class FloatEdit;
class IntegerEdit;

namespace diagram {

class DiagramLayer;

// A choice of a box: its caption and the property value it stands for.
struct PropertyChoice
{
    const char *caption;
    int value;
};
// The entries of the line end, line style and layout boxes.
const QList<PropertyChoice> &lineEndChoices();
const QList<PropertyChoice> &lineStyleChoices();
const QList<PropertyChoice> &layoutChoices();
// The horizontal text alignment entries; the reduced list when the object
// aligns its text as a block (property 10 supported).
const QList<PropertyChoice> &horizontalAlignChoices(bool reduced);
// The entry showing an alignment value (values without an entry of the
// reduced list show as the nearest block alignment).
int horizontalAlignEntry(int value, bool reduced);

// A colour value shown as a panel: "None" on the button face for $1FFFFFFF,
// else the colour with its six hexadecimal digits in red-green-blue order.
class ColorValuePanel : public QLabel
{
    Q_OBJECT
public:
    explicit ColorValuePanel(QWidget *parent = nullptr);
    uint32_t value() const { return m_value; }
    void setValue(uint32_t value);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    uint32_t m_value = NoColor;
};

class PropertyEditorDialog : public QDialog
{
    Q_OBJECT
public:
    // selectedCount above 1: the object is the bag of a multiple selection.
    PropertyEditorDialog(DiagramObject &obj, const DiagramEditorSettings &settings, int selectedCount = 1,
                         QWidget *parent = nullptr);

    // The panel of a property, hidden when the object does not support it.
    QWidget *panel(int property) const { return m_panels[property]; }
    // Bit n: property n was edited.
    ObjectProperties changedProperties = 0;
    // Which of left, top, width, height (bits 0..3) were edited.
    unsigned boundsEdited = 0;
    bool angleEdited = false;
    FloatPointArray linkPoints;

    // Writes the edited properties back in the order the dependent
    // properties need (text before bounds, bounds before alignment, ...);
    // the marker is always written.
    void writeBack(DiagramObject &obj) const;
    // Hands the edited properties to every selected object of the list that
    // supports them; bounds change only in the edited sides.
    void writeToSelection(DiagramObjectList &list) const;

    void editLinkPoints();
    void clearLinkPoints();
    void chooseColor(ColorValuePanel *panel);
    void exportBitmap();
    void exportMetafile();

    QTabWidget *pages = nullptr;
    QScrollArea *generalBox = nullptr;
    QScrollArea *styleBox = nullptr;
    QLineEdit *nameEdit = nullptr;
    FloatEdit *leftEdit = nullptr;
    FloatEdit *topEdit = nullptr;
    FloatEdit *widthEdit = nullptr;
    FloatEdit *heightEdit = nullptr;
    FloatEdit *lineWidthEdit = nullptr;
    ColorValuePanel *lineColorPanel = nullptr;
    ColorValuePanel *fillColorPanel = nullptr;
    ColorValuePanel *textColorPanel = nullptr;
    QComboBox *lineStartBox = nullptr;
    IntegerEdit *lineStartEdit = nullptr;
    QComboBox *lineEndBox = nullptr;
    IntegerEdit *lineEndEdit = nullptr;
    QComboBox *lineStyleBox = nullptr;
    QComboBox *textXAlignBox = nullptr;
    QComboBox *textYAlignBox = nullptr;
    QLineEdit *textEdit = nullptr;
    QLabel *linksLabel = nullptr;
    QComboBox *layoutBox = nullptr;
    QCheckBox *innerBoundsBox = nullptr;
    FloatEdit *angleEdit = nullptr;
    QPushButton *exportBitmapButton = nullptr;
    QPushButton *exportMetafileButton = nullptr;
    QCheckBox *halftoneBox = nullptr;
    FloatEdit *markerEdit = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QWidget *addPanel(int property, QWidget *page, const QString &caption);
    void fill();
    void mark(int property) { changedProperties |= propertyBit(property); }
    void updateLinksCaption();
    void writeProperties(DiagramObject &obj, bool several) const;

    DiagramObject &m_object;
    DiagramEditorSettings m_settings;
    ObjectProperties m_supported = 0;
    bool m_reducedAlign = false;
    double m_unitFactor = 1;
    QWidget *m_panels[LastObjectProperty + 1] = {};
    QWidget *m_generalPage = nullptr;
    QWidget *m_stylePage = nullptr;
};

// True when OK was pressed and something was edited (then written back).
bool executePropertyEditor(DiagramObject &obj, const DiagramEditorSettings &settings, QWidget *parent = nullptr);
// The property editor for the layer's selection: the topmost selected
// object alone, or the bag of what several have in common.
bool executeSelectionProperties(DiagramLayer &layer, const DiagramEditorSettings &settings,
                                QWidget *parent = nullptr);

// The link points of an object: a list, a picture of the object's frame to
// click points into, and dialogs to type them.
class LinkPointEditorDialog : public QDialog
{
    Q_OBJECT
public:
    LinkPointEditorDialog(const FloatPointArray &points, const DiagramEditorSettings &settings,
                          QWidget *parent = nullptr);

    FloatPointArray points;
    // The picture's grid step in pixels, at least 1.
    static int gridPixels(int32_t gridStep);
    // A click on the picture at a pixel: snapped to the grid, appended.
    void pictureClicked(QPoint pixel);
    void addPoint();
    void editSelected();
    void deleteSelected();

    QListWidget *pointList = nullptr;
    QLabel *picture = nullptr;
    QPlainTextEdit *memo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildList(int selectRow);
    bool askPoint(QPointF &point);
    void drawPicture();

    DiagramEditorSettings m_settings;
    QImage m_image;
};

// The standard colour dialog with the custom colours of this run; colour
// $00BBGGRR; true on OK.
bool executeColorDialog(uint32_t &color, QWidget *parent = nullptr);

} // namespace diagram

} // namespace zorvo
