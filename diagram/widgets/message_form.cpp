/*
 * Builds the program's message, question, input and file dialogs. The message and input functions
 * describe themselves in a ShownDialog and pass it to runCustomDialog with a callback that builds
 * and runs the real window, so the widgets exist only while that callback runs. Message windows
 * are laid out by hand from font-based units and a shared button table, which fixes captions,
 * results and order. The file dialogs translate a "description|patterns" filter string into Qt's
 * form, run through a replaceable hook, and write to the caller's file name only after a choice
 * was made.
 */
#include "diagram/widgets/message_form.h"

#include "platform/custom_dialog.h"

#include "platform/small_helpers.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace zorvo {

namespace diagram {

namespace {

// The order here is the order of the buttons from left to right. Captions carry "&" for the
// shortcut key, which is removed wherever a caption is measured or used as an object name.
const StyleButtonInfo kButtons[] = {
    {mbYes, "&Yes", mrYes},
    {mbNo, "&No", mrNo},
    {mbYesToAll, "Yes to &All", mrYesToAll},
    {mbNoToAll, "N&o to All", mrNoToAll},
    {mbAll, "&All", mrAll},
    {mbOK, "OK", mrOk},
    {mbAbort, "&Abort", mrAbort},
    {mbRetry, "&Retry", mrRetry},
    {mbIgnore, "&Ignore", mrIgnore},
    {mbCancel, "Cancel", mrCancel},
    {mbHelp, "&Help", mrNone},
};
constexpr int kButtonCount = int(sizeof kButtons / sizeof kButtons[0]);

// Dialog units of a font: a quarter of the average letter width across, an
// eighth of the text height down.
struct DialogUnits {
    int charWidth;
    int charHeight;
    // Both values are kept at 1 or more, so a degenerate font cannot collapse the layout to
    // nothing. The 52 is the number of letters measured.
    explicit DialogUnits(const QFont &font)
    {
        QFontMetrics fm(font);
        charWidth = std::max(1, fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
        charHeight = std::max(1, fm.height());
    }
    // Multiplies before dividing to keep precision: with charWidth 7, x(50) is 350 / 4 = 87, and
    // with charHeight 16, y(14) is 224 / 8 = 28.
    int x(int units) const { return units * charWidth / 4; }
    int y(int units) const { return units * charHeight / 8; }
};

// The available area leaves out space such as task bars. The fixed rectangle serves when there is
// no screen, so callers always get a usable size.
QRect screenArea(QWidget *parent)
{
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Uses the widget's current size, so call it after the size is set. The parent only selects the
// screen; the widget is centred on that screen, not on the parent.
void centreOnScreen(QWidget *w, QWidget *parent)
{
    const QRect area = screenArea(parent);
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

QString appTitle()
{
    return DialogService::captionFor(DlgType::Custom);
}

// The function's static holds the one hook for the whole program. It starts empty, which makes
// runFileDialog show the real dialog.
FileDialogHook &fileDialogHook()
{
    static FileDialogHook hook;
    return hook;
}

// The extension of the first pattern of the pair-th filter entry (1-based),
// empty for "*" or "*.*".
QString filterPairExtension(const QString &filter, int pair)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Descriptions and patterns alternate, so pair 1 has its patterns at index 1 and pair 2 at
    // index 3. In "Icons|*.ico;*.cur|All|*.*" pair 1 gives "ico" and pair 2 gives an empty string.
    const int index = (pair - 1) * 2 + 1;
    // Pair 0 arrives when the caller found no matching filter, and it yields no extension.
    if (pair < 1 || index >= parts.size())
        return {};
    const QString first = parts[index].split(QLatin1Char(';')).value(0).trimmed();
    const int dot = first.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString ext = first.mid(dot + 1);
    return ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) ? QString() : ext;
}

QString initialFolderOf(const QString &fileName)
{
    const QString path = QFileInfo(fileName).path();
    // QFileInfo reports "." for a bare name; that becomes empty so the dialog keeps its own
    // starting folder. A typed "./a.ico" contains a slash and keeps the ".".
    return path == QLatin1String(".") && !fileName.contains(QLatin1Char('/')) ? QString() : path;
}

bool endsInSeparator(const QString &name)
{
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
}

void applyCommonOptions(QFileDialog &dialog, const QString &filter, FileDialogOptions options)
{
    // Qt's own dialog is used rather than the system's.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(qtNameFilters(filter));
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Qt asks before overwriting by default, so the question has to be switched off when the
    // caller did not request it.
    if (!(options & ofOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
}

} // namespace

// Gives out the static table itself, which stays valid for the whole run; count receives its
// length.
const StyleButtonInfo *styleButtonTable(int &count)
{
    count = kButtonCount;
    return kButtons;
}

MessageForm::MessageForm(QWidget *parent) : QDialog(parent)
{
    // Set in the constructor because createStyleMessageDialog derives its measures from the form's
    // font.
    setFont(QApplication::font("QMessageBox"));
}

QString MessageForm::messageText() const
{
    return textLabel ? textLabel->text() : QString();
}

void MessageForm::reject()
{
    // Escape and the close box answer as the cancel button would.
    done(cancelBtn ? cancelBtn->property("modalResult").toInt() : int(mrCancel));
}

// Returns a form that is ready to run but not shown. The caller owns it, and a parent, if given,
// would delete it as well. All sizes are worked out first, then the icon, text and buttons are
// placed at fixed positions.
MessageForm *createStyleMessageDialog(const QString &msg, DlgType type, DlgButtons buttons, QWidget *parent)
{
    // A set with none of the eleven low bits would give a dialog without buttons, so it becomes a
    // single OK.
    if (!(buttons & ((1u << 11) - 1)))
        buttons = mbOK;
    auto *form = new MessageForm(parent);
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint);
    form->setLayoutDirection(QApplication::layoutDirection());
    const DialogUnits du(form->font());
    const int hMargin = du.x(8), vMargin = du.y(8), hSpacing = du.x(10), vSpacing = du.y(10);
    const int buttonHeight = du.y(14), buttonSpacing = du.x(4);

    QFontMetrics fm(form->font());
    // All buttons share one width: at least 50 units, or the widest requested caption plus 8
    // pixels. This pass must finish before the row can be measured.
    int buttonWidth = du.x(50);
    int count = 0;
    for (const StyleButtonInfo &b : kButtons) {
        if (!(buttons & b.flag))
            continue;
        ++count;
        buttonWidth = std::max(buttonWidth, fm.horizontalAdvance(QString::fromLatin1(b.caption).remove(QLatin1Char('&'))) + 8);
    }

    // SP_CustomBase stands for "no icon", and Custom keeps it.
    QStyle::StandardPixmap iconKind = QStyle::SP_CustomBase;
    switch (type) {
    case DlgType::Warning: iconKind = QStyle::SP_MessageBoxWarning; break;
    case DlgType::Error: iconKind = QStyle::SP_MessageBoxCritical; break;
    case DlgType::Information: iconKind = QStyle::SP_MessageBoxInformation; break;
    case DlgType::Confirmation: iconKind = QStyle::SP_MessageBoxQuestion; break;
    case DlgType::Custom: break;
    }
    const bool withIcon = iconKind != QStyle::SP_CustomBase;

    const QRect area = screenArea(parent);
    // Tabs become eight spaces before measuring, and the label shows the same string, so the
    // measured size fits the text shown.
    const QString expanded = QString(msg).replace(QLatin1Char('\t'), QStringLiteral("        "));
    // The text wraps at half the screen width, but not below 100 pixels; the height of 100000 is
    // only a limit large enough not to matter.
    QRect textRect = fm.boundingRect(QRect(0, 0, std::max(100, area.width() / 2), 100000),
                                     Qt::TextWordWrap | Qt::AlignLeft, expanded);
    int textLeft = 0;
    int textHeight = textRect.height();
    if (withIcon) {
        textLeft = 32 + hSpacing;
        // A short text still reserves the icon's 32 pixels, so the buttons do not run into it.
        textHeight = std::max(textHeight, 32);
    }
    // There is one gap fewer than buttons: two buttons of 87 with a gap of 7 take 181 pixels. The
    // count is at least 1 when a requested flag is in the table.
    const int rowWidth = count * buttonWidth + (count - 1) * buttonSpacing;
    const int clientWidth = std::max(textLeft + textRect.width(), rowWidth) + 2 * hMargin;
    const int clientHeight = buttonHeight + textHeight + vSpacing + 2 * vMargin;
    form->setFixedSize(clientWidth, clientHeight);
    form->setWindowTitle(DialogService::captionFor(type));

    if (withIcon) {
        auto *icon = new QLabel(form);
        icon->setObjectName(QStringLiteral("Image"));
        icon->setPixmap(form->style()->standardIcon(iconKind, nullptr, form).pixmap(32, 32));
        icon->setGeometry(hMargin, vMargin, 32, 32);
        form->iconShown = true;
    }
    auto *label = new QLabel(form);
    label->setObjectName(QStringLiteral("Message"));
    label->setTextFormat(Qt::PlainText); // "&" and "<" stay as typed
    label->setWordWrap(true);
    label->setText(expanded);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The two extra pixels keep the label from wrapping earlier than the measurement did.
    label->setGeometry(hMargin + textLeft, vMargin, textRect.width() + 2, textHeight);
    form->textLabel = label;

    int x = (clientWidth - rowWidth) / 2;
    const int y = textHeight + vSpacing + vMargin;
    QPushButton *ok = nullptr, *yes = nullptr, *retry = nullptr, *cancel = nullptr, *no = nullptr;
    for (const StyleButtonInfo &b : kButtons) {
        if (!(buttons & b.flag))
            continue;
        auto *button = new QPushButton(QString::fromLatin1(b.caption), form);
        // The object name is the caption without "&" and spaces, so "Yes to &All" becomes
        // "YestoAll".
        button->setObjectName(QString::fromLatin1(b.caption).remove(QLatin1Char('&')).remove(QLatin1Char(' ')));
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        // Buttons in a QDialog are auto-default unless told otherwise and would take over the
        // Enter key when focused; the default is set explicitly below.
        button->setAutoDefault(false);
        // Read back by MessageForm::reject, so that Escape gives the same result as the cancel
        // button.
        button->setProperty("modalResult", b.result);
        x += buttonWidth + buttonSpacing;
        form->buttonList.append(button);
        switch (b.flag) {
        case mbOK: ok = button; break;
        case mbYes: yes = button; break;
        case mbRetry: retry = button; break;
        case mbCancel: cancel = button; break;
        case mbNo: no = button; break;
        default: break;
        }
        if (b.flag == mbHelp) {
            // There is no help file; the button keeps the dialog open.
            QObject::connect(button, &QPushButton::clicked, form, [] {});
        } else {
            const int result = b.result;
            QObject::connect(button, &QPushButton::clicked, form, [form, result] { form->done(result); });
        }
    }
    // Enter picks OK, then Yes, then Retry; with none of them there is no default. Escape picks
    // Cancel, then No, then OK. A Yes/No box thus defaults to Yes and answers mrNo on Escape.
    form->defaultBtn = ok ? ok : yes ? yes : retry;
    form->cancelBtn = cancel ? cancel : no ? no : ok;
    if (form->defaultBtn) {
        form->defaultBtn->setDefault(true);
        form->defaultBtn->setFocus();
    }
    centreOnScreen(form, parent);
    return form;
}

// A negative coordinate keeps the centred position on that axis, so (100, -1) moves the form
// sideways only.
int styleMessageDlgPos(const QString &msg, DlgType type, DlgButtons buttons, int x, int y, QWidget *parent)
{
    ShownDialog d;
    d.kind = ShownDialog::Question;
    d.text = msg;
    d.caption = DialogService::captionFor(type);
    d.type = type;
    // Mirrors the fallback in createStyleMessageDialog for an empty set, so the description names
    // the OK button the form would show.
    d.buttons = buttons ? buttons : DlgButtons(mbOK);
    return runCustomDialog(d, [&] {
        // The form is deleted as soon as exec returns, without waiting for the parent to go.
        std::unique_ptr<MessageForm> form(createStyleMessageDialog(msg, type, buttons, parent));
        if (x >= 0 || y >= 0)
            form->move(x >= 0 ? x : form->x(), y >= 0 ? y : form->y());
        return form->exec();
    });
}

int styleMessageDlg(const QString &msg, DlgType type, DlgButtons buttons, QWidget *parent)
{
    return styleMessageDlgPos(msg, type, buttons, -1, -1, parent);
}

void styleShowMessage(const QString &msg, QWidget *parent)
{
    ShownDialog d;
    d.kind = ShownDialog::Message;
    d.text = msg;
    d.caption = appTitle();
    d.type = DlgType::Custom;
    d.buttons = mbOK;
    // The result is dropped, since there is only one answer to give.
    runCustomDialog(d, [&] {
        std::unique_ptr<MessageForm> form(createStyleMessageDialog(msg, DlgType::Custom, mbOK, parent));
        return form->exec();
    });
}

// Returns true and changes value only when the answer is OK; on any other result value keeps its
// old text.
bool styleInputQuery(const QString &caption, const QString &prompt, QString &value, bool password,
                     int widthDialogUnits, QWidget *parent)
{
    ShownDialog d;
    d.kind = ShownDialog::Input;
    d.text = prompt;
    d.caption = caption;
    d.buttons = mbOKCancel;
    d.input = value;
    d.password = password;
    // The callback captures d by reference and leaves the typed text in d.input, which is read
    // after the call.
    const int result = runCustomDialog(d, [&] {
        QDialog form(parent);
        form.setWindowTitle(caption);
        const DialogUnits du(form.font());
        const int clientWidth = du.x(widthDialogUnits);
        auto *label = new QLabel(prompt, &form);
        label->setTextFormat(Qt::PlainText);
        label->move(du.x(8), du.y(8));
        label->adjustSize();
        auto *edit = new QLineEdit(value, &form);
        edit->setObjectName(QStringLiteral("Edit"));
        if (password)
            edit->setEchoMode(QLineEdit::Password);
        // Each row is placed from the real height of the one above, so a prompt of several lines
        // pushes the field and buttons down.
        const int editTop = label->y() + label->height() + du.y(3);
        edit->setGeometry(label->x(), editTop, clientWidth - 2 * label->x(), edit->sizeHint().height());
        edit->selectAll();
        const int buttonTop = editTop + edit->height() + du.y(9);
        auto *ok = new QPushButton(QObject::tr("OK"), &form);
        // The buttons sit on either side of the middle. With a client width of 315 and charWidth
        // 7, OK spans 67 to 154 and Cancel starts at 160.
        ok->setGeometry(clientWidth / 2 - du.x(2) - du.x(50), buttonTop, du.x(50), du.y(14));
        ok->setDefault(true);
        auto *cancel = new QPushButton(QObject::tr("Cancel"), &form);
        cancel->setGeometry(clientWidth / 2 + du.x(2), buttonTop, du.x(50), du.y(14));
        QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
        form.setFixedSize(clientWidth, buttonTop + du.y(14) + du.y(8));
        centreOnScreen(&form, parent);
        edit->setFocus();
        if (form.exec() != QDialog::Accepted)
            return int(mrCancel);
        // The text must be copied out here, because the field dies with the form when the callback
        // ends.
        d.input = edit->text();
        return int(mrOk);
    });
    if (result != mrOk)
        return false;
    value = d.input;
    return true;
}

// Works out the proposed name, default extension and filter position from a file name. An
// extension in the name replaces the current default; a name that ends in a separator proposes
// nothing.
SaveDialogDefaults saveDialogDefaults(const QString &fileName, const QString &filter,
                                      const QString &currentDefaultExtension)
{
    SaveDialogDefaults out;
    out.defaultExtension = currentDefaultExtension;
    const QString base = removeExtension(fileName);
    if (!base.isEmpty() && !endsInSeparator(base))
        out.proposedName = base;
    const QString ext = extractExtension(fileName);
    if (!ext.isEmpty())
        out.defaultExtension = ext;
    // Both sides are upper-cased, so the search ignores case.
    const QString key = QStringLiteral("*.") + out.defaultExtension.toUpper();
    const int at = filter.toUpper().indexOf(key);
    // The bars before the match give the 1-based pair. In "Bitmaps|*.bmp|Icons|*.ico" three bars
    // precede "*.ico", so 3 / 2 + 1 = 2. The empty check matters because the key would then be
    // just "*." and match the first pattern.
    if (at >= 0 && !out.defaultExtension.isEmpty())
        out.filterIndex = int(filter.left(at).count(QLatin1Char('|'))) / 2 + 1;
    return out;
}

QStringList qtNameFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Steps over whole pairs, so a trailing description without patterns is left out, as are pairs
    // with both parts empty.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            continue;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses that end an entry, so
        // the description's own shown patterns give way to the real list.
        QString description = parts[i].trimmed();
        const int open = int(description.lastIndexOf(QLatin1Char('(')));
        // "Icons (*.ico)|*.ico;*.cur" becomes "Icons (*.ico *.cur)". A description that is nothing
        // but parentheses is kept, since cutting it would leave it empty.
        if (description.endsWith(QLatin1Char(')')) && open > 0)
            description = description.left(open).trimmed();
        out.append(description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out;
}

// A hook that is set replaces exec entirely and decides the outcome; the callers then read the
// chosen files from the same dialog object.
bool runFileDialog(QFileDialog &dialog)
{
    if (fileDialogHook())
        return fileDialogHook()(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// Passing an empty hook brings the real dialog back.
void setFileDialogHook(FileDialogHook hook)
{
    fileDialogHook() = std::move(hook);
}

bool executeOpenDialog(QString &fileName, const QString &filter, FileDialogOptions options, QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    applyCommonOptions(dialog, filter, options);
    // Multiple selection takes precedence over ofFileMustExist; with neither, a name that does not
    // exist yet can be entered.
    dialog.setFileMode((options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                       : (options & ofFileMustExist) ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
    if (!fileName.isEmpty()) {
        // A name ending in a separator is a folder only, so no file is preselected.
        if (endsInSeparator(fileName)) {
            dialog.setDirectory(fileName);
        } else {
            const QString folder = initialFolderOf(fileName);
            if (!folder.isEmpty())
                dialog.setDirectory(folder);
            dialog.selectFile(QFileInfo(fileName).fileName());
        }
    }
    if (!runFileDialog(dialog))
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // With multiple selection the result is one string in which each name, the last included, is
    // followed by a line break: "a\r\nb\r\n". Callers have to split it.
    if (options & ofAllowMultiSelect) {
        fileName.clear();
        for (const QString &name : chosen)
            fileName += name + QStringLiteral("\r\n");
    } else {
        fileName = chosen.first();
    }
    return true;
}

bool executeSaveDialog(QString &fileName, const QString &filter, FileDialogOptions options, QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    applyCommonOptions(dialog, filter, options);
    QString defaultExtension;
    if (!fileName.isEmpty()) {
        if (endsInSeparator(fileName)) {
            dialog.setDirectory(fileName);
        } else {
            // No current default is passed, so the extension comes from the file name alone and
            // stays empty if it has none.
            const SaveDialogDefaults defaults = saveDialogDefaults(fileName, filter, QString());
            defaultExtension = defaults.defaultExtension;
            const QString folder = initialFolderOf(fileName);
            if (!folder.isEmpty())
                dialog.setDirectory(folder);
            if (!defaults.proposedName.isEmpty())
                dialog.selectFile(QFileInfo(defaults.proposedName).fileName());
            const QStringList filters = dialog.nameFilters();
            // filterIndex counts from 1 and Qt's list from 0. The filters must already be set by
            // applyCommonOptions; an index past the end leaves the selection as it is.
            if (defaults.filterIndex - 1 < filters.size())
                dialog.selectNameFilter(filters[defaults.filterIndex - 1]);
        }
    }
    if (!runFileDialog(dialog))
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    QString name = chosen.first();
    // A name typed without extension gets the chosen filter's extension, else
    // the default one.
    if (QFileInfo(name).suffix().isEmpty()) {
        // A filter that is not found gives -1 + 1 = 0, for which filterPairExtension returns
        // nothing, so the default extension applies. If that is empty too, the name stays without
        // one.
        const int pair = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
        QString ext = filterPairExtension(filter, pair);
        if (ext.isEmpty())
            ext = defaultExtension;
        if (!ext.isEmpty())
            name += QLatin1Char('.') + ext;
    }
    fileName = name;
    return true;
}

} // namespace diagram

} // namespace zorvo
