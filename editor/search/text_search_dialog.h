#pragma once
// The replace command's dialogs: the search text with its options and
// direction, and (in the replace dialog) the replacement text. They hold no
// search logic; the editor fills them from the shared search state and reads
// them back after OK.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QRadioButton;
class QPushButton;

namespace zorvo {

class TextSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TextSearchDialog(QWidget *parent = nullptr);

    bool directionBackward() const;
    void setDirectionBackward(bool on);
    bool MatchCase() const;
    void setMatchCase(bool on);
    bool startAtCaret() const;
    void setStartAtCaret(bool on);
    bool selectedOnly() const;
    void setSelectedOnly(bool on);
    bool wholeWordsOnly() const;
    void setWholeWordsOnly(bool on);
    QString findText() const;
    void setFindText(const QString &text);
    // The first 10 entries joined by CR LF; writing replaces every entry.
    QString findHistory() const;
    void setFindHistory(const QString &history);

    QComboBox *searchTextCombo = nullptr;
    QCheckBox *caseSensitiveCheck = nullptr;
    QCheckBox *wholeWordsCheck = nullptr;
    QCheckBox *fromCaretCheck = nullptr;
    QCheckBox *selectedOnlyCheck = nullptr;
    QRadioButton *forwardRadio = nullptr;
    QRadioButton *backwardRadio = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    void accept() override;

protected:
    // Histories move only on OK.
    virtual void updateHistories();
    QGridLayout *textGrid = nullptr;
};

class TextReplaceDialog : public TextSearchDialog
{
    Q_OBJECT
public:
    explicit TextReplaceDialog(QWidget *parent = nullptr);

    QString replaceWith() const;
    void setReplaceWith(const QString &text);
    QString replaceHistory() const;
    void setReplaceHistory(const QString &history);

    QComboBox *replaceTextCombo = nullptr;

protected:
    void updateHistories() override;
};

// Moves the combo box's text to the top of its items (case-sensitive
// de-duplication) and keeps it as the box's text; maxItems > 0 cuts the list.
void pushComboHistory(QComboBox *combo, const QString &text, int maxItems = 0);

} // namespace zorvo
