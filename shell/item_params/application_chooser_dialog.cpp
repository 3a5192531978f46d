/*
 * Lets the user assign a default and an alternative item kind by moving captions from a catalogue
 * tree into two labels. The label texts are the only store of the choice: prepare() writes the
 * kinds' names into them, putInto() replaces them, and defaultKind() and alternativeKind()
 * translate them back after OK. m_defaultActive decides which label a double-click, Enter or
 * Delete works on, and m_changed decides whether closing asks first. One dialog is reused between
 * calls, so prepare() has to run before each showing to drop the previous state.
 */
#include "shell/item_params/application_chooser_dialog.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "platform/bgr_color.h"
#include "shell/data/tree_image_list.h"
#include "shell/item_params/application_catalogue.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

namespace {

// Turns null by itself when the dialog is destroyed, for instance together with a parent given in
// chooseApplication(); instance() then makes a new one.
QPointer<ApplicationChooserDialog> g_applicationChooserDialog;
// Holds the catalogue's image number in column 0 of each tree item, since the icon alone could not
// tell putInto() whether the item may be chosen.
constexpr int ImageRole = Qt::UserRole;
constexpr int TopPanelHeight = 96;
constexpr int GroupTop = 24;

QString kindLabelText(ItemKind kind)
{
    return kind == ItemKind::None ? QString() : itemKindName(kind);
}

ItemKind kindOfLabel(const QLabel *label)
{
    return kindFromName(label->text());
}

// The ignored horizontal size hint keeps a long caption from widening its group. The label has no
// parent until the group's row layout takes it in.
QLabel *framedLabel(const QString &name)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumHeight(22);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return l;
}

// A QLabel has no clicked signal, so the press on this panel is handled in eventFilter().
QLabel *clearPanel(const QString &name)
{
    auto *l = new QLabel(QStringLiteral("clear"));
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(40, 22);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

} // namespace

const QString ApplicationChooserDialog::NoChangeQuestion =
    QStringLiteral("You didn't made any changes\nStill want to close this dialog ?");

ApplicationChooserDialog::ApplicationChooserDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("applicationChooserDialog"));
    setWindowTitle(QStringLiteral("Associated Applications"));

    topPanel = new QWidget;
    topPanel->setObjectName(QStringLiteral("topPanel"));
    topPanel->setFixedHeight(TopPanelHeight);
    topPanel->installEventFilter(this);

    fileNameLabel = new QLabel(topPanel);
    fileNameLabel->setObjectName(QStringLiteral("fileNameLabel"));
    fileNameLabel->setAlignment(Qt::AlignCenter);

    // The label, button and clear panel are passed as references to pointers, so each call fills
    // the dialog's own members. The group itself is only parented to topPanel, which has no
    // layout; layoutGroups() places it.
    auto makeGroup = [this](const QString &title, const QString &name, QLabel *&label, QToolButton *&button,
                            QLabel *&clear, const QString &labelName, const QString &buttonName,
                            const QString &clearName) {
        auto *group = new QGroupBox(title, topPanel);
        group->setObjectName(name);
        label = framedLabel(labelName);
        button = new QToolButton;
        button->setObjectName(buttonName);
        button->setText(QStringLiteral("<<"));
        button->setAutoRaise(true);
        clear = clearPanel(clearName);
        auto *row = new QHBoxLayout(group);
        row->setContentsMargins(6, 4, 6, 6);
        row->addWidget(button);
        row->addWidget(label, 1);
        row->addWidget(clear);
        group->installEventFilter(this);
        label->installEventFilter(this);
        clear->installEventFilter(this);
        return group;
    };
    defaultGroup = makeGroup(QStringLiteral("Default Application"), QStringLiteral("defaultGroup"), defaultLabel,
                             defaultButton, clearDefaultPanel, QStringLiteral("defaultLabel"),
                             QStringLiteral("defaultButton"), QStringLiteral("clearDefaultPanel"));
    alternativeGroup = makeGroup(QStringLiteral("Alternative Application"), QStringLiteral("alternativeGroup"),
                                 alternativeLabel, alternativeButton, clearAlternativePanel,
                                 QStringLiteral("alternativeLabel"), QStringLiteral("alternativeButton"),
                                 QStringLiteral("clearAlternativePanel"));
    defaultButton->setToolTip(QStringLiteral("Default Application"));
    alternativeButton->setToolTip(QStringLiteral("Alternative Application"));
    // Each button fills its own group, whichever one is active, and leaves the active group as it
    // was. With no current item, putInto() gets null and does nothing.
    connect(defaultButton, &QToolButton::clicked, this, [this] { putInto(defaultLabel, applicationTree->currentItem()); });
    connect(alternativeButton, &QToolButton::clicked, this,
            [this] { putInto(alternativeLabel, applicationTree->currentItem()); });

    applicationTree = new QTreeWidget;
    applicationTree->setObjectName(QStringLiteral("applicationTree"));
    applicationTree->setHeaderHidden(true);
    applicationTree->setRootIsDecorated(false);
    applicationTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    applicationTree->setIconSize(QSize(TreeImageList::Size, TreeImageList::Size));
    QPalette pal = applicationTree->palette();
    pal.setColor(QPalette::Base, bgrToQColor(clInfoBk));
    applicationTree->setPalette(pal);
    applicationTree->installEventFilter(this);
    connect(applicationTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { chooseItem(item); });
    buildCatalogue();

    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("okButton"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Enter chooses an entry; it must not close the dialog.
    okButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(topPanel);
    layout->addWidget(applicationTree, 1);
    layout->addLayout(buttons);
    resize(520, 520);
    // m_defaultActive already starts as true; this call is for the highlight, and it needs both
    // groups to exist.
    setDefaultActive(true);
}

