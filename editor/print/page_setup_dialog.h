#pragma once
// "Page Setup": edits a PageSetup (margins and their unit, the print options,
// and the header and footer: three boxes each, one printed line per text
// line with its own font, frames, colours and mirror position).
// loadFromPrint fills the dialog, storeToPrint copies it back; the dialog
// itself stores nothing. OK stays open while a margin is not a number.
#include <QDialog>
#include <QFont>
#include <functional>

#include "shell/data/page_setup.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolBar;

// A colour sample: filled with its colour inside a dotted frame.
namespace zorvo {

class ColorSample : public QWidget
{
    Q_OBJECT
public:
    explicit ColorSample(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    QSize sizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::black;
};

// Dialogs the page set-up opens, replaceable by tests.
struct PageSetupDialogs
{
    std::function<bool(QWidget *parent, QFont &font)> chooseFont;
    std::function<bool(QWidget *parent, QColor &color)> chooseColor;
};

class PageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PageSetupDialog(QWidget *parent = nullptr);

    void loadFromPrint(const PageSetup &print);
    // False after "Invalid number!": the margins read before the bad edit
    // have their new values, everything after it is left as it was.
    bool storeToPrint(PageSetup &print);

    // Shown under the pages (e.g. that the stored set-up could not be read).
    void setNote(const QString &text);

    // ---- header and footer editing ----
    QTextEdit *activeHFBox() const { return m_activeBox; }
    void setActiveHFBox(QTextEdit *box);
    void updateCommands();
    void insertMacro(const QString &macro);
    void chooseLineFont();
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    int caretLine() const { return m_caretLine; }
    int caretColumn() const { return m_caretColumn; }

    static PageSetupDialogs &dialogs();
    static void resetDialogs();

    // ---- controls ----
    QTabWidget *pages = nullptr;
    QWidget *marginsPage = nullptr, *headerFooterPage = nullptr;
    QLineEdit *leftEdit = nullptr, *rightEdit = nullptr, *topEdit = nullptr, *bottomEdit = nullptr,
              *gutterEdit = nullptr, *headerEdit = nullptr, *footerEdit = nullptr,
              *hfInternalMarginEdit = nullptr, *leftHFTextIndentEdit = nullptr, *rightHFTextIndentEdit = nullptr;
    QComboBox *unitsCombo = nullptr;
    QCheckBox *mirrorMarginsCheck = nullptr, *lineNumbersCheck = nullptr, *lineNumbersInMarginCheck = nullptr,
              *highlightCheck = nullptr, *colorsCheck = nullptr, *wrapCheck = nullptr;
    QTextEdit *headerLeftBox = nullptr, *headerCenterBox = nullptr, *headerRightBox = nullptr;
    QTextEdit *footerLeftBox = nullptr, *footerCenterBox = nullptr, *footerRightBox = nullptr;
    QCheckBox *headerMirrorCheck = nullptr, *footerMirrorCheck = nullptr;
    QCheckBox *headerLineCheck = nullptr, *headerBoxCheck = nullptr, *headerShadowCheck = nullptr;
    QCheckBox *footerLineCheck = nullptr, *footerBoxCheck = nullptr, *footerShadowCheck = nullptr;
    ColorSample *headerLineSample = nullptr, *headerShadowSample = nullptr, *footerLineSample = nullptr,
                *footerShadowSample = nullptr;
    QPushButton *headerLineColorButton = nullptr, *headerShadowColorButton = nullptr,
                *footerLineColorButton = nullptr, *footerShadowColorButton = nullptr;
    QToolBar *toolBar = nullptr;
    QAction *pageNumAction = nullptr, *pagesAction = nullptr, *timeAction = nullptr, *dateAction = nullptr,
            *titleAction = nullptr, *fontAction = nullptr, *boldAction = nullptr, *italicAction = nullptr,
            *underlineAction = nullptr;
    QLabel *noteLabel = nullptr;

    // The font of a box line (0-based) and setting it.
    static QFont lineFont(QTextEdit *box, int line);
    static void setLineFont(QTextEdit *box, int line, const QFont &font);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMarginsPage();
    void buildHeaderFooterPage();
    bool storeMargins(PageMargins &margins);
    void loadMargins(const PageMargins &margins);
    void storeHeaderFooter(HeaderFooter &hf, QTextEdit *box, int alignment);
    void loadHeaderFooter(const HeaderFooter &hf, QTextEdit *left, QTextEdit *center, QTextEdit *right);
    bool editToFloat(QLineEdit *edit, double &value);
    void unitsChanged(int index);
    void getCaretLineCol();
    void selectLine(int n);
    void restoreCaret();
    void toggleStyle(int which);
    void chooseSampleColor(ColorSample *sample);
    QList<QTextEdit *> boxes() const;
    QList<QLineEdit *> marginEdits() const;

    PageMargins m_workMargins;
    bool m_convertingUnits = false;
    int m_shownUnits = 0;
    QTextEdit *m_activeBox = nullptr;
    int m_caretLine = 0, m_caretColumn = 0, m_savedSelStart = 0;
    QFont m_headerFont, m_footerFont;
};

// The page set-up command: loads `setup` into the dialog, runs it and on OK
// stores it back. True on OK.
bool runPageSetupDialog(QWidget *parent, PageSetup &setup, const QString &note = QString());

} // namespace zorvo
