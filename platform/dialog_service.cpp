/*
 * Every question runs along one path: a public function fills a ShownDialog, runDialog either asks
 * the test hooks or opens a real Qt box, and the finished record, answer included, is appended to
 * a log. runCustomDialog does the same for dialogs that callers draw themselves. The hooks, queued
 * answers and log sit in one process-wide TestState, so they carry over from one dialog to the
 * next until cleared or reset. Installing a hook also switches hooked mode on, and it stays on
 * after the queues run empty.
 */
#include "platform/dialog_service.h"
#include "platform/message_box.h"
#include "platform/custom_dialog.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <deque>

namespace zorvo {

namespace {

struct TestState {
    // -1: decide by platform (no real boxes on the offscreen platform the
    // tests run on, where a modal box would wait forever); 0: real; 1: hooked.
    int testMode = -1;
    DialogService::Handler handler;
    std::deque<int> answers;
    std::deque<QString> inputs;
    bool hasAuto = false;
    int autoAnswer = mrNone;
    std::vector<ShownDialog> log;
};

TestState &dialogTestState()
{
    static TestState s;
    return s;
}

// An explicit mode wins over the platform check, so setTestMode(false) gives real boxes even on
// the offscreen platform.
bool hooked()
{
    const TestState &s = dialogTestState();
    if (s.testMode >= 0)
        return s.testMode == 1;
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// The answer of a dialog closed without a button: its Cancel button, else
// No, else OK; a dialog with none of these counts as cancelled.
int escapeResult(DlgButtons buttons)
{
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbOK)
        return mrOk;
    // Reached by sets such as mbAbortRetryIgnore: the result is mrCancel although no such button
    // was offered.
    return mrCancel;
}

// Sources are tried in a fixed order: handler, queued input (for Input dialogs), queued answers,
// auto answer, escape answer. A handler therefore leaves the queues untouched.
int answerFromHooks(ShownDialog &d)
{
    TestState &s = dialogTestState();
    if (s.handler)
        return s.handler(d);
    if (d.kind == ShownDialog::Input && !s.inputs.empty()) {
        d.input = s.inputs.front();
        s.inputs.pop_front();
        return mrOk;
    }
    // An Input dialog gets here when no input is queued, and then uses up a general answer: a
    // queued mrOk accepts the value that was offered, unchanged.
    if (!s.answers.empty()) {
        const int r = s.answers.front();
        s.answers.pop_front();
        return r;
    }
    if (s.hasAuto)
        return s.autoAnswer;
    return d.kind == ShownDialog::Input ? mrCancel : escapeResult(d.buttons);
}

QString &applicationTitleText()
{
    static QString title;
    return title;
}

// Title set by the program first, then Qt's display name, then the application name. An empty
// title counts as not set.
QString appCaption()
{
    if (!applicationTitleText().isEmpty())
        return applicationTitleText();
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

struct ButtonSpec {
    DlgButton flag;
    QMessageBox::StandardButton standard;
    int result;
};

// Table order decides which button showRealBox makes the default, whatever order the caller
// combined the flags in.
const ButtonSpec kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbAll, QMessageBox::YesToAll, mrAll}, // relabelled below
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrHelp},
    {mbClose, QMessageBox::Close, mrClose},
};

int showRealBox(const ShownDialog &d, QWidget *parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(d.caption);
    // The texts are the program's own plain messages; a file name with "<"
    // in it must not be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(d.text);
    switch (d.type) {
    case DlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case DlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case DlgType::Information: box.setIcon(QMessageBox::Information); break;
    case DlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case DlgType::Custom: break;
    }
    std::vector<std::pair<QAbstractButton *, int>> map;
    QAbstractButton *first = nullptr;
    for (const ButtonSpec &b : kButtons) {
        if (!(d.buttons & b.flag))
            continue;
        QAbstractButton *button;
        // mbAll gets a button of its own because mbYesToAll already uses the standard YesToAll
        // button; this way both can stand in one box and give different results.
        if (b.flag == mbAll)
            button = box.addButton(QObject::tr("&All"), QMessageBox::AcceptRole);
        else
            button = box.addButton(b.standard);
        map.emplace_back(button, b.result);
        // The first button added becomes the default, so mbYes | mbCancel makes Yes the answer to
        // Enter.
        if (!first)
            first = button;
    }
    // No known flag was set. An OK button is added so that the box can still be answered.
    if (map.empty()) {
        QAbstractButton *ok = box.addButton(QMessageBox::Ok);
        map.emplace_back(ok, mrOk);
        first = ok;
    }
    if (auto *pb = qobject_cast<QPushButton *>(first))
        box.setDefaultButton(pb);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    for (const auto &[button, result] : map)
        if (button == clicked)
            return result;
    // The clicked button matched no entry in the map, for instance because the box was closed
    // without one.
    return escapeResult(d.buttons);
}