ApplicationChooserDialog *ApplicationChooserDialog::instance()
{
    if (!g_applicationChooserDialog)
        g_applicationChooserDialog = new ApplicationChooserDialog;
    return g_applicationChooserDialog;
}

// Unlike instance(), this creates nothing and may return null.
ApplicationChooserDialog *ApplicationChooserDialog::existing()
{
    return g_applicationChooserDialog;
}

// Builds three levels: root, categories and entries. The root and the categories store image 0,
// which isChoosable() refuses, so a double-click or Enter on a heading puts nothing into a label.
void ApplicationChooserDialog::buildCatalogue()
{
    const TreeImageList &images = TreeImageList::shared();
    auto *root = new QTreeWidgetItem(applicationTree, {appcatalogue::rootCaption()});
    root->setData(0, ImageRole, 0);
    root->setIcon(0, images.icon(0));
    for (const ApplicationCategory &category : appcatalogue::categories()) {
        auto *c = new QTreeWidgetItem(root, {category.caption});
        c->setData(0, ImageRole, 0);
        c->setIcon(0, images.icon(0));
        for (const ApplicationEntry &entry : category.entries) {
            auto *e = new QTreeWidgetItem(c, {entry.caption});
            e->setData(0, ImageRole, entry.image);
            e->setIcon(0, images.icon(entry.image));
        }
    }
    root->setExpanded(true);
}

// Both texts must match exactly. An empty caption returns the category item itself, and null means
// that nothing matched.
QTreeWidgetItem *ApplicationChooserDialog::findEntry(const QString &category, const QString &caption) const
{
    QTreeWidgetItem *root = applicationTree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem *c = root->child(i);
        if (c->text(0) != category)
            continue;
        if (caption.isEmpty())
            return c;
        for (int j = 0; j < c->childCount(); ++j)
            if (c->child(j)->text(0) == caption)
                return c->child(j);
    }
    return nullptr;
}

void ApplicationChooserDialog::prepare(ItemKind kind1, ItemKind kind2, const QString &caption, bool defaultActive)
{
    defaultLabel->setText(kindLabelText(kind1));
    alternativeLabel->setText(kindLabelText(kind2));
    fileNameLabel->setText(caption);
    setDefaultActive(defaultActive);
    // Reset for each showing, or a choice made in an earlier one would suppress the question on
    // closing.
    m_changed = false;
}

ItemKind ApplicationChooserDialog::defaultKind() const
{
    return kindOfLabel(defaultLabel);
}

ItemKind ApplicationChooserDialog::alternativeKind() const
{
    return kindOfLabel(alternativeLabel);
}

// Marks the active group with a tinted background; m_changed is not affected.
void ApplicationChooserDialog::setDefaultActive(bool active)
{
    m_defaultActive = active;
    QGroupBox *on = active ? defaultGroup : alternativeGroup;
    QGroupBox *off = active ? alternativeGroup : defaultGroup;
    QPalette pal = off->parentWidget()->palette();
    // The inactive group must get the panel's palette before the next lines tint this same copy
    // for the active one.
    off->setPalette(pal);
    off->setAutoFillBackground(false);
    pal.setColor(QPalette::Window, bgrToQColor(clInfoBk));
    on->setPalette(pal);
    // A child widget does not paint its Window colour unless this is on, so the tint would not
    // show.
    on->setAutoFillBackground(true);
}

