/*
 * Edits one tree item together with the list font and background of its tree. editNode() runs the
 * shared dialog: begin() loads the widgets and remembers the old list font, exec() waits for the
 * user, accept() writes the record and restyles the tree, and editNode() then copies caption and
 * image to the node. Helper dialogs are called through function members such as m_chooseColor,
 * whose true result means that a value was chosen. The application chooser's result and the
 * advanced editor go straight to the record, before OK. The record and tree are borrowed, and
 * editNode() clears both pointers at the end.
 */
#include "shell/item_params/item_parameters_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/file_dialog_filter.h"
#include "shell/color/color_dialog.h"
#include "shell/data/tree_image_list.h"
#include "shell/item_params/advanced_item_dialog.h"
#include "shell/item_params/application_chooser_dialog.h"
#include "shell/item_params/icon_chooser_dialog.h"
#include "shell/item_params/item_parameters.h"
#include "shell/tree/document_tree_view.h"

namespace zorvo {

namespace {

// Turns null when the dialog is deleted, which also happens when a parent set by editNode() is
// destroyed; instance() then builds a fresh one.
QPointer<ItemParametersDialog> g_itemParametersDialog;

// Packs the font's style into the same bits as a record's FS, because followListFont() compares
// the two directly. A bold italic font gives fsBold | fsItalic.
quint8 styleOf(const QFont &f)
{
    return quint8((f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
                  (f.strikeOut() ? fsStrikeOut : 0));
}

// Starts from the edit's present palette, so a colour that does not convert to a valid QColor
// leaves that part as it was.
void setColors(QLineEdit *edit, BgrColor background, BgrColor text)
{
    QPalette p = edit->palette();
    const QColor bg = bgrToQColor(background);
    const QColor fg = bgrToQColor(text);
    if (bg.isValid())
        p.setColor(QPalette::Base, bg);
    if (fg.isValid())
        p.setColor(QPalette::Text, fg);
    edit->setPalette(p);
}

// The checked state of the button is itself the style setting, read back by styleFromButtons().
// The letter decides how the button's own text is drawn. The button has no parent yet; the layout
// it is added to gives it one.
QToolButton *styleButton(const QString &text, const QString &hint, const QString &name)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setFixedSize(24, 24);
    QFont f = b->font();
    f.setBold(text == "B");
    f.setItalic(text == "I");
    f.setUnderline(text == "U");
    b->setFont(f);
    return b;
}

// The minimum size keeps the label visible and clickable while its text is empty, which is its
// normal state for an item without an application.
QLabel *kindLabelWidget(const QString &name)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumHeight(22);
    l->setMinimumWidth(160);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

} // namespace

// Description and pattern alternate between the bars. Qt's file dialog expects another notation,
// so m_chooseFile passes the text through fileDialogFilter() first.
const QString ItemParametersDialog::MailFileFilter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

ItemParametersDialog::ItemParametersDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("itemParametersDialog"));
    setWindowTitle(QStringLiteral("Item Parameters"));
    buildUi();

    // The choosers are held as replaceable functions, and the handlers test each one before the
    // call, so an empty one turns its button into a no-op. These defaults capture this dialog,
    // most of them to use it as the parent of the window they open.
    m_chooseColor = [this](BgrColor &color, const QPoint &at) {
        return selectColor(at.x(), at.y(), color, clBlack, QStringLiteral("auto"));
    };
    m_chooseFont = [this](QFont &font, BgrColor &color) { return chooseFontWithColor(font, color, this); };
    m_chooseIcon = [this](int &index, const QString &caption) {
        return IconChooserDialog::chooseIcon(index, caption, this);
    };
    m_chooseApplication = [this](ItemKind &kind1, ItemKind &kind2, const QString &caption, bool defaultActive) {
        return ApplicationChooserDialog::chooseApplication(kind1, kind2, caption, defaultActive, this);
    };
    m_chooseFile = [this](const QString &startFile, const QString &filter) {
        return QFileDialog::getOpenFileName(this, QString(), startFile, fileDialogFilter(filter));
    };
    m_advanced = [this](TreeItemRecord &record) {
        AdvancedItemDialog dialog(nullptr, this);
        return dialog.edit(record);
    };
}

ItemParametersDialog *ItemParametersDialog::instance()
{
    if (!g_itemParametersDialog)
        g_itemParametersDialog = new ItemParametersDialog;
    return g_itemParametersDialog;
}