// Takes the record by reference so that a handler or the input box can change d.input for the
// caller. The answer is stored before the copy goes into the log, and logging happens once the
// dialog has ended, so a dialog opened from within another is logged ahead of it.
int runDialog(ShownDialog &d, QWidget *parent)
{
    if (hooked()) {
        d.result = answerFromHooks(d);
    } else if (d.kind == ShownDialog::Input) {
        bool ok = false;
        const QString v = QInputDialog::getText(parent, d.caption, d.text,
                                                d.password ? QLineEdit::Password : QLineEdit::Normal,
                                                d.input, &ok);
        if (ok)
            d.input = v;
        d.result = ok ? mrOk : mrCancel;
    } else {
        d.result = showRealBox(d, parent);
    }
    dialogTestState().log.push_back(d);
    return d.result;
}

} // namespace

// showReal is called only when no hook is active, so under test the caller must rely on the
// returned result and on what the hook wrote into d, not on side effects of showReal.
int runCustomDialog(ShownDialog &d, const std::function<int()> &showReal)
{
    d.result = hooked() ? answerFromHooks(d) : showReal();
    dialogTestState().log.push_back(d);
    return d.result;
}

void DialogService::setApplicationTitle(const QString &title)
{
    applicationTitleText() = title;
}

QString DialogService::applicationTitle()
{
    return appCaption();
}

QString DialogService::captionFor(DlgType type)
{
    switch (type) {
    case DlgType::Warning: return QStringLiteral("Warning");
    case DlgType::Error: return QStringLiteral("Error");
    case DlgType::Information: return QStringLiteral("Information");
    case DlgType::Confirmation: return QStringLiteral("Confirm");
    case DlgType::Custom: break;
    }
    return appCaption();
}

void DialogService::showMessage(const QString &text, QWidget *parent)
{
    ShownDialog d;
    d.kind = ShownDialog::Message;
    d.text = text;
    d.caption = appCaption();
    d.type = DlgType::Custom;
    d.buttons = mbOK;
    runDialog(d, parent);
}

int DialogService::messageDlg(const QString &text, DlgType type, DlgButtons buttons, QWidget *parent)
{
    ShownDialog d;
    d.kind = ShownDialog::Question;
    d.text = text;
    d.caption = captionFor(type);
    d.type = type;
    // An empty set becomes OK here, before the hooks see it; otherwise the escape answer for 0
    // would be mrCancel instead of mrOk.
    d.buttons = buttons ? buttons : DlgButtons(mbOK);
    return runDialog(d, parent);
}

// Like messageDlg, but the caller supplies the caption instead of having it derived from the type.
int showMessageBox(const QString &text, const QString &caption, DlgType type, DlgButtons buttons, QWidget *parent)
{
    ShownDialog d;
    d.kind = ShownDialog::Question;
    d.text = text;
    d.caption = caption;
    d.type = type;
    d.buttons = buttons ? buttons : DlgButtons(mbOK);
    return runDialog(d, parent);
}

// Anything but mrYes is false. Closing the box gives mrNo, since the set has no Cancel.
bool DialogService::askYesNo(const QString &text, QWidget *parent)
{
    return messageDlg(text, DlgType::Confirmation, mbYesNo, parent) == mrYes;
}

bool DialogService::inputQuery(const QString &caption, const QString &prompt, QString &value, bool password,
                               QWidget *parent)
{
    ShownDialog d;
    d.kind = ShownDialog::Input;
    d.text = prompt;
    d.caption = caption;
    d.buttons = mbOKCancel;
    d.input = value;
    d.password = password;
    // The edited text reaches the caller only on mrOk; whatever a handler wrote into d.input is
    // dropped with any other result.
    if (runDialog(d, parent) != mrOk)
        return false;
    value = d.input;
    return true;
}

void DialogService::setHandler(Handler handler)
{
    dialogTestState().handler = std::move(handler);
    dialogTestState().testMode = 1;
}

void DialogService::queueAnswer(int result)
{
    dialogTestState().answers.push_back(result);
    dialogTestState().testMode = 1;
}

void DialogService::queueInput(const QString &value)
{
    dialogTestState().inputs.push_back(value);
    dialogTestState().testMode = 1;
}

void DialogService::setAutoAnswer(int result)
{
    dialogTestState().hasAuto = true;
    dialogTestState().autoAnswer = result;
    dialogTestState().testMode = 1;
}

// Changes the mode alone: handler, queued answers and log are kept. After false, the next hook
// that is installed switches hooked mode on again.
void DialogService::setTestMode(bool on)
{
    dialogTestState().testMode = on ? 1 : 0;
}

bool DialogService::testMode()
{
    return hooked();
}

QStringList DialogService::messages()
{
    QStringList out;
    for (const ShownDialog &d : dialogTestState().log)
        out.append(d.text);
    return out;
}

// Refers to the live log. References to its elements must not be held across another dialog,
// because appending can move them, nor across clearMessages or resetTestHooks.
const std::vector<ShownDialog> &DialogService::shown()
{
    return dialogTestState().log;
}

void DialogService::clearMessages()
{
    dialogTestState().log.clear();
}

void DialogService::resetTestHooks()
{
    // Mode returns to -1, so the platform decides again. The application title is kept outside
    // TestState and survives.
    dialogTestState() = TestState{};
}

} // namespace zorvo