// Ignores null and items that cannot be chosen. Picking the caption already shown still counts as
// a change, so the user can confirm the present value without being asked on closing.
void ApplicationChooserDialog::putInto(QLabel *label, QTreeWidgetItem *item)
{
    if (!item || !appcatalogue::isChoosable(item->data(0, ImageRole).toInt()))
        return;
    label->setText(item->text(0));
    m_changed = true;
}

bool ApplicationChooserDialog::chooseItem(QTreeWidgetItem *item)
{
    QLabel *label = m_defaultActive ? defaultLabel : alternativeLabel;
    const QString before = label->text();
    const bool wasChanged = m_changed;
    putInto(label, item);
    // putInto() returns nothing, so its effect is read from what it leaves behind: the flag
    // turning true or a different text.
    return m_changed != wasChanged || label->text() != before;
}

// Guards both ways out. After a change the dialog closes at once; otherwise any answer but Yes
// keeps it open.
bool ApplicationChooserDialog::mayClose()
{
    if (m_changed)
        return true;
    return DialogService::messageDlg(NoChangeQuestion, DlgType::Confirmation, mbYesNo, this) == mrYes;
}

void ApplicationChooserDialog::accept()
{
    if (mayClose())
        QDialog::accept();
}

// Escape and the window's close button arrive here too, so they ask the same question as Cancel.
void ApplicationChooserDialog::reject()
{
    if (mayClose())
        QDialog::reject();
}

bool ApplicationChooserDialog::selectApplication(ItemKind &kind1, ItemKind &kind2, const QString &caption,
                                                 bool defaultActive)
{
    // Kinds that are no application (addresses, shortcuts) are not offered
    // back to the caller.
    if (!hasKindName(kind1))
        kind1 = ItemKind::None;
    if (!hasKindName(kind2))
        kind2 = ItemKind::None;
    prepare(kind1, kind2, caption, defaultActive);
    if (exec() != QDialog::Accepted)
        return false;
    // Even an untouched kind makes the round trip from kind to name and back.
    kind1 = defaultKind();
    kind2 = alternativeKind();
    return true;
}

bool ApplicationChooserDialog::chooseApplication(ItemKind &kind1, ItemKind &kind2, const QString &caption,
                                                 bool defaultActive, QWidget *parent)
{
    ApplicationChooserDialog *d = instance();
    // Passing the flags keeps the dialog a window of its own, as setParent() without them would
    // embed it in the parent. Reparenting also hides a widget, so a visible dialog is left alone.
    if (parent && d->parentWidget() != parent && !d->isVisible())
        d->setParent(parent, d->windowFlags());
    return d->selectApplication(kind1, kind2, caption, defaultActive);
}

void ApplicationChooserDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    layoutGroups();
}

// Splits the panel by hand. With a contents rectangle 500 wide and 96 high, each group is 245 wide
// and 72 high; the default one starts at x 0 and the alternative one at 499 - 245 = 254, which
// leaves a gap of 9.
void ApplicationChooserDialog::layoutGroups()
{
    const QRect r = topPanel->contentsRect();
    fileNameLabel->setGeometry(r.left(), r.top(), r.width(), GroupTop - 4);
    const int width = r.width() / 2 - 5;
    const int height = r.height() - GroupTop;
    defaultGroup->setGeometry(r.left(), r.top() + GroupTop, width, height);
    alternativeGroup->setGeometry(r.right() - width, r.top() + GroupTop, width, height);
}

bool ApplicationChooserDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == topPanel && event->type() == QEvent::Resize) {
        layoutGroups();
        // Returning false lets the panel still process its own resize.
        return false;
    }
    if (watched == applicationTree && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The current item may be null or a heading; the key is swallowed all the same, so it
            // never reaches the tree.
            chooseItem(applicationTree->currentItem());
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            // Emptying is no choice: the question on closing still comes.
            (m_defaultActive ? defaultLabel : alternativeLabel)->clear();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == clearDefaultPanel || watched == clearAlternativePanel) {
            (watched == clearDefaultPanel ? defaultLabel : alternativeLabel)->clear();
            // Clearing by mouse counts as a change, unlike the Delete key, so closing afterwards
            // does not ask.
            m_changed = true;
            // Ending the press here keeps it from reaching the group behind, so clearing a label
            // does not switch the active group.
            return true;
        }
        // A press on a group or its label only selects the target for later choices, and the event
        // then goes on as usual.
        if (watched == defaultGroup || watched == defaultLabel)
            setDefaultActive(true);
        else if (watched == alternativeGroup || watched == alternativeLabel)
            setDefaultActive(false);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvo
