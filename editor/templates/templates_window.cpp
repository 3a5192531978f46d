/*
 * Shows template buttons in one shared window and sends a click on to the active child as command
 * 52. showTemplates creates the window when needed, finds or builds the page of a language record
 * and hides the other tabs; refreshTemplatesPage discards a page so that it is built from the
 * edited list. A page is tied to its record by the record's address, and a button carries only a
 * line index, which the receiver looks up in its own template list.
 */
#include "editor/templates/templates_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/highlight/highlighter_settings.h"
#include "editor/highlight/syntax_highlighter.h"
#include "editor/prefs/editor_preferences_dialog.h"
#include "editor/templates/template_list.h"
#include "platform/close_writers.h"
#include "platform/command_bus.h"
#include "platform/ini_file.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_names.h"

namespace zorvo {

namespace {

const QString Section = QStringLiteral("Templates form");
const char *const DataProperty = "templatesData";

QPointer<TemplatesWindow> &theTemplatesWindow()
{
    // The QPointer turns null when the window is destroyed, for instance with its parent, so a
    // later call with create set makes a new one instead of using a dangling pointer.
    static QPointer<TemplatesWindow> window;
    return window;
}

QFrame *line(QWidget *parent, QFrame::Shape shape, const QRect &bounds)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(bounds);
    return f;
}

} // namespace

