#pragma once
// The hex editor's Find and Replace dialogs and the requests they fill in.
// The requests live in the hex window, so a dialog opens with the entries of
// the previous search.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zorvo {

struct HexFindRequest {
    QString text;      // as typed
    QByteArray data;   // the typed text itself, or its hexadecimal reading
    bool ignoreCase = false;
    bool isText = false;
};

struct HexReplaceRequest {
    QString findText;
    QString replaceText;
    QByteArray findData;
    QByteArray replaceData;
    bool ignoreCase = false;
    bool findIsText = false;
    bool replaceIsText = false;
    bool replaceAll = false;
};

// "Find": the entry, "Find text" (three states: grey lets the entry decide)
// and "Ignore case".
class HexFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HexFindDialog(QWidget *parent = nullptr);
    void setRequest(const HexFindRequest &request);
    // The request after OK.
    void takeRequest(HexFindRequest &request) const;

    QLineEdit *findEdit = nullptr;
    QCheckBox *textCheck = nullptr;
    QCheckBox *ignoreCaseCheck = nullptr;
    QPushButton *findButton = nullptr;
    QPushButton *cancelButton = nullptr;
};

class HexReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HexReplaceDialog(QWidget *parent = nullptr);
    void setRequest(const HexReplaceRequest &request);
    void takeRequest(HexReplaceRequest &request) const;

    QLineEdit *findEdit = nullptr;
    QCheckBox *findTextCheck = nullptr;
    QCheckBox *ignoreCaseCheck = nullptr;
    QLineEdit *replaceEdit = nullptr;
    QCheckBox *replaceTextCheck = nullptr;
    QPushButton *replaceButton = nullptr;
    QPushButton *replaceAllButton = nullptr;
    QPushButton *cancelButton = nullptr;
    bool replaceAll = false;

private:
    void updateButtons();
};

// Shows the dialog modally; true after OK (Find) or Replace / Replace All,
// with the request updated. After Cancel the request is unchanged.
bool executeHexFind(HexFindRequest &request, QWidget *parent = nullptr);
bool executeHexReplace(HexReplaceRequest &request, QWidget *parent = nullptr);

// Tests answer the dialogs through these instead of a modal box: the hook
// gets the dialog filled from the request and returns the result it was
// closed with (QDialog::Accepted or Rejected).
struct HexDialogHooks {
    std::function<int(HexFindDialog &)> find;
    std::function<int(HexReplaceDialog &)> replace;
    // Save As: the chosen name for the proposed one (empty: cancelled).
    std::function<QString(const QString &proposed)> saveAs;
};
HexDialogHooks &hexDialogHooks();

} // namespace zorvo
