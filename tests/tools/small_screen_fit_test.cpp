// The main windows on a 1280 x 800 screen with the default panel widths:
// every control lies inside its window, no two buttons side by side overlap,
// and no caption, tab or column title is cut short.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>

#include "diagram/editor/diagram_editor_window.h"
#include "diagram/editor/property_editor.h"
#include "diagram/editor/save_with_backup.h"
#include "diagram/model/object_list.h"
#include "diagram/model/shape_objects.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/format/format_tool_panels.h"
#include "richtext/links/link_tools.h"
#include "richtext/picture/rich_pictures.h"
#include "richtext/report/report_tools.h"
#include "richtext/spelling/rich_spelling.h"
#include "richtext/tables/table_cell_tools.h"
#include "richtext/tables/table_dialog.h"
#include "richtext/tables/table_tools.h"
#include "shell/main_window/shortcut_button_bar.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/shortcuts/program_shortcuts_window.h"
#include "tests/shell/open_workbench_test.h"
#include "tools/hex/hex_editor_window.h"
#include "tools/hex/hex_options_dialog.h"
#include "tools/hex/hex_view.h"
#include "tools/xml/xml_editor_window.h"

using namespace zorvo;

using namespace openwb;

namespace {

// The order matters: "&&" is parked as a control character before the single "&" marks are
// dropped, then comes back as one "&". So "Cu&t && Paste" gives "Cut & Paste"; dropping the marks
// first would lose both.
QString shownText(QString text)
{
    // "&x" shows x underlined, "&&" one "&".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Names a widget in a message by its class, its object name and, for a button or label, its raw
// text with any "&" still in it, as in: QPushButton okButton "&OK".
QString nameOf(const QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName()
        + (text.isEmpty() ? QString() : QStringLiteral(" \"") + text + QLatin1Char('"'));
}

// Measures the visible widgets below one window and gathers what does not fit as text. Make one
// for a window that is already shown, call run() once and read faults; a second run() would add
// the same lines again, as nothing clears the list.
class FitCheck
{
public:
    explicit FitCheck(QWidget *window, const QString &what) : m_window(window), m_what(what) {}

    QStringList faults;

    void run()
    {
        // Layouts and resizes still waiting in the event queue must be done first, or old geometry
        // would be measured.
        QApplication::processEvents();
        const auto widgets = m_window->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            // Menus and dialogs are windows of their own, with their own coordinates, and are left
            // out here; the test checks a dialog by a FitCheck of its own.
            if (!w->isVisible() || w->isWindow() || behindActiveDocument(w))
                continue;
            checkInside(w);
            if (auto *l = qobject_cast<QLabel *>(w))
                checkLabel(l);
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                checkButton(b);
            else if (auto *t = qobject_cast<QTabBar *>(w))
                checkTabBar(t);
            else if (auto *h = qobject_cast<QHeaderView *>(w))
                checkHeader(h);
        }
        // findChildren does not return the window itself, so the buttons lying directly in it need
        // this call of their own.
        checkOverlaps(m_window);
        for (QWidget *w : widgets)
            if (w->isVisible() && !w->isWindow() && !behindActiveDocument(w))
                checkOverlaps(w);
    }

private:
    // Document windows other than the active one lie behind it.
    static bool behindActiveDocument(QWidget *w)
    {
        // The nearest document window around the widget decides, and the walk starts at the
        // widget, so the document window itself is covered too. A widget in no document window,
        // such as one in a side panel, counts as in front.
        for (QWidget *p = w; p; p = p->parentWidget())
            if (auto *sub = qobject_cast<QMdiSubWindow *>(p))
                return sub->mdiArea() && sub->mdiArea()->activeSubWindow() != sub;
        return false;
    }

    static bool isControl(QWidget *w)
    {
        // The base classes take in their kinds: a scroll bar is a QAbstractSlider, and check
        // boxes, radio buttons and tool buttons are QAbstractButtons.
        return qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QLabel *>(w)
            || qobject_cast<QAbstractSlider *>(w) || qobject_cast<QTabBar *>(w);
    }

    // A drawing or list that scrolls inside a view may be larger than it;
    // a control must be in sight.
    static bool scrollsInAView(QWidget *w)
    {
        if (isControl(w))
            return false;
        // The widget has to lie below the viewport. One placed beside it in the scroll area, such
        // as a table's header, does not scroll out of sight by design and is still checked.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(p); area && area->viewport()->isAncestorOf(w))
                return true;
        return false;
    }

    // Each line begins with what was being checked, because the test joins the lines of several
    // windows into one list.
    void fault(const QString &text) { faults << m_what + QStringLiteral(": ") + text; }

    // Inside the window and inside the part of every parent that shows it
    // (so a control scrolled or pushed out of sight counts as cut).
    void checkInside(QWidget *w)
    {
        // A widget without any area shows nothing that could be cut.
        if (w->width() <= 0 || w->height() <= 0 || scrollsInAView(w))
            return;
        // The part in sight begins as the whole window and is narrowed by each parent, all in the
        // window's coordinates. With a panel covering x 100 to 299, a button at x 280 that is 60
        // wide ends at 339 and is reported, though the window is wide enough for it.
        QRect shown = m_window->rect();
        for (QWidget *p = w->parentWidget(); p && p != m_window; p = p->parentWidget())
            shown &= QRect(p->mapTo(m_window, QPoint(0, 0)), p->size());
        const QRect r(w->mapTo(m_window, QPoint(0, 0)), w->size());
        if (!shown.contains(r))
            fault(nameOf(w) + QStringLiteral(" at %1,%2 %3x%4 is not inside the %5,%6 %7x%8 that shows it")
                                  .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                  .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height()));
    }

