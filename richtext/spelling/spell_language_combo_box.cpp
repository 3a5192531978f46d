/*
 * Fills a drop-down box with the spelling languages and hands the chosen one to the attached
 * SpellChecker. fillList keeps m_items parallel to the rows, so a row number is also the index of
 * its record, and stores the speller kind as item data for the delegate that paints the rows. A
 * change of the current row reaches applyCurrentItem through the box's own signal. The code that
 * fills or renames the rows blocks signals, so that the checker is not configured as a side
 * effect.
 */
#include "richtext/spelling/spell_language_combo_box.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <exception>

#include "richtext/spelling/spell_checker.h"

// Q_INIT_RESOURCE must stand outside any namespace.
static void initSpellingPicturesResource()
{
    Q_INIT_RESOURCE(spelling_pictures);
}

namespace zorvo {

// Called by the constructor and by the static spellerPicture, which can be used before a box
// exists; the flag lets the registration run once.
static void initSpellingPictures()
{
    static bool done = false;
    if (!done) {
        done = true;
        ::initSpellingPicturesResource();
    }
}

namespace {

constexpr int SpellerRole = Qt::UserRole + 1;

// Draws an item: the speller's picture at the left, the name beside it.
class LanguageItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const bool selected = o.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(o.rect, selected ? o.palette.highlight() : o.palette.base());
        const QPixmap picture =
            SpellLanguageComboBox::spellerPicture(SpellerType(index.data(SpellerRole).toInt()));
        // The text starts 8 pixels after the picture's width: a picture 16 wide puts it at left +
        // 24 and takes 24 off the room for the name.
        painter->drawPixmap(o.rect.left() + 2, o.rect.top() + 1, picture);
        painter->setPen(selected ? o.palette.highlightedText().color() : o.palette.text().color());
        painter->setFont(o.font);
        const QRect textRect(o.rect.left() + picture.width() + 8, o.rect.top() + 2,
                             o.rect.width() - picture.width() - 8, o.rect.height() - 2);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(SpellLanguageComboBox::ItemHeight);
        return s;
    }
};

} // namespace

SpellLanguageComboBox::SpellLanguageComboBox(QWidget *parent) : QComboBox(parent)
{
    initSpellingPictures();
    setObjectName(QStringLiteral("spellLanguageComboBox"));
    setFixedSize(215, 24);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(font().pointSize());
    setFont(f);
    // The view does not own its delegate, so the box is made its parent and deletes it.
    setItemDelegate(new LanguageItemDelegate(this));
    setIconSize(QSize(16, 16));
    // The box applies an item before anyone else hears of the change.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { applyCurrentItem(); });
    fillList();
}

QPixmap SpellLanguageComboBox::spellerPicture(SpellerType type)
{
    initSpellingPictures();
    switch (type) {
    case SpellerType::MsOffice:
        return QPixmap(QStringLiteral(":/spelling/MSWordBitMap"));
    case SpellerType::Hunspell:
        return QPixmap(QStringLiteral(":/spelling/ISpellBitMap"));
    default:
        return QPixmap(QStringLiteral(":/spelling/Brasswick"));
    }
}

void SpellLanguageComboBox::fillList()
{
    // Adding the first row to an empty box selects it, which would signal a change and configure
    // the checker.
    const QSignalBlocker block(this);
    clear();
    m_items = spellLanguageItems(m_langOption);
    for (const SpellLanguageItem &item : m_items) {
        addItem(QIcon(spellerPicture(item.record.spellerType)), item.text);
        setItemData(count() - 1, int(item.record.spellerType), SpellerRole);
    }
    setCurrentIndex(0);
}

void SpellLanguageComboBox::setLangOption(LangOption option)
{
    m_langOption = option;
    const int index = currentIndex();
    const std::vector<SpellLanguageItem> items = spellLanguageItems(option);
    const QSignalBlocker block(this);
    for (size_t i = 0; i < items.size() && int(i) < count(); ++i)
        setItemText(int(i), items[i].text);
    // The new list replaces the old one only at equal length, so m_items still holds one record
    // per row.
    if (items.size() == m_items.size())
        m_items = items;
    setCurrentIndex(index);
}

const SpellLanguageRecord &SpellLanguageComboBox::record(int index) const
{
    // A static empty record lets the method return a reference for -1 (no current row) and for
    // indexes past the end.
    static const SpellLanguageRecord none;
    if (index < 0 || size_t(index) >= m_items.size())
        return none;
    return m_items[size_t(index)].record;
}

void SpellLanguageComboBox::setSpellChecker(SpellChecker *checker)
{
    m_checker = checker;
    applyCurrentItem();
}

void SpellLanguageComboBox::setItemIndex(int index)
{
    // Setting the index it already has emits no change signal, so the item is applied directly
    // here; otherwise the signal does it.
    if (index == currentIndex())
        applyCurrentItem();
    else
        setCurrentIndex(index);
}

void SpellLanguageComboBox::applyCurrentItem()
{
    const int index = currentIndex();
    // Row 0 is "No Spellcheck" and -1 means no row; neither touches the checker.
    if (!m_checker || index <= 0 || size_t(index) >= m_items.size())
        return;
    // A language the checker cannot take leaves it as it was.
    try {
        m_checker->configure(m_items[size_t(index)].record, itemText(index), m_langOption);
    } catch (const std::exception &) {
    }
}

} // namespace zorvo
