#pragma once
// The language box of the rich-text editor: "No Spellcheck" and one item per
// installed dictionary, each with the picture of its speller. Choosing an
// item configures the attached spell checker; "No Spellcheck" leaves it as it
// is (the editor then stops checking).
#include <QComboBox>
#include <QPixmap>
#include <vector>

#include "richtext/spelling/spell_language.h"

namespace zorvo {

class SpellChecker;

class SpellLanguageComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit SpellLanguageComboBox(QWidget *parent = nullptr);

    LangOption langOption() const { return m_langOption; }
    // Names the items anew.
    void setLangOption(LangOption option);

    SpellChecker *spellChecker() const { return m_checker; }
    // Attaches the checker and applies the current item to it.
    void setSpellChecker(SpellChecker *checker);

    // Selects an item and applies it, also when it was selected already.
    void setItemIndex(int index);
    // Fills the list from the installed spellers and selects item 0.
    void fillList();

    const std::vector<SpellLanguageItem> &languageItems() const { return m_items; }
    const SpellLanguageRecord &record(int index) const;
    const SpellLanguageRecord &currentRecord() const { return record(currentIndex()); }

    // The picture of a speller kind's items.
    static QPixmap spellerPicture(SpellerType type);

    static constexpr int ItemHeight = 18;

private:
    void applyCurrentItem();

    std::vector<SpellLanguageItem> m_items;
    SpellChecker *m_checker = nullptr;
    LangOption m_langOption = LangOption::Localized;
};

} // namespace zorvo