    // A label that wraps is judged by its height, any other by the width of its widest line.
    void checkLabel(QLabel *l)
    {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return;
        // The margin lies inside the frame on all four sides, so it is taken off the contents
        // rectangle before text is measured against it.
        const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        int indent = l->indent();
        // A negative indent means that QLabel picks one itself: half the width of an "x" when it
        // has a frame, none otherwise. The same rule is followed here to get the room the text
        // really has.
        if (indent < 0)
            indent = l->frameWidth() > 0 ? l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        const bool rich = l->textFormat() == Qt::RichText
            || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        // Wrapped text moves to a further line instead of running out at the side, so too little
        // room shows as missing height.
        if (l->wordWrap()) {
            if (l->heightForWidth(l->width()) > l->height())
                fault(nameOf(l) + QStringLiteral(" needs %1 pixels of height, has %2")
                                      .arg(l->heightForWidth(l->width())).arg(l->height()));
            return;
        }
        int needed = 0;
        if (rich) {
            // The width of the raw string would count the tags, so the text is laid out as a
            // document. The document's own margin is set to 0, as it would be added to the width.
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setDocumentMargin(0);
            doc.setHtml(l->text());
            needed = qCeil(doc.idealWidth());
        } else {
            // QLabel takes "&" as a shortcut mark when it has a buddy; without one the character
            // is painted and has to be counted.
            const QString text = l->buddy() ? shownText(l->text()) : l->text();
            for (const QString &line : text.split(QLatin1Char('\n')))
                needed = qMax(needed, l->fontMetrics().horizontalAdvance(line));
        }
        // With a contents width of 100 and an indent of 3 there is room for 97 pixels: a text of
        // 97 fits, one of 98 is reported.
        if (needed > cr.width() - indent)
            fault(nameOf(l) + QStringLiteral(" needs %1 pixels, has %2").arg(needed).arg(cr.width() - indent));
    }

