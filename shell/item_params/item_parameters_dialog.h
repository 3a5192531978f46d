#pragma once
// "Item Parameters": edits one item of a tree by hand (its caption, look,
// image, target, the two applications that open it and their options) and
// the look of the whole list (list font and background colour).
#include <QDialog>
#include <QFont>
#include <functional>

#include "platform/bgr_color.h"
#include "shell/tree/tree_node.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
namespace zorvo {

class TreeFileRoot;
class TreeNode;

class ItemParametersDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ItemParametersDialog(QWidget *parent = nullptr);

    // The program's one dialog, made on first use.
    static ItemParametersDialog *instance();
    static ItemParametersDialog *existing();

    // "Edit Parameters" of the document tree: edits `node` of `tree` modally;
    // after OK the node takes the new caption and image. True on OK.
    static bool editNode(TreeFileRoot *tree, TreeNode *node, QWidget *parent = nullptr);

    // Fills the dialog for one item without showing it (editNode does this
    // first); tests drive the dialog from here and close it with the buttons.
    void begin(const QString &caption, int image, TreeItemRecord *record, TreeFileRoot *tree);
    // After the dialog closed with OK: the caption and the image chosen.
    QString caption() const;
    int imageIndex() const { return m_image; }

    // ---- choosers, replaceable for tests (the program's dialogs by default) ----
    using ColorChooser = std::function<bool(BgrColor &color, const QPoint &at)>;
    using FontChooser = std::function<bool(QFont &font, BgrColor &color)>;
    using IconChooser = std::function<bool(int &index, const QString &caption)>;
    using ApplicationChooser =
        std::function<bool(ItemKind &kind1, ItemKind &kind2, const QString &caption, bool defaultActive)>;
    using FileChooser = std::function<QString(const QString &startFile, const QString &filter)>;
    using AdvancedEditor = std::function<bool(TreeItemRecord &record)>;
    void setColorChooser(ColorChooser chooser) { m_chooseColor = std::move(chooser); }
    void setFontChooser(FontChooser chooser) { m_chooseFont = std::move(chooser); }
    void setIconChooser(IconChooser chooser) { m_chooseIcon = std::move(chooser); }
    void setApplicationChooser(ApplicationChooser chooser) { m_chooseApplication = std::move(chooser); }
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setAdvancedEditor(AdvancedEditor editor) { m_advanced = std::move(editor); }

    // Choosing the default (true) or the alternative application, as a
    // click on its group does.
    void chooseApplication(bool defaultApplication);
    void chooseImage();

    static const QString MailFileFilter;

    QLineEdit *nameEdit = nullptr;
    QLabel *imageSquare = nullptr;
    QToolButton *boldButton = nullptr;
    QToolButton *italicButton = nullptr;
    QToolButton *underlineButton = nullptr;
    QPushButton *fontColorButton = nullptr;
    QLineEdit *linkEdit = nullptr;
    QPushButton *listFontButton = nullptr;
    QPushButton *listBackgroundButton = nullptr;
    QGroupBox *defaultGroup = nullptr;
    QGroupBox *alternativeGroup = nullptr;
    QLabel *defaultApplicationLabel = nullptr;
    QLabel *alternativeApplicationLabel = nullptr;
    QCheckBox *readOnly1Check = nullptr;
    QCheckBox *readOnly2Check = nullptr;
    QLabel *parametersLabel = nullptr;
    QLineEdit *parametersEdit = nullptr;
    QLabel *directoryLabel = nullptr;
    QLineEdit *directoryEdit = nullptr;
    QGroupBox *windowStyleGroup = nullptr;
    QButtonGroup *windowStyleButtons = nullptr;
    QPushButton *browseButton = nullptr;
    QPushButton *advancedButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void showExtraFields();
    void refreshKindLabels();
    void applyNameLook();
    void setBackground(BgrColor color);
    void drawImageSquare();
    quint8 styleFromButtons() const;
    void pickFontColor();
    void pickListFont();
    void pickBackground();
    void browseMailText();
    void openAdvanced();

    TreeItemRecord *m_record = nullptr;
    TreeFileRoot *m_tree = nullptr;
    int m_image = 0;
    BgrColor m_background = clInfoBk;
    BgrColor m_nameColor = clBlack;
    QFont m_listFont;
    BgrColor m_listFontColor = clWindowText;
    quint8 m_oldListStyle = 0;
    BgrColor m_oldListColor = clWindowText;

    ColorChooser m_chooseColor;
    FontChooser m_chooseFont;
    IconChooser m_chooseIcon;
    ApplicationChooser m_chooseApplication;
    FileChooser m_chooseFile;
    AdvancedEditor m_advanced;
};

// The list font with its colour, chosen together: the font dialog with a
// colour box below it.
bool chooseFontWithColor(QFont &font, BgrColor &color, QWidget *parent = nullptr);

} // namespace zorvo
