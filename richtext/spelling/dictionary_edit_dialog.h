#pragma once
// The editor of a language's added words and ignored words: two pages of one
// word a line. OK drops the blank lines of each list the user changed.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace zorvo {

class DictionaryEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DictionaryEditDialog(QWidget *parent = nullptr);

    QTabWidget *pages = nullptr;
    QPlainTextEdit *userWordsEdit = nullptr;    // "Added Words"
    QPlainTextEdit *ignoredWordsEdit = nullptr; // "Ignored Words"
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // Fills both lists; they count as unchanged afterwards.
    void setWords(const QStringList &userWords, const QStringList &ignoredWords);
    QStringList userWords() const;
    QStringList ignoredWords() const;
    bool userWordsModified() const;
    bool ignoredWordsModified() const;

    // OK: blank lines leave the changed lists, then the dialog is accepted.
    void acceptWords();
    // Removes the lines that are blank after trimming, from the bottom up.
    static void removeBlankLines(QPlainTextEdit *edit);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace zorvo