ItemParametersDialog *ItemParametersDialog::existing()
{
    return g_itemParametersDialog;
}

// Creates the widgets and wires them up; values come later, from begin(). Most widgets are made
// without a parent and get one when their layout is attached to the dialog or to a group box, so a
// widget left out of the layouts would have no owner.
void ItemParametersDialog::buildUi()
{
    auto *nameLabel = new QLabel(QStringLiteral("ItemName"));
    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setMinimumWidth(260);

    imageSquare = new QLabel;
    imageSquare->setObjectName(QStringLiteral("imageSquare"));
    imageSquare->setFixedSize(19, 19);
    imageSquare->setToolTip(QStringLiteral("Click to change"));
    imageSquare->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so its mouse presses are caught in eventFilter().
    imageSquare->installEventFilter(this);

    boldButton = styleButton(QStringLiteral("B"), QStringLiteral("Bold"), QStringLiteral("boldButton"));
    italicButton = styleButton(QStringLiteral("I"), QStringLiteral("Italic"), QStringLiteral("italicButton"));
    underlineButton = styleButton(QStringLiteral("U"), QStringLiteral("Underline"), QStringLiteral("underlineButton"));
    for (QToolButton *b : {boldButton, italicButton, underlineButton})
        connect(b, &QToolButton::toggled, this, [this] { applyNameLook(); });
    fontColorButton = new QPushButton(QStringLiteral("Font Color"));
    fontColorButton->setObjectName(QStringLiteral("fontColorButton"));
    connect(fontColorButton, &QPushButton::clicked, this, &ItemParametersDialog::pickFontColor);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(imageSquare);
    nameRow->addWidget(nameEdit, 1);
    nameRow->addWidget(boldButton);
    nameRow->addWidget(italicButton);
    nameRow->addWidget(underlineButton);
    nameRow->addWidget(fontColorButton);

    auto *linkLabel = new QLabel(QStringLiteral("Document Location / URL / Email"));
    linkEdit = new QLineEdit;
    linkEdit->setObjectName(QStringLiteral("linkEdit"));

    auto *listGroup = new QGroupBox(QStringLiteral("Default List Parameters"));
    listFontButton = new QPushButton(QStringLiteral("Font..."));
    listFontButton->setObjectName(QStringLiteral("listFontButton"));
    listBackgroundButton = new QPushButton(QStringLiteral("Background..."));
    listBackgroundButton->setObjectName(QStringLiteral("listBackgroundButton"));
    connect(listFontButton, &QPushButton::clicked, this, &ItemParametersDialog::pickListFont);
    connect(listBackgroundButton, &QPushButton::clicked, this, &ItemParametersDialog::pickBackground);
    auto *listRow = new QHBoxLayout(listGroup);
    listRow->addWidget(listFontButton);
    listRow->addWidget(listBackgroundButton);
    listRow->addStretch(1);

    // Label and check box are passed as references to pointers, so that one function can fill the
    // members of both groups.
    auto makeApplicationGroup = [this](const QString &title, const QString &name, QLabel *&label, QCheckBox *&check,
                                       const QString &labelName, const QString &checkName) {
        auto *group = new QGroupBox(title);
        group->setObjectName(name);
        group->setCursor(Qt::PointingHandCursor);
        label = kindLabelWidget(labelName);
        check = new QCheckBox(QStringLiteral("ReadOnly"));
        check->setObjectName(checkName);
        check->setCursor(Qt::ArrowCursor);
        auto *row = new QHBoxLayout(group);
        row->addWidget(label, 1);
        row->addWidget(check);
        // Group and label both get the filter, so a press on either opens the chooser. The check
        // box gets none and handles its own clicks.
        group->installEventFilter(this);
        label->installEventFilter(this);
        return group;
    };
    defaultGroup = makeApplicationGroup(QStringLiteral("Default Application"), QStringLiteral("defaultGroup"),
                                        defaultApplicationLabel, readOnly1Check,
                                        QStringLiteral("defaultApplicationLabel"), QStringLiteral("readOnly1Check"));
    alternativeGroup = makeApplicationGroup(QStringLiteral("Alternative Application"),
                                            QStringLiteral("alternativeGroup"), alternativeApplicationLabel,
                                            readOnly2Check, QStringLiteral("alternativeApplicationLabel"),
                                            QStringLiteral("readOnly2Check"));

    parametersLabel = new QLabel;
    parametersLabel->setObjectName(QStringLiteral("parametersLabel"));
    parametersEdit = new QLineEdit;
    parametersEdit->setObjectName(QStringLiteral("parametersEdit"));
    directoryLabel = new QLabel;
    directoryLabel->setObjectName(QStringLiteral("directoryLabel"));
    directoryEdit = new QLineEdit;
    directoryEdit->setObjectName(QStringLiteral("directoryEdit"));
    browseButton = new QPushButton(QStringLiteral("Browse"));
    browseButton->setObjectName(QStringLiteral("browseButton"));
    connect(browseButton, &QPushButton::clicked, this, &ItemParametersDialog::browseMailText);

    windowStyleGroup = new QGroupBox(QStringLiteral("WindowStyle"));
    windowStyleGroup->setObjectName(QStringLiteral("windowStyleGroup"));
    windowStyleButtons = new QButtonGroup(this);
    auto *styleRow = new QHBoxLayout(windowStyleGroup);
    const QStringList styles = {QStringLiteral("Normal"), QStringLiteral("Maximized"), QStringLiteral("Minimized")};
    // The button id is the record's WS value: 0 Normal, 1 Maximized, 2 Minimized. begin() finds
    // the button by this id and accept() stores checkedId(), so reordering the names would change
    // the meaning of stored items.
    for (int i = 0; i < styles.size(); ++i) {
        auto *r = new QRadioButton(styles[i]);
        windowStyleButtons->addButton(r, i);
        styleRow->addWidget(r);
    }

    advancedButton = new QPushButton(QStringLiteral("advanced"));
    advancedButton->setObjectName(QStringLiteral("advancedButton"));
    connect(advancedButton, &QPushButton::clicked, this, &ItemParametersDialog::openAdvanced);
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Executables and mail items share the two edit rows; showExtraFields() changes the labels and
    // hides what does not apply.
    auto *extra = new QGridLayout;
    extra->addWidget(parametersLabel, 0, 0);
    extra->addWidget(parametersEdit, 0, 1);
    extra->addWidget(directoryLabel, 1, 0);
    extra->addWidget(directoryEdit, 1, 1);
    extra->addWidget(browseButton, 1, 2);
    extra->addWidget(windowStyleGroup, 2, 0, 1, 3);

    auto *applications = new QHBoxLayout;
    applications->addWidget(defaultGroup, 1);
    applications->addWidget(alternativeGroup, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(advancedButton);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addLayout(nameRow);
    layout->addWidget(linkLabel);
    layout->addWidget(linkEdit);
    layout->addWidget(listGroup);
    layout->addLayout(applications);
    layout->addLayout(extra);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

// Loads everything the dialog shows. Either pointer may be null: without a record the fields take
// a default record's values, without a tree the dialog's own font and standard colours are used.
// The pointers are kept, not copied, so both objects must live until the dialog has closed.
// m_record is set first because the kind labels and extra fields are read through it.
void ItemParametersDialog::begin(const QString &caption, int image, TreeItemRecord *record, TreeFileRoot *tree)
{
    m_record = record;
    m_tree = tree;
    m_image = image;

    // The list font is never struck out; what is left of it is the font that
    // plain items follow.
    if (tree) {
        const TreeControlState state = tree->controlState();
        // The tree itself is changed here, before OK or Cancel, and its font is read again only
        // afterwards, so m_listFont starts without strike-out.
        if (state.fontStyle & fsStrikeOut) {
            QFont f = tree->listFont();
            f.setStrikeOut(false);
            tree->setListFont(f, state.fontColor);
        }
        m_listFont = tree->listFont();
        m_listFontColor = tree->controlState().fontColor;
        m_background = tree->listColor();
    } else {
        m_listFont = font();
        m_listFontColor = clWindowText;
        m_background = clInfoBk;
    }
    // Remembers which look counts as "follows the list font". accept() compares the records with
    // this pair, so it must be taken before pickListFont() can change the current values.
    m_oldListStyle = styleOf(m_listFont);
    m_oldListColor = m_listFontColor;

    // Stands in for a missing record, so the lines below need no null checks.
    static const TreeItemRecord none;
    const TreeItemRecord &r = record ? *record : none;
    nameEdit->setText(caption);
    linkEdit->setText(r.TG);
    linkEdit->setFont(m_listFont);
    setColors(linkEdit, m_background, m_listFontColor);
    readOnly1Check->setChecked(r.RO1);
    readOnly2Check->setChecked(r.RO2);
    // Kept in the fields even while hidden, so that nothing is lost when the
    // kinds change while the dialog is open.
    parametersEdit->setText(r.EP);
    directoryEdit->setText(r.DD);
    // The ids end at 2, so a stored value outside the range is clamped: 5 selects Minimized and -1
    // selects Normal. Without the clamp no button would be found and the previous item's choice
    // would stay checked.
    if (QAbstractButton *b = windowStyleButtons->button(qBound(0, r.WS, 2)))
        b->setChecked(true);
    refreshKindLabels();
    showExtraFields();

    m_nameColor = r.FC;
    // setChecked() emits toggled, which would run applyNameLook() while some buttons still show
    // the previous item. The signals stay blocked until the function ends, and the look is applied
    // once, after all three are set.
    const QSignalBlocker b1(boldButton), b2(italicButton), b3(underlineButton);
    boldButton->setChecked(r.FS & fsBold);
    italicButton->setChecked(r.FS & fsItalic);
    underlineButton->setChecked(r.FS & fsUnderline);
    applyNameLook();
    drawImageSquare();
    nameEdit->setFocus();
}

QString ItemParametersDialog::caption() const
{
    return nameEdit->text();
}

// Must run after every change of the record's kinds, since accept() reads the kinds back from
// these texts. A stale label would put the old kind back into the record on OK.
void ItemParametersDialog::refreshKindLabels()
{
    defaultApplicationLabel->setText(itemparams::kindLabel(m_record ? m_record->defaultKind() : ItemKind::None));
    alternativeApplicationLabel->setText(
        itemparams::kindLabel(m_record ? m_record->alternativeKind() : ItemKind::None));
}

// Decides from the record's current kinds, not from the labels. For a mail item the two edits hold
// subject and default text and Browse appears; for an executable they hold parameters and folder
// and the window styles appear. Hiding an edit does not clear its text.
void ItemParametersDialog::showExtraFields()
{
    using itemparams::ExtraFields;
    const ExtraFields extra =
        m_record ? itemparams::extraFieldsFor(m_record->defaultKind(), m_record->alternativeKind()) : ExtraFields::None;
    const bool fields = extra != ExtraFields::None;
    parametersLabel->setText(extra == ExtraFields::Mail ? QStringLiteral("Subject") : QStringLiteral("Execute Parameters"));
    directoryLabel->setText(extra == ExtraFields::Mail ? QStringLiteral("Default Text") : QStringLiteral("Default Directory"));
    for (QWidget *w : std::initializer_list<QWidget *>{parametersLabel, parametersEdit, directoryLabel, directoryEdit})
        w->setVisible(fields);
    windowStyleGroup->setVisible(extra == ExtraFields::Executable);
    browseButton->setVisible(extra == ExtraFields::Mail);
}

// There is no button for strike-out, so that bit is never set in the result.
quint8 ItemParametersDialog::styleFromButtons() const
{
    return quint8((boldButton->isChecked() ? fsBold : 0) | (italicButton->isChecked() ? fsItalic : 0) |
                  (underlineButton->isChecked() ? fsUnderline : 0));
}

// Previews the caption as the tree would draw it: family and size come from the list font, style
// and colour from the item. The list font's own bold, italic and underline are replaced, not added
// to, so a plain item stays plain under a bold list font.
void ItemParametersDialog::applyNameLook()
{
    QFont f = m_listFont;
    const quint8 style = styleFromButtons();
    f.setBold(style & fsBold);
    f.setItalic(style & fsItalic);
    f.setUnderline(style & fsUnderline);
    f.setStrikeOut(false);
    nameEdit->setFont(f);
    setColors(nameEdit, m_background, m_nameColor);
}

// Both edits and the image square show the list background, so all three are redrawn together. The
// tree gets the colour only in accept().
void ItemParametersDialog::setBackground(BgrColor color)
{
    m_background = color;
    setColors(nameEdit, m_background, m_nameColor);
    setColors(linkEdit, m_background, m_listFontColor);
    drawImageSquare();
}

void ItemParametersDialog::drawImageSquare()
{
    QPixmap square(19, 19);
    const QColor bg = bgrToQColor(m_background);
    // A background that does not convert to a valid colour is shown as white.
    square.fill(bg.isValid() ? bg : Qt::white);
    const QPixmap image = TreeImageList::shared().pixmap(m_image);
    // When the list yields no image for m_image, the bare square remains.
    if (!image.isNull()) {
        QPainter p(&square);
        p.drawPixmap(1, 1, image);
    }
    imageSquare->setPixmap(square);
}

void ItemParametersDialog::pickFontColor()
{
    BgrColor color = m_record ? m_record->FC : m_nameColor;
    // The colour dialog gets global screen coordinates, here the button's lower left corner, so
    // that it opens by the button. The choice goes into m_nameColor and reaches the record only
    // through accept().
    if (m_chooseColor && m_chooseColor(color, fontColorButton->mapToGlobal(QPoint(0, fontColorButton->height())))) {
        m_nameColor = color;
        applyNameLook();
    }
}

// Works on copies, so Cancel in the font dialog changes nothing. The name edit is refreshed too,
// because it borrows family and size from the list font. Its colour stays as it is; if the item
// followed the old list font, accept() brings it along.
void ItemParametersDialog::pickListFont()
{
    QFont f = linkEdit->font();
    BgrColor color = m_listFontColor;
    if (!m_chooseFont || !m_chooseFont(f, color))
        return;
    m_listFont = f;
    m_listFontColor = color;
    linkEdit->setFont(f);
    setColors(linkEdit, m_background, m_listFontColor);
    applyNameLook();
}

void ItemParametersDialog::pickBackground()
{
    BgrColor color = m_background;
    if (m_chooseColor &&
        m_chooseColor(color, listBackgroundButton->mapToGlobal(QPoint(0, listBackgroundButton->height()))))
        setBackground(color);
}

// Changes only m_image and the preview; editNode() copies the index to the node after OK.
void ItemParametersDialog::chooseImage()
{
    int index = m_image;
    if (m_chooseIcon && m_chooseIcon(index, linkEdit->text())) {
        m_image = index;
        drawImageSquare();
    }
}

void ItemParametersDialog::chooseApplication(bool defaultApplication)
{
    if (!m_record || !m_chooseApplication)
        return;
    // The chooser works on copies: the record changes only when the user
    // chose, and then at once (Cancel of this dialog keeps that choice).
    ItemKind kind1 = m_record->defaultKind(), kind2 = m_record->alternativeKind();
    if (m_chooseApplication(kind1, kind2, m_record->TG, defaultApplication)) {
        // Both kinds are stored before the labels and extra fields are refreshed, because those
        // are read from the record. Turning a mail item into an executable, for example, swaps
        // "Subject" for "Execute Parameters" at once.
        m_record->setDefaultKind(kind1);
        m_record->setAlternativeKind(kind2);
    }
    refreshKindLabels();
    showExtraFields();
}

void ItemParametersDialog::browseMailText()
{
    if (!m_chooseFile)
        return;
    const QString file = m_chooseFile(parametersEdit->text(), MailFileFilter);
    // An empty name means that the file dialog was cancelled, so the present text stays.
    if (!file.isEmpty())
        directoryEdit->setText(file);
}

void ItemParametersDialog::openAdvanced()
{
    if (!m_record || !m_advanced)
        return;
    // accept() writes the text of linkEdit into TG, so without this reload OK would overwrite a
    // target set in the advanced editor.
    if (m_advanced(*m_record))
        linkEdit->setText(m_record->TG);
}

// Writes the record first, then the tree's look, and closes last, so that all of it is in place
// when exec() returns in editNode(). The hidden fields are collected as well; applyFields() picks
// the ones that suit the kinds.
void ItemParametersDialog::accept()
{
    if (m_record) {
        itemparams::Fields f;
        f.readOnly1 = readOnly1Check->isChecked();
        f.readOnly2 = readOnly2Check->isChecked();
        f.defaultName = defaultApplicationLabel->text();
        f.alternativeName = alternativeApplicationLabel->text();
        f.target = linkEdit->text();
        f.parameters = parametersEdit->text();
        f.directory = directoryEdit->text();
        // checkedId() is -1 when no button is checked, which is stored as 0, Normal.
        f.windowStyle = qMax(windowStyleButtons->checkedId(), 0);
        f.fontStyle = styleFromButtons();
        f.fontColor = m_nameColor;
        itemparams::applyFields(f, *m_record);
    }
    if (m_tree) {
        m_tree->setListColor(m_background);
        QFont f = m_listFont;
        f.setStrikeOut(false);
        // Runs after applyFields(), so the item just edited can follow as well. If the old list
        // font was plain black and the new one is bold blue, an item saved as plain black matches
        // the old pair and becomes bold blue, while an item saved as red keeps its look.
        itemparams::followListFont(m_tree->tree(), m_oldListStyle, m_oldListColor, styleOf(f), m_listFontColor);
        m_tree->setListFont(f, m_listFontColor);
        m_tree->treeModel()->allChanged();
        m_tree->viewport()->update();
    }
    QDialog::accept();
}

// Serves as the click handler for the image square and the two application groups. Returning true
// consumes the press, so it does not travel on from a label to its group and open the chooser
// twice. Other events go on to QDialog.
bool ItemParametersDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == imageSquare) {
            chooseImage();
            return true;
        }
        if (watched == defaultGroup || watched == defaultApplicationLabel) {
            chooseApplication(true);
            return true;
        }
        if (watched == alternativeGroup || watched == alternativeApplicationLabel) {
            chooseApplication(false);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true only after OK; a null tree or node gives false without showing anything. The node
// and its record are used again after exec(), which runs its own event loop, so nothing may delete
// them while the dialog is open.
bool ItemParametersDialog::editNode(TreeFileRoot *tree, TreeNode *node, QWidget *parent)
{
    if (!tree || !node)
        return false;
    ItemParametersDialog *d = instance();
    // A visible dialog is not moved, since setParent() would hide it. Passing the window flags
    // keeps it a separate window under the new parent.
    if (parent && d->parentWidget() != parent && !d->isVisible())
        d->setParent(parent, d->windowFlags());
    d->begin(node->caption, node->imageIndex, &tree->NodeData(node), tree);
    const bool ok = d->exec() == QDialog::Accepted;
    if (ok) {
        // accept() has already told the model about changes before the caption and image arrive
        // here, so the nodeChanged() call further down is what announces them.
        node->caption = d->caption();
        node->imageIndex = d->imageIndex();
        node->selectedIndex = d->imageIndex();
    }
    // The dialog object outlives this call, so pointers left in place could dangle once the tree
    // or node is deleted.
    d->m_record = nullptr;
    d->m_tree = nullptr;
    // The kinds may have changed even after Cancel.
    tree->treeModel()->nodeChanged(node);
    return ok;
}

// Puts Qt's font dialog and a colour panel into one window with a shared OK and Cancel. Font and
// colour are written back together, and only on OK.
bool chooseFontWithColor(QFont &font, BgrColor &color, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("listFontDialog"));
    dialog.setWindowTitle(QStringLiteral("Font"));
    auto *fonts = new QFontDialog(font, &dialog);
    // The font dialog has to act as an ordinary child widget here: a native dialog could not be
    // placed in the layout, its own buttons would compete with the shared ones, and without the
    // Qt::Widget flag it would open as a separate window.
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->setWindowFlags(Qt::Widget);
    BgrColor chosen = color;
    auto *colorPanel = new ColorChoicePanel;
    colorPanel->setObjectName(QStringLiteral("fontColorPanel"));
    colorPanel->setText(QStringLiteral("Color"));
    colorPanel->setColor(chosen);
    colorPanel->setMinimumSize(120, 24);
    // Capturing locals by reference works because the panel can be clicked only while exec() below
    // is running, when they all still exist. The choice is held in chosen, so a later Cancel
    // leaves the caller's colour alone.
    QObject::connect(colorPanel, &ColorChoicePanel::clicked, &dialog, [&] {
        BgrColor c = chosen;
        const QPoint at = colorPanel->mapToGlobal(QPoint(0, colorPanel->height()));
        if (selectColor(at.x(), at.y(), c, clWindowText, QStringLiteral("auto"))) {
            chosen = c;
            colorPanel->setColor(c);
        }
    });
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(colorPanel);
    bottom->addStretch(1);
    bottom->addWidget(box);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts, 1);
    layout->addLayout(bottom);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Read before returning, since the font widget is a child of the local dialog and is destroyed
    // with it.
    font = fonts->currentFont();
    color = chosen;
    return true;
}

} // namespace zorvo