    // Compares the caption's width with what is left of the button once frame, icon, indicator and
    // menu arrow have taken their share. A button without a caption passes.
    void checkButton(QAbstractButton *b)
    {
        const QString text = shownText(b->text());
        if (text.isEmpty())
            return;
        const int textWidth = b->fontMetrics().horizontalAdvance(text);
        int room = 0;
        // The icon's width and a gap of 4 pixels, so an icon 16 wide takes 20.
        const int iconRoom = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        if (auto *t = qobject_cast<QToolButton *>(b)) {
            // Such a button paints its icon and not its text. With no icon set the text is painted
            // after all, so that case goes on to be measured.
            if (t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull())
                return;
            room = t->width() - 2 * t->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, t);
            if (t->popupMode() == QToolButton::MenuButtonPopup)
                room -= t->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, t);
            // In the other styles the icon does not stand next to the text and takes none of its
            // width.
            if (t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                room -= iconRoom;
        } else {
            // The style works out the contents rectangle from this option, so it is filled from
            // the button as it is now.
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            // The part to ask for depends on the kind of button, as a check box or radio button
            // gives up width to its indicator.
            QStyle::SubElement element = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox *>(b))
                element = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<QRadioButton *>(b))
                element = QStyle::SE_RadioButtonContents;
            room = b->style()->subElementRect(element, &opt, b).width() - iconRoom;
            // A push button with a menu also paints an arrow, which takes room from the caption.
            if (auto *p = qobject_cast<QPushButton *>(b); p && p->menu())
                room -= p->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, p);
        }
        if (textWidth > room)
            fault(nameOf(b) + QStringLiteral(" needs %1 pixels for its text, has %2").arg(textWidth).arg(room));
    }

    void checkTabBar(QTabBar *t)
    {
        for (int i = 0; i < t->count(); ++i) {
            if (!t->isTabVisible(i))
                continue;
            const QRect r = t->tabRect(i);
            const QString name = QStringLiteral("tab \"%1\" of %2").arg(t->tabText(i), nameOf(t));
            // A tab scrolled out of the bar, wholly or partly, is reported once; measuring its
            // text as well would tell the same trouble twice.
            if (!t->rect().contains(r)) {
                fault(name + QStringLiteral(" lies outside its tab bar"));
                continue;
            }
            // The room for the text depends on the icon, the shape and the widgets at the sides of
            // the tab, so all of them go into the option before the style is asked.
            QStyleOptionTab opt;
            opt.initFrom(t);
            opt.rect = r;
            opt.text = t->tabText(i);
            opt.icon = t->tabIcon(i);
            opt.iconSize = t->iconSize();
            opt.shape = t->shape();
            opt.documentMode = t->documentMode();
            // A widget such as a close button can sit at either end of a tab and narrows the text
            // between them.
            if (QWidget *side = t->tabButton(i, QTabBar::LeftSide))
                opt.leftButtonSize = side->size();
            if (QWidget *side = t->tabButton(i, QTabBar::RightSide))
                opt.rightButtonSize = side->size();
            const int room = t->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, t).width();
            const int needed = t->fontMetrics().horizontalAdvance(shownText(t->tabText(i)));
            if (needed > room)
                fault(name + QStringLiteral(" needs %1 pixels, has %2").arg(needed).arg(room));
        }
    }

    void checkHeader(QHeaderView *h)
    {
        // A header without a model has no titles to read.
        if (!h->model())
            return;
        const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        const int sections = h->count();
        for (int i = 0; i < sections; ++i) {
            if (h->isSectionHidden(i))
                continue;
            const QString text = h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            // The model may give a title its own font, for instance a bold and wider one, which
            // then takes the place of the header's.
            QFont font = h->font();
            const QVariant modelFont = h->model()->headerData(i, h->orientation(), Qt::FontRole);
            if (modelFont.isValid())
                font = modelFont.value<QFont>();
            // The margin counts on both sides: a title 50 wide with a margin of 4 needs 58. Where
            // the sort mark stands, its size and one more margin are added.
            int needed = QFontMetrics(font).horizontalAdvance(text) + 2 * margin;
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i)
                needed += h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) + margin;
            // In a vertical header the section size is the height of a row, so the width its
            // titles have is that of the whole header.
            const int room = h->orientation() == Qt::Horizontal ? h->sectionSize(i) : h->width();
            if (needed > room)
                fault(QStringLiteral("column \"%1\" of %2 needs %3 pixels, has %4")
                          .arg(text, nameOf(h->parentWidget() ? h->parentWidget() : h))
                          .arg(needed)
                          .arg(room));
        }
    }

    // Compares direct children of one parent, whose geometries share the same coordinates. run()
    // calls it for the window and for every visible widget it checks, so buttons are compared
    // within each parent but not across different ones.
    void checkOverlaps(QWidget *parent)
    {
        QList<QAbstractButton *> buttons;
        for (QObject *o : parent->children())
            if (auto *b = qobject_cast<QAbstractButton *>(o); b && b->isVisible() && !b->isWindow())
                buttons << b;
        // Starting j after i takes each pair once. Buttons that merely touch pass: one covering x
        // 0 to 49 and the next from 50 share no pixel.
        for (int i = 0; i < buttons.size(); ++i)
            for (int j = i + 1; j < buttons.size(); ++j)
                if (buttons[i]->geometry().intersects(buttons[j]->geometry()))
                    fault(nameOf(buttons[i]) + QStringLiteral(" overlaps ") + nameOf(buttons[j]));
    }

    // Not owned; the window must outlive the check.
    QWidget *m_window;
    QString m_what;
};

// Puts each fault on an indented line of its own, starting on a new line after the test's own
// message; an empty list gives an empty string.
QString report(const QStringList &faults)
{
    return faults.isEmpty() ? QString() : QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "));
}

// Fixtures are set up anew for every test, while these tools are to be installed once in the
// process, so the static flag turns later calls into nothing.
void installRichTextTools()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    FormatToolPanels::install();
    LinkTools::install();
    TableCellTools::install();
    ReportTools::install();
    TableTools::install();
    RichSpelling::install();
    RichPictures::install();
}

