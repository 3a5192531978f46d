#pragma once
// The diagram editor's page dialogs: putting the pages of a document in
// order (move, delete, rename), and the page size with the editor's grid
// and tab colour.
#include "diagram/editor/editor_settings.h"

#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPageLayout;
class QPushButton;
namespace zorvo {

class FloatEdit;

namespace diagram {

class DiagramDocument;
class DiagramPage;

class RearrangePagesDialog : public QDialog
{
    Q_OBJECT
public:
    RearrangePagesDialog(DiagramDocument &container, int selectedIndex, QWidget *parent = nullptr);

    // Moves the selected page one place up (-1) or down (+1), when the
    // matching button is enabled.
    void moveSelected(int delta);
    // Asks "Delete diagram page?" and deletes the selected page on Yes.
    void deleteSelected();
    // Asks for the selected page's title.
    void renameSelected();
    int selectedIndex() const;

    bool changed = false;
    QListWidget *pageList = nullptr;
    QPushButton *upButton = nullptr;
    QPushButton *downButton = nullptr;
    QPushButton *deleteButton = nullptr;
    QPushButton *renameButton = nullptr;
    QPushButton *okButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateControlStates();
    void refreshEntry(int row);

    DiagramDocument &m_container;
};

// Runs the dialog on the container (every change is made at once) and
// returns the index of the page selected when it closed.
int executeRearrangePages(DiagramDocument &container, int selectedIndex, bool &changed, QWidget *parent = nullptr);

class PagePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    PagePropertiesDialog(const DiagramPage &page, const DiagramDocument &container, uint32_t tabColor,
                         const DiagramEditorSettings &settings, QWidget *parent = nullptr);

    // Exchanges width and height.
    void rotatePage();
    // Takes the size of a printer page.
    void takePrinterPage(const QPageLayout &layout);
    void chooseTabColor();
    // The grid step of each item of the grid choice.
    static int32_t gridStepOfItem(int item);
    static int itemOfGridStep(int32_t step);

    // After OK: the grid, grid visibility and tab colour go to the settings;
    // true when the page size is to be set (it was edited, or it applies to
    // every page), and then the page (or every page) gets it.
    bool apply(DiagramPage &page, DiagramDocument &container, uint32_t &tabColor, DiagramEditorSettings &settings);

    bool sizeEdited = false;
    QCheckBox *applyToAllBox = nullptr;
    FloatEdit *widthEdit = nullptr;
    FloatEdit *heightEdit = nullptr;
    QLabel *unitLabel1 = nullptr;
    QLabel *unitLabel2 = nullptr;
    QCheckBox *gridVisibleBox = nullptr;
    QButtonGroup *gridGroup = nullptr;
    QLabel *tabColorPanel = nullptr;
    QPushButton *rotateButton = nullptr;
    QPushButton *printerButton = nullptr;
    QPushButton *okButton = nullptr;
    uint32_t tabColorValue = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sizeChanged();
    void showTabColor();

    double m_unitFactor = 1;
};

bool executePageProperties(DiagramPage &page, DiagramDocument &container, uint32_t &tabColor,
                           DiagramEditorSettings &settings, QWidget *parent = nullptr);

} // namespace diagram

} // namespace zorvo
