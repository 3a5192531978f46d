#pragma once
// "Associated Applications": chooses the default and the alternative item
// kind of a tree item or an association row from a fixed catalogue of
// applications. Each of the two groups shows a kind's name; a chosen entry's
// caption goes into the active group, and OK turns both names back into kinds.
#include <QDialog>

#include "shell/data/item_kinds.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zorvo {

class ApplicationChooserDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ApplicationChooserDialog(QWidget *parent = nullptr);

    // The program's one dialog, made on first use.
    static ApplicationChooserDialog *instance();
    static ApplicationChooserDialog *existing();

    // Shows the dialog modally for the two kinds, with `caption` on top and
    // the default group active when `defaultActive`. Kinds outside 0..63 are
    // set to 0 first, whatever the outcome. OK: both kinds are taken from the
    // groups' names (0 for a name that is no kind); Cancel leaves them.
    bool selectApplication(ItemKind &kind1, ItemKind &kind2, const QString &caption, bool defaultActive);
    // The same with the program's dialog.
    static bool chooseApplication(ItemKind &kind1, ItemKind &kind2, const QString &caption, bool defaultActive,
                                  QWidget *parent = nullptr);

    // Fills the dialog without showing it (selectApplication does this
    // first); tests drive it from here.
    void prepare(ItemKind kind1, ItemKind kind2, const QString &caption, bool defaultActive);

    ItemKind defaultKind() const;
    ItemKind alternativeKind() const;
    bool isChanged() const { return m_changed; }
    bool isDefaultActive() const { return m_defaultActive; }
    void setDefaultActive(bool active);
    // Puts `item`'s caption into the active group when its image can be
    // chosen; true when it did.
    bool chooseItem(QTreeWidgetItem *item);
    // The catalogue entry with this caption under the category `category`.
    QTreeWidgetItem *findEntry(const QString &category, const QString &caption) const;

    QTreeWidget *applicationTree = nullptr;
    QWidget *topPanel = nullptr;
    QLabel *fileNameLabel = nullptr;
    QGroupBox *defaultGroup = nullptr;
    QGroupBox *alternativeGroup = nullptr;
    QLabel *defaultLabel = nullptr;
    QLabel *alternativeLabel = nullptr;
    QToolButton *defaultButton = nullptr;     // selected entry into the default group
    QToolButton *alternativeButton = nullptr; // selected entry into the alternative group
    QLabel *clearDefaultPanel = nullptr;
    QLabel *clearAlternativePanel = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    static const QString NoChangeQuestion;

public slots:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildCatalogue();
    void layoutGroups();
    void putInto(QLabel *label, QTreeWidgetItem *item);
    bool mayClose();

    bool m_changed = false;
    bool m_defaultActive = true;
};

} // namespace zorvo
