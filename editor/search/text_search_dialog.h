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

class TextSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TextSearchDialog(QWidget *parent = nullptr);

    bool DirectionBackward() const;
    void SetDirectionBackward(bool on);
    bool MatchCase() const;
    void SetMatchCase(bool on);
    bool StartAtCaret() const;
    void SetStartAtCaret(bool on);
    bool SelectedOnly() const;
    void SetSelectedOnly(bool on);
    bool WholeWordsOnly() const;
    void SetWholeWordsOnly(bool on);
    QString FindText() const;
    void SetFindText(const QString &text);
    // The first 10 entries joined by CR LF; writing replaces every entry.
    QString FindHistory() const;
    void SetFindHistory(const QString &history);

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

    QString ReplaceWith() const;
    void SetReplaceWith(const QString &text);
    QString ReplaceHistory() const;
    void SetReplaceHistory(const QString &history);

    QComboBox *replaceTextCombo = nullptr;

protected:
    void updateHistories() override;
};

// Moves the combo box's text to the top of its items (case-sensitive
// de-duplication) and keeps it as the box's text; maxItems > 0 cuts the list.
void PushComboHistory(QComboBox *combo, const QString &text, int maxItems = 0);