class SmallScreenFit : public WorkbenchTest
{
protected:
    // The base class sets up first, as the folder and the settings path used below come from it.
    // The screen area has to be in place before a test makes its main window, which takes its
    // opening size from it.
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        settingsDir = dir.path() + QLatin1Char('/');
        MainWindow::setScreenAreaForTests(QRect(0, 0, 1280, 800));
        installRichTextTools();
        const QString ini = iniPath();
        // The factories stay registered after SetUp returns, so they hold the settings path by
        // value and not by reference to the local variable.
        ChildFactoryRegistry::registerFactory(
            ItemKind::HtmlRtfEditor,
            [ini](QWidget *parent) -> ChildWindow * { return new RichTextEditorWindow(ini, parent); });
        ChildFactoryRegistry::registerFactory(
            ItemKind::ProgramShortcuts,
            [ini](QWidget *parent) -> ChildWindow * { return new ProgramShortcutsWindow(ini, parent); });
        diagram::installDiagramEditor();
        installHexEditor();
        installXmlEditor();
    }
    void TearDown() override
    {
        // The empty rectangle takes the place of the 1280 x 800 one, so that tests run later in
        // the same process do not inherit the small screen.
        MainWindow::setScreenAreaForTests(QRect());
        WorkbenchTest::TearDown();
    }

    // The main window of a fresh settings file, at the size it opens with on
    // this screen.
    void showMainWindow(Workbench &wb)
    {
        // The window is moved to the corner first, as the test below compares position as well as
        // size, with the frame and title bar included. A failing ASSERT leaves this method but not
        // the test that called it.
        wb.w->move(0, 0);
        ASSERT_TRUE(QRect(0, 0, 1280, 800).contains(wb.w->frameGeometry())) << "the main window fits the screen";
        QApplication::processEvents();
        ASSERT_EQ(wb.w->dockSplitter->sizes().value(0), 100) << "the default panel width";
    }

    // The document's window, filling the document area as it opens.
    ChildWindow *open(Workbench &wb, const QString &file, ItemKind kind)
    {
        // Gives null when no window was opened; the caller reports that and goes on with the next
        // kind of document.
        ChildWindow *w = wb.opener()->openDocument(file, kind, 0, false);
        if (w) {
            // Maximized, the document takes the whole area between the panels, which is the room
            // its controls really get.
            w->showMaximized();
            QApplication::processEvents();
        }
        return w;
    }

    // Returns the list instead of failing at once, so the test can gather the faults of all
    // windows.
    QStringList check(QWidget *window, const QString &what)
    {
        FitCheck c(window, what);
        c.run();
        return c.faults;
    }
};

