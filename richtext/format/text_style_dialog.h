#pragma once
// "Edit TextStyles": changes the text styles of a copy of the current style
// set, one tab per style, with a preview of the style between two pieces of
// normal text. The caller applies styles() after OK.
#include <QDialog>
#include <memory>

#include "richtext/model/style_sets.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
namespace zorvo {

class RichDocument;
class RichTextView;

class TextStyleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TextStyleDialog(QWidget *parent = nullptr);
    ~TextStyleDialog() override;

    // The styles to edit (a copy), the set's number for the caption, the
    // style shown first and the page colour of the document.
    void setup(const StyleSet &styles, int styleSetNumber, int style, BgrColor pageColor);
    const StyleSet &styles() const { return m_styles; }
    int currentStyle() const { return m_current; }

    // The text shown in the style being edited; kept while the program runs.
    static QString &sampleText();

    // Shows style n in the controls and the preview.
    void showStyle(int style);
    // Stores the controls into the style shown.
    void storeStyle();
    // The preview's text.
    QString previewText() const;

    // Opens a colour choice for the font, the background or the hover colour.
    void chooseFontColor();
    void chooseBackgroundColor();
    void chooseHoverColor();

    QTabBar *tabs = nullptr;
    QLineEdit *nameEdit = nullptr;
    QComboBox *fontBox = nullptr;
    QComboBox *sizeBox = nullptr;
    QCheckBox *boldBox = nullptr;
    QCheckBox *italicBox = nullptr;
    QCheckBox *underlineBox = nullptr;
    QCheckBox *strikeOutBox = nullptr;
    QCheckBox *overlineBox = nullptr;
    QCheckBox *crEndsStyleBox = nullptr; // shown only
    QCheckBox *protectedBox = nullptr;
    QCheckBox *htmlLinksBox = nullptr;   // shown only
    QCheckBox *fixedFontBox = nullptr;   // shown only
    QCheckBox *readOnlyBox = nullptr;
    QRadioButton *normalScriptButton = nullptr;
    QRadioButton *superscriptButton = nullptr;
    QRadioButton *subscriptButton = nullptr;
    QPushButton *fontColorButton = nullptr;
    QPushButton *backgroundColorButton = nullptr;
    QPushButton *hoverColorButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    RichTextView *preview = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillPreview();
    void controlChanged();
    bool chooseColor(QPushButton *button, BgrColor &color, BgrColor autoColor);

    std::unique_ptr<RichDocument> m_previewDoc;
    StyleSet m_styles;
    int m_styleSetNumber = 1;
    int m_current = 0;
    BgrColor m_pageColor = clNone;
    bool m_showing = false;
    bool m_activated = false;
};

} // namespace zorvo