// The window is a palette for the document being typed: it never takes the
// keyboard, so a click on a button (which a window manager would otherwise
// answer by activating this window, ahead of the program's own request to
// activate the editor again) leaves the typed keys going to the document.
TemplatesWindow::TemplatesWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowDoesNotAcceptFocus)
{
    // Written as the window goes, or by the program's close while it still
    // holds the settings file; never after that close.
    CloseWriters::add(this, [this] {
        if (settingsPath.isEmpty())
            return;
        IniFile ini(settingsPath);
        ini.writeInteger(Section, QStringLiteral("left"), x());
        ini.writeInteger(Section, QStringLiteral("top"), y());
        ini.updateFile();
    });
    setObjectName(QStringLiteral("form_templates"));
    setWindowTitle(QStringLiteral("Templates"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setFocusPolicy(Qt::NoFocus);
    pages->tabBar()->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(pages);
}

TemplatesWindow::~TemplatesWindow()
{
    // The stored function reads x() and y(), so it has to run here, while the widget still exists.
    CloseWriters::writeNow(this);
}

void TemplatesWindow::showEvent(QShowEvent *event)
{
    // Only the first show restores the saved position; later ones leave the window where the user
    // moved it. The settings path is read here, so it need not be known when the window is
    // constructed.
    if (m_firstActivation) {
        m_firstActivation = false;
        if (!settingsPath.isEmpty()) {
            const IniFile ini(settingsPath);
            move(ini.readInteger(Section, QStringLiteral("left"), 100), ini.readInteger(Section, QStringLiteral("top"), 100));
        } else {
            move(100, 100);
        }
    }
    QWidget::showEvent(event);
}

void TemplatesWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Hiding the window sends no close event, so the menu item is unticked only by a real close,
    // and not while the program itself is closing.
    if (!event->isAccepted() || appClosing)
        return;
    if (auto *main = qobject_cast<MainWindow *>(ChildWindow::mainForm()))
        if (QAction *item = main->menuItem(QLatin1String(MenuNames::showTemplatesAction)))
            item->setChecked(false);
}

std::function<ChildWindow *()> &TemplatesWindow::activeChild()
{
    static std::function<ChildWindow *()> hook;
    return hook;
}

int TemplatesWindow::pageOf(const HighlighterSettings *data) const
{
    // The address is only compared, never followed. buildPage refuses a null record, so a null
    // pointer matches no page.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->property(DataProperty).value<quintptr>() == reinterpret_cast<quintptr>(data))
            return i;
    return -1;
}

int TemplatesWindow::buildPage(HighlighterSettings *data)
{
    if (!data || !data->Templates || data->Templates->isEmpty())
        return -1;
    const QStringList &lines = *data->Templates;
    const QList<TemplateEntry> entries = parseTemplateEntries(lines);

    // Created without a parent; addTab below gives it to the tab widget.
    auto *page = new QWidget;
    page->setProperty(DataProperty, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    const QFontMetrics fm(page->font());
    const auto textWidth = [&fm](const QString &s) { return fm.horizontalAdvance(s); };
    const TemplatePageLayout layout = layoutTemplatePage(entries, textWidth, pages->width(), pages->height());

    // This walk must advance exactly as layoutTemplatePage counted: 16 pixels for each entry and a
    // new column at each break. With column widths 54 and 120 the columns start at x = 2 and x =
    // 60, and the page's minimum width is 60 + 120 + 4 = 184.
    int column = 0, x = 2, y = 2;
    const auto columnWidth = [&] { return layout.columnWidths.value(column, 4); };
    for (const TemplateEntry &e : entries) {
        const int w = columnWidth();
        switch (e.type) {
        case TemplateEntry::Separator:
            line(page, QFrame::HLine, QRect(x - 2, y, w + 4, 10));
            y += TemplateButtonHeight;
            break;
        case TemplateEntry::Template: {
            auto *b = new QToolButton(page);
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setGeometry(x, y, qMin(w, TemplateMaxColumnWidth), TemplateButtonHeight);
            b->setText(fitTemplateCaption(e.caption, w, textWidth));
            b->setProperty("templateLine", e.lineIndex);
            // Copied for the lambda, which outlives the entry list. The index is valid for the
            // list as it was when the page was built, so an edited list needs a new page.
            const int index = e.lineIndex;
            connect(b, &QToolButton::clicked, this, [this, index] { sendTemplate(index); });
            y += TemplateButtonHeight;
            break;
        }
        case TemplateEntry::ColumnBreak:
            line(page, QFrame::VLine, QRect(x + w, 0, 3, layout.contentHeight + 4));
            y = 2;
            x += w + 4;
            ++column;
            break;
        }
    }
    page->setMinimumSize(x + columnWidth() + 4, layout.contentHeight + 4);
    const QString language = data->highlighter ? data->highlighter->getLanguageName() : QString();
    const int index = pages->addTab(page, language);
    // The window grows to the page's client size.
    resize(qMax(width(), layout.clientWidth),
           qMax(height(), layout.clientHeight + pages->tabBar()->sizeHint().height()));
    return index;
}

void TemplatesWindow::sendTemplate(int lineIndex)
{
    ChildWindow *child = nullptr;
    // A hook that is set decides alone: when it returns null, the click is dropped and the main
    // window is not asked.
    if (activeChild())
        child = activeChild()();
    else if (auto *main = qobject_cast<MainWindow *>(ChildWindow::mainForm()))
        child = main->activeChild();
    if (!child)
        return;
    const bool accepts = child->childType == ctCodeEditor
                         || (child->childType == ctAcquisition && child->kind == ItemKind::SignalWorkbench);
    if (accepts)
        postChildCommand(child, ccInsertTemplate, lineIndex, this);
}

TemplatesWindow *templatesWindow(bool create)
{
    if (!theTemplatesWindow() && create) {
        theTemplatesWindow() = new TemplatesWindow(qobject_cast<QWidget *>(ChildWindow::mainForm()));
        // Templates edited in the preferences rebuild their page.
        EditorPreferencesDialog::templatesChanged() = [](HighlighterSettings *data) { refreshTemplatesPage(data); };
    }
    return theTemplatesWindow();
}

void showTemplates(HighlighterSettings *data, bool show)
{
    TemplatesWindow *w = templatesWindow(true);
    if (!show) {
        w->hide();
        return;
    }
    w->hlData = data;
    int page = w->pageOf(data);
    if (page < 0)
        page = w->buildPage(data);
    // A language without templates hides the window, so that another language's buttons are not
    // offered for this document.
    if (page < 0) {
        w->hide();
        return;
    }
    // Pages of other languages are kept with their tabs hidden, so going back to one needs no
    // rebuild.
    for (int i = 0; i < w->pages->count(); ++i)
        w->pages->setTabVisible(i, i == page);
    w->pages->setCurrentIndex(page);
    w->show();
}

void setTemplatesVisible(bool show)
{
    if (TemplatesWindow *w = templatesWindow())
        w->setVisible(show);
}

void refreshTemplatesPage(HighlighterSettings *data)
{
    TemplatesWindow *w = templatesWindow();
    if (!w)
        return;
    w->hlData = data;
    const int page = w->pageOf(data);
    // A language not shown yet has nothing to replace; its page will be built from the edited list
    // when it is first needed.
    if (page < 0)
        return;
    QWidget *old = w->pages->widget(page);
    // removeTab does not delete the page, so its pointer is fetched first and the widget deleted
    // afterwards, along with its buttons.
    w->pages->removeTab(page);
    delete old;
    // A hidden window stays hidden, and showTemplates then returns before building; the page is
    // made at the next show. If the edited list is empty, a visible window is hidden.
    showTemplates(data, w->isVisible());
}

} // namespace zorvo