// Takes the windows one after another in the same main window and adds up their faults, so that a
// single run names everything that is cut. A window that does not open is a failure by itself, and
// the rest are still checked.
TEST_F(SmallScreenFit, EveryWindowShowsItsControlsWhole)
{
    Workbench wb(iniPath());
    ShortcutButtonBar::install(wb.w.get());
    // Four shortcut buttons are asked for and the signal of accepted settings is sent by hand, so
    // the bar has its buttons before the window is measured.
    wb.w->globalPreferences()->shortcutButtonCountSpin->setValue(4);
    emit wb.w->globalSettingsAccepted();
    showMainWindow(wb);
    QStringList faults = check(wb.w.get(), QStringLiteral("main window"));

    // The Settings menu with the Main Node window active.
    sendChildCommand(wb.w.get(), ccShowMainNode, 0, wb.w.get());
    ChildWindow *mainNode = wb.w->singleInstance(ctMainNode);
    EXPECT_NE(mainNode, nullptr);
    if (mainNode) {
        wb.w->updateMenus(mainNode);
        QMenu *settings = nullptr;
        // The menu is found by its caption without the shortcut mark, so a "&" anywhere in the
        // title does not matter.
        for (QAction *a : wb.w->menuBar()->actions())
            if (shownText(a->text()) == QLatin1String("Settings"))
                settings = a->menu();
        EXPECT_NE(settings, nullptr);
        if (settings) {
            // popup() returns at once, where exec() would wait for a choice; the entries get their
            // places when the events are processed.
            settings->popup(QPoint(200, 20));
            QApplication::processEvents();
            for (QAction *a : settings->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                const QString text = shownText(a->text());
                if (text.isEmpty())
                    faults << QStringLiteral("Settings menu: an entry without a caption (%1)").arg(a->objectName());
                const int needed = settings->fontMetrics().horizontalAdvance(text);
                if (needed > settings->actionGeometry(a).width())
                    faults << QStringLiteral("Settings menu: \"%1\" cut").arg(text);
            }
            // A menu is a window of its own, so its geometry is in screen coordinates and is
            // compared with the screen, not with the main window.
            if (!QRect(0, 0, 1280, 800).contains(settings->geometry()))
                faults << QStringLiteral("Settings menu: off the screen");
            // Closed again before the main window is measured with the Main Node in it.
            settings->hide();
        }
        faults += check(wb.w.get(), QStringLiteral("main window with the Main Node"));
    }

    // The rich-text editor and its Create Table dialog.
    const QString page = makeFile(QStringLiteral("docs/page.rtf"), "{\\rtf1\\ansi alpha\\par}");
    // The cast gives null both when nothing opened and when a window of another type came, so
    // either ends in the failure below.
    if (auto *rich = qobject_cast<RichTextEditorWindow *>(open(wb, page, ItemKind::HtmlRtfEditor))) {
        // In edit mode, where the tool panels are shown.
        rich->setReadOnlyMode(false);
        QApplication::processEvents();
        EXPECT_TRUE(rich->readOnlyReason().isEmpty()) << qPrintable(rich->readOnlyReason());
        EXPECT_TRUE(rich->paraStylePanel->isVisible()) << "the bottom panel is shown";
        faults += check(wb.w.get(), QStringLiteral("rich-text editor"));
        // Shown with show() and not exec(), so the test keeps running. The dialog is a local with
        // the editor as parent and is destroyed at the end of this block, while the editor still
        // exists.
        TableDialog dialog(TableProperties(), false, true, rich);
        dialog.show();
        QApplication::processEvents();
        faults += check(&dialog, QStringLiteral("Create Table dialog"));
    } else {
        ADD_FAILURE() << "no rich-text editor";
    }

    // The diagram editor with its page tree, status bar and Properties dialog.
    const QString drawing = path(QStringLiteral("fsm.qzd"));
    {
        // An empty diagram is written first, so that the editor opens an existing file.
        diagram::DiagramDocument doc;
        doc.reset();
        doc.saveToFile(drawing);
    }
    if (auto *diagramWindow = qobject_cast<diagram::DiagramEditorWindow *>(open(wb, drawing, ItemKind::VectorEditor))) {
        // With all branches open, the tree stands at its fullest when it is measured.
        diagramWindow->treeView->expandAll();
        faults += check(wb.w.get(), QStringLiteral("diagram editor"));
        // Declared before the dialog that is given the object, so it is destroyed after it.
        std::unique_ptr<diagram::RectangleObject> box(diagram::createObject<diagram::RectangleObject>());
        diagram::PropertyEditorDialog properties(*box, diagramWindow->settings, 1, diagramWindow);
        properties.show();
        QApplication::processEvents();
        faults += check(&properties, QStringLiteral("diagram Properties dialog"));
    } else {
        ADD_FAILURE() << "no diagram editor";
    }

    // The hex editor, with its options dialog.
    const QString bytes = makeFile(QStringLiteral("data.bin"), QByteArray(4096, 'A'));
    if (auto *hex = qobject_cast<HexEditorWindow *>(open(wb, bytes, ItemKind::HexEditor))) {
        faults += check(wb.w.get(), QStringLiteral("hex editor"));
        HexOptionsDialog options(hex);
        // The table is filled from the editor's own properties before it is shown, so it is
        // measured with its real rows.
        options.setProperties(hex->hexEdit->propertyList());
        options.show();
        QApplication::processEvents();
        faults += check(&options, QStringLiteral("hex options dialog"));
        // Rows scrolled out of sight are no widgets that run() would report, so the scroll range
        // is asked: above 0 means that the table does not show all its rows at once.
        if (options.optionTable->verticalScrollBar()->maximum() > 0)
            faults << QStringLiteral("hex options dialog: the option table hides rows behind its scroll bar");
    } else {
        ADD_FAILURE() << "no hex editor";
    }

    // The XML editor.
    const QString xml = makeFile(QStringLiteral("config.xml"),
                                 "<?xml version=\"1.0\"?>\n<settings><window name=\"main window\" width=\"1280\"/>"
                                 "<recent><file>/home/user/documents/project/notes.txt</file></recent></settings>\n");
    if (open(wb, xml, ItemKind::XmlEditor))
        faults += check(wb.w.get(), QStringLiteral("XML editor"));
    else
        ADD_FAILURE() << "no XML editor";

    // The one verdict on all windows; the report lists each fault on its own line.
    EXPECT_TRUE(faults.isEmpty()) << report(faults).toStdString();
}

} // namespace
