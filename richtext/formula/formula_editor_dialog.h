#pragma once
// "MimeTex  Formula  Editor": the TeX text of a formula with a live preview
// rendered by mimetex, the size box, and pages of template buttons that
// insert TeX fragments (the first page holds the help text).
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <array>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace zorvo {

class FormulaEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FormulaEditorDialog(QWidget *parent = nullptr);

    // Set before showing, read afterwards: the TeX text (size command in
    // front after a render) and the preview's background.
    QString Formula;
    QColor formulaBackground = Qt::white;

    QPlainTextEdit *formulaEdit = nullptr;
    QLabel *preview = nullptr;
    QTabWidget *pages = nullptr;           // page 0 is "Help"
    QPlainTextEdit *helpEdit = nullptr;
    QSpinBox *sizeSpin = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // The size commands by the size box's value ("\tiny " .. "\Huge ").
    static const std::array<QString, 8> &sizeCommands();
    static constexpr int DefaultSize = 4;
    // The preview's border colour that a wipe fills up to (RGB 129, 0, 128).
    static QColor wipeBorderColor() { return QColor(129, 0, 128); }

    // What showing the window does: the formula into the memo, a render.
    void activate();
    // Renders the memo's formula into the preview (or wipes it).
    void render();
    QImage previewImage() const { return m_preview; }
    // The template page n (1..9) and its button lines; -1 when it has none.
    int pageIndexOfTemplate(int n) const;
    QStringList templateLines(int n) const { return m_templates[size_t(n)]; }
    // A click on template button `line` of template n.
    void templateClicked(int n, int line);
    // "Edit": the help text's lock on the "Help" page, else the template file.
    void editClicked();
    // Rebuilds template page n from its file.
    void loadTemplatePage(int n);

    // Fills from (1, 1) with `fill` up to the border colour.
    static void floodFill(QImage &image, QPoint start, QColor fill, QColor border);

    // Closing saves a changed help text.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTemplatePage(int n, QWidget *page);
    void wipe();
    void saveHelp();

    std::array<QStringList, 10> m_templates;
    std::array<QWidget *, 10> m_pageWidgets{};
    QImage m_preview;
    bool m_firstActivation = true;
};

// Edits one template file.
class FormulaTemplatesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FormulaTemplatesDialog(QWidget *parent = nullptr);
    QPlainTextEdit *textEdit = nullptr;
};

} // namespace zorvo
