// The drop window shown in place of the minimised main window: what a drop
// of each form puts into the buffer and hands over for each zone, and how
// the main window files it (tree nodes under this week's node, the drop
// pages, an open rich-text window, a page it cannot read).
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "richtext/drop_window/drop_buffer.h"
#include "richtext/drop_window/drop_hand_over.h"
#include "richtext/drop_window/drop_window.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/html/html_page_file.h"
#include "shell/drag_and_drop/drop_tool_rules.h"
#include "tests/common/test_support.h"
#include "shell/child/disk_file_guard.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Builds the drag a browser offers for a link. The title travels in the text/x-moz-url form alone,
// so a test that finds it in the result knows that this form was read and not the plain URL. The
// caller owns the object.
QMimeData *mozUrl(const QString &url, const QString &title)
{
    auto *data = new QMimeData;
    const QString s = url + QLatin1Char('\n') + title;
    data->setData(QStringLiteral("text/x-moz-url"),
                  QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2));
    data->setData(QStringLiteral("text/uri-list"), url.toUtf8() + "\r\n");
    data->setText(url);
    return data;
}

// Builds the drag of a file manager, in the order the files are given. The tests rely on that
// order. The caller owns the object.
QMimeData *fileList(const QStringList &files)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    data->setUrls(urls);
    // File managers also offer the list as plain text.
    data->setText(files.join(QLatin1Char('\n')));
    return data;
}

// A picture of one colour, so a test can check one pixel to know it again. PNG loses nothing and
// the image has no alpha, so the colour reads back exactly.
QByteArray pngBytes(const QColor &color)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One hand-over: the zone and the buffer's items at that moment.
struct HandOver {
    int zone;
    // A copy taken at the hand-over, because the buffer is cleared right after it.
    RichItemList items;
    QString text() const { return richItemsPlainText(items); }
};

// Takes the main window's place: it records each hand-over and empties the buffer. The callback
// holds a pointer to this object, so it must stay where it was made and not be copied or moved.
struct RecordingBuffer {
    DropBuffer buffer;
    std::vector<HandOver> handOvers;
    RecordingBuffer(const QString &dropsFolder)
    {
        // The folder must end with a slash, as the page's name is joined straight onto it. The
        // fixed week keeps these tests free of today's date.
        buffer.setDropsFolder(dropsFolder);
        buffer.setWeeklyPage(dropsFolder + QStringLiteral("2026-51.html"));
        buffer.handOver = [this](int zone) {
            handOvers.push_back({zone, buffer.document().items()});
            // Without this, the next hand-over of the same drop would still hold the items of the
            // one before.
            buffer.document().clear();
        };
    }
};

// Gives a pointer into the list passed in, valid as long as that list is unchanged, or nullptr
// when no item has the link style.
const RichItem *firstLink(const RichItemList &items)
{
    for (const RichItem &item : items)
        if (item.style == DropBuffer::LinkStyle)
            return &item;
    return nullptr;
}

// Text files nobody here wrote, under names the drop takes as text.
QStringList licenceTexts(const QString &folder)
{
    QStringList out;
    for (const char *name : {"GPL-3", "Apache-2.0"}) {
        const QString from = QStringLiteral("/usr/share/common-licenses/") + QLatin1String(name);
        const QString to = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".txt");
        // A failed copy gives an empty list, so the callers' check for two files stops the test at
        // once. QFile::copy does not replace an existing file, so a folder can be used for one
        // call only.
        if (!QFile::copy(from, to))
            return {};
        out << to;
    }
    return out;
}

// The trim takes away the indentation of a centred heading, which need not survive the way into
// rich text.
QString firstLineOf(const QString &path)
{
    return QString::fromUtf8(readAll(path)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

// Zone 1 lists links and paths, so words and pictures dropped there are accepted but never handed
// over. A drop that is taken and a drop that is filed are thus two separate checks for each case.
TEST(DropBuffer, EachFormHandedOverByZone)
{
    QTemporaryDir dir;
    const QString drops = dir.path() + QStringLiteral("/drops/");
    const struct {
        const char *what;
        // A maker instead of a finished object, so each case builds its own data when it runs and
        // frees it afterwards.
        std::function<QMimeData *()> make;
        int zone;
        int handOvers;
        const char *text; // in the one hand-over
    } cases[] = {
        {"link, zone 1", [] { return mozUrl("https://example.org/a", "Example A"); }, 1, 1, "Example A"},
        {"link, zone 2", [] { return mozUrl("https://example.org/a", "Example A"); }, 2, 1, "Example A"},
        {"text, zone 1 is dropped", [] { auto *d = new QMimeData; d->setText("some words"); return d; }, 1, 0, ""},
        {"text, zone 2", [] { auto *d = new QMimeData; d->setText("some words"); return d; }, 2, 1, "some words"},
        {"text, zone 3", [] { auto *d = new QMimeData; d->setText("some words"); return d; }, 3, 1, "some words"},
        {"rtf, zone 2",
         [] {
             auto *d = new QMimeData;
             // Both forms are offered and the words differ, so finding "bold plain" shows that the
             // rich form wins over the plain one.
             d->setData("text/rtf", "{\\rtf1\\ansi {\\b bold} plain\\par}");
             d->setText("ignored plain form");
             return d;
         },
         2, 1, "bold plain"},
        {"picture, zone 1 is dropped",
         [] { auto *d = new QMimeData; d->setData("image/png", pngBytes(Qt::red)); return d; }, 1, 0, ""},
    };
    for (const auto &c : cases) {
        RecordingBuffer r(drops);
        std::unique_ptr<QMimeData> data(c.make());
        EXPECT_TRUE(DropBuffer::accepts(data.get())) << c.what;
        EXPECT_TRUE(r.buffer.drop(data.get(), c.zone)) << c.what;
        ASSERT_EQ(int(r.handOvers.size()), c.handOvers) << c.what;
        // An empty document may still hold an item without text, so either no items or blank text
        // counts as empty.
        EXPECT_EQ(r.buffer.document().itemCount() == 0 || r.buffer.document().toPlainText().trimmed().isEmpty(), true)
            << c.what << ": the buffer is left empty";
        if (c.handOvers == 1) {
            EXPECT_EQ(r.handOvers[0].zone, c.zone) << c.what;
            // Runs of white space are folded first, since paragraph ends and spacing may differ
            // between the forms.
            EXPECT_TRUE(r.handOvers[0].text().simplified().contains(QString::fromUtf8(c.text))) << c.what;
        }
    }
}

// Zone 1 keeps the address as it was dropped. Zones 2 and 3 put the link into a page, so a local
// target becomes relative to that page's folder: with drops in /tmp/x/drops/, the file
// /tmp/x/drops/notes/a.html becomes notes/a.html. A web address stays whole in both zones tried.
TEST(DropBuffer, LinkTargetsByZone)
{
    QTemporaryDir dir;
    const QString drops = dir.path() + QStringLiteral("/drops/");
    // The file is never created: the relative target is worked out from the paths alone.
    const QString local = QUrl::fromLocalFile(dir.path() + QStringLiteral("/drops/notes/a.html")).toString();
    const struct {
        QString url;
        int zone;
        QString tag;
    } cases[] = {
        {"https://example.org/a", 1, "https://example.org/a"},
        {"https://example.org/a", 2, "https://example.org/a"},
        {local, 1, local},
        {local, 2, "notes/a.html"}, // relative to the drops folder
        {local, 3, "notes/a.html"}, // relative to the weekly page beside it
    };
    for (const auto &c : cases) {
        RecordingBuffer r(drops);
        std::unique_ptr<QMimeData> data(mozUrl(c.url, "Title"));
        r.buffer.drop(data.get(), c.zone);
        ASSERT_EQ(r.handOvers.size(), 1u) << c.url.toStdString();
        const RichItem *link = firstLink(r.handOvers[0].items);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->tag, c.tag) << c.zone;
        EXPECT_EQ(link->text, "Title");
    }
}

TEST(DropBuffer, FilesAreListedThenHandedOverOneByOne)
{
    QTemporaryDir dir;
    const QString drops = dir.path() + QStringLiteral("/drops/");
    QDir().mkpath(drops);
    const QStringList texts = licenceTexts(dir.path());
    ASSERT_EQ(texts.size(), 2);
    const QString program = dir.path() + QStringLiteral("/tool.bin");
    // The literal is split after \x7f because the E of ELF is a hex digit and would otherwise be
    // read as part of the escape.
    ASSERT_TRUE(writeAll(program, QByteArray("\x7f" "ELF\x02\x01", 6)));
    // The program stands between the two texts, so its link in the first hand-over shows that
    // files without content go ahead of the texts, not in the order dropped.
    const QStringList files{texts[0], program, texts[1]};

    // Zones 2 and 3: the program (no content of its own) as a link first,
    // then each text on its own.
    RecordingBuffer general(drops);
    std::unique_ptr<QMimeData> data(fileList(files));
    EXPECT_TRUE(general.buffer.drop(data.get(), 2));
    ASSERT_EQ(general.handOvers.size(), 3u);
    const RichItem *link = firstLink(general.handOvers[0].items);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text, program);
    // The program lies one folder above the drops folder. The link's text keeps the full path
    // while its target is relative.
    EXPECT_EQ(link->tag, "../tool.bin");
    EXPECT_FALSE(general.handOvers[0].text().contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
    EXPECT_TRUE(general.handOvers[1].text().contains(firstLineOf(texts[0])));
    EXPECT_TRUE(general.handOvers[2].text().contains(firstLineOf(texts[1])));

    // Zone 1: every path, in one hand-over; the texts themselves are not filed.
    RecordingBuffer weekly(drops);
    // The same data is dropped a second time: a drop leaves the data and its ownership with the
    // caller.
    EXPECT_TRUE(weekly.buffer.drop(data.get(), 1));
    ASSERT_EQ(weekly.handOvers.size(), 1u);
    QStringList paths;
    // Items without text are passed over. What is left must be the three paths in the order
    // dropped, with the program in its own place, unlike in zone 2.
    for (const RichItem &item : weekly.handOvers[0].items)
        if (!item.text.isEmpty()) {
            EXPECT_EQ(item.style, DropBuffer::PathStyle);
            paths << item.text;
        }
    EXPECT_EQ(paths, files);
}

// A drop that gives nothing returns false and makes no hand-over, so no empty entry can reach a
// page or the tree. A null pointer is a valid question to ask and gets the answer no.
TEST(DropBuffer, NothingUsable)
{
    QMimeData empty;
    EXPECT_FALSE(DropBuffer::accepts(&empty));
    EXPECT_FALSE(DropBuffer::accepts(nullptr));
    RecordingBuffer r(QDir::tempPath() + QLatin1Char('/'));
    EXPECT_FALSE(r.buffer.drop(&empty, 2));
    EXPECT_TRUE(r.handOvers.empty());
    // A damaged picture is no picture.
    QMimeData broken;
    // The data starts like a PNG file but cannot be decoded, so offering the picture format is not
    // enough for a drop to succeed.
    broken.setData("image/png", "\x89PNG garbage");
    EXPECT_FALSE(r.buffer.drop(&broken, 3));
    EXPECT_TRUE(r.handOvers.empty());
}

// ---------------------------------------------------------------------------
// The main window's side.

class DropWindowTest : public openwb::WorkbenchTest
{
protected:
    // Test mode comes before the workbench, so that a message raised while it is built is recorded
    // too. The drop window is installed last because it needs the main window.
    void SetUp() override
    {
        resetShellState();
        DialogService::setTestMode(true);
        ini = dir.path() + QStringLiteral("/zorvo.ini");
        bench = std::make_unique<openwb::Workbench>(ini);
        // The tree is looked up through the workbench at each call, so the function must not be
        // called once the workbench is gone.
        installDropWindow(bench->w.get(), [this] { return bench->docTree; });
        drops = dir.path() + QStringLiteral("/drops/");
        weekly = DropTool::weeklyPage(drops, QDate::currentDate());
    }
    void TearDown() override
    {
        // The windows go first, while test mode still holds, so a dialog asked for during their
        // closing does not wait for a user.
        bench.reset();
        DialogService::resetTestHooks();
    }
    // Returns the drop window the minimise brought up, which the caller does not own and should
    // check for nullptr.
    DropWindow *minimise()
    {
        // The flag is added to the present state, so a maximised window stays marked as maximised
        // underneath.
        bench->w->setWindowState(bench->w->windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        // The second round takes up events posted while the first one ran.
        QCoreApplication::processEvents();
        return theDropWindow();
    }
    // Looks at direct children only and compares the case of letters. A null parent gives nullptr,
    // so the result of another lookup can be passed in unchecked.
    TreeNode *childNamed(TreeNode *parent, const QString &caption)
    {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->caption == caption)
                return parent->child(i);
        return nullptr;
    }
    // Goes through hovering as a real drag does, since the zone under the pointer decides where
    // the drop is filed. Takes ownership of the data. A wrong zone ends this helper but not the
    // calling test, whose own checks then fail.
    void dropOn(DropWindow *window, int zone, QMimeData *data)
    {
        std::unique_ptr<QMimeData> owned(data);
        const int w = window->dropArea->picture().width();
        // Zone 2 is a narrow strip that starts at the middle of the picture. With a width of 64
        // the three places are 27, 32 and 36.
        window->hoverAt(zone == 1 ? w / 2 - 5 : zone == 2 ? w / 2 : w / 2 + 4);
        ASSERT_EQ(window->dropZone(), zone);
        window->takeDrop(owned.get());
    }

    QString ini, drops, weekly;
    // Reset by hand in TearDown, so that it is destroyed before the test hooks are taken away.
    std::unique_ptr<openwb::Workbench> bench;
};

TEST_F(DropWindowTest, FirstMinimiseOfANewInstallation)
{
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(bench->w->isVisible());
    // Nothing made the folder or its page beforehand: the first minimise creates both, and puts
    // the node for them at the top of the tree.
    EXPECT_TRUE(QFileInfo(drops).isDir());
    EXPECT_TRUE(QFileInfo::exists(drops + QStringLiteral("drops.html")));
    TreeNode *root = bench->docTree->treeData().root();
    ASSERT_GT(root->childCount(), 0);
    TreeNode *dropsNode = root->child(0);
    EXPECT_EQ(dropsNode->caption, "Drops");
    const TreeItemRecord &r = bench->docTree->NodeData(dropsNode);
    EXPECT_EQ(r.TG, drops + QStringLiteral("drops.html"));
    EXPECT_EQ(r.FK1, 1);
    EXPECT_EQ(r.FK2, 0);
    // No section yet: the lowest opacity.
    EXPECT_EQ(window->shownOpacity(), 50);

    // Closing brings the main window back; a window left off the right edge
    // comes back half visible at the next minimise.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(bench->w->isVisible());
    const QRect screen = window->screen()->geometry();
    window->move(screen.right() + 500, screen.top() + 10);
    EXPECT_EQ(minimise(), window);
    // Half of the window's width stays on the screen: on a screen 1920 wide starting at 0, a frame
    // 64 wide comes back at 1920 - 32 = 1888.
    EXPECT_EQ(window->x(), screen.left() + screen.width() - window->frameGeometry().width() / 2);
    // A second minimise finds the node again.
    EXPECT_EQ(DropHandOver::findDropsNode(bench->docTree), dropsNode);
    EXPECT_EQ(root->child(0), dropsNode);
}

TEST_F(DropWindowTest, ExistingDropsNodeIsUsedInAnyCase)
{
    TreeNode *mine = bench->addNode(dir.path() + QStringLiteral("/other.html"), ItemKind::HtmlRtfEditor);
    // Renamed before the first minimise and pointing to another page, so the caption alone can
    // make it the drops node. An unchanged node count shows that no second one was added.
    mine->caption = QStringLiteral("DROPS");
    const int before = bench->docTree->treeData().count();
    minimise();
    EXPECT_EQ(bench->docTree->treeData().count(), before);
}

TEST_F(DropWindowTest, LinksInWeeklyListBecomeNodesLastOnTop)
{
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    for (int i = 1; i <= 3; ++i)
        dropOn(window, 1, mozUrl(QStringLiteral("https://example.org/%1").arg(i), QStringLiteral("Page %1").arg(i)));
    // Words in zone 1 make no node, so the week's node must still have three children afterwards.
    auto *textDrop = new QMimeData;
    textDrop->setText(QStringLiteral("just some words"));
    dropOn(window, 1, textDrop);

    TreeNode *dropsNode = DropHandOver::findDropsNode(bench->docTree);
    // The week's node is named after its page without the extension, as 2026-51 for 2026-51.html.
    TreeNode *week = childNamed(dropsNode, QFileInfo(weekly).completeBaseName());
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(dropsNode->child(0), week);
    EXPECT_EQ(bench->docTree->NodeData(week).TG, weekly);
    EXPECT_TRUE(QFileInfo::exists(weekly));
    ASSERT_EQ(week->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each new link goes above the earlier ones, so child 0 is Page 3 and child 2 is Page 1.
        EXPECT_EQ(week->child(i)->caption, QStringLiteral("Page %1").arg(3 - i));
        EXPECT_EQ(bench->docTree->NodeData(week->child(i)).TG, QStringLiteral("https://example.org/%1").arg(3 - i));
    }
    // A cleared document may keep one empty item.
    EXPECT_EQ(window->buffer().document().itemCount() <= 1, true);
}

TEST_F(DropWindowTest, TextFilesAppendedToTheGeneralPage)
{
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    const QStringList texts = licenceTexts(dir.path());
    ASSERT_EQ(texts.size(), 2);
    const QString program = dir.path() + QStringLiteral("/run-me");
    // A script without an extension is filed as a link, though its content is plain text.
    ASSERT_TRUE(writeAll(program, "#!/bin/sh\n"));
    dropOn(window, 2, fileList({texts[0], program, texts[1]}));

    const QString page = drops + QStringLiteral("drops.html");
    const QString html = QString::fromUtf8(readAll(page));
    // The places in the page prove both presence and order. A missing text gives -1, so the chain
    // of comparisons from 0 upwards fails if any of the three is absent.
    const qsizetype linkAt = html.indexOf(QStringLiteral("href=\"../run-me\""));
    const qsizetype firstAt = html.indexOf(QStringLiteral("GNU GENERAL PUBLIC LICENSE"));
    const qsizetype secondAt = html.indexOf(QStringLiteral("Apache License"));
    EXPECT_GE(linkAt, 0);
    EXPECT_GT(firstAt, linkAt);
    EXPECT_GT(secondAt, firstAt);
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join('\n').toStdString();

    // The outside check comes last, so that skipping it where the tool is missing loses none of
    // the checks above.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    QProcess check;
    check.start(xmllint, {QStringLiteral("--html"), QStringLiteral("--noout"), page});
    ASSERT_TRUE(check.waitForFinished(30000));
    // The message is evaluated only when the check fails, so on success the error output is still
    // unread for the next line, which also catches warnings that leave the exit code at 0.
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    EXPECT_TRUE(check.readAllStandardError().isEmpty());
}

TEST_F(DropWindowTest, PicturesBecomeFilesBesideThePage)
{
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    auto *data = new QMimeData;
    data->setData("image/png", pngBytes(Qt::blue));
    dropOn(window, 3, data);
    const QString html = QString::fromUtf8(readAll(weekly));
    // The picture's name comes from the page's, as 2026-51_img1.png for 2026-51.html, and the page
    // refers to it without a folder because both lie side by side.
    const QString picture = QFileInfo(weekly).completeBaseName() + QStringLiteral("_img1.png");
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"") + picture + QLatin1Char('"'))) << html.toStdString();
    const QImage written(drops + picture);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.pixelColor(0, 0), QColor(Qt::blue));
    // A new week's node came with the weekly page.
    EXPECT_NE(childNamed(DropHandOver::findDropsNode(bench->docTree), QFileInfo(weekly).completeBaseName()), nullptr);
}

// With the page open in an editor, the drop becomes an unsaved change there. Writing the file as
// well would leave the window and the disk with different texts.
TEST_F(DropWindowTest, PageShownInAnEditorGetsTheDrop)
{
    installHtmlPageFiles();
    // Must be registered before the page is opened, or the cast to the editor window below gives
    // nullptr. The function holds this test object and must not run after it.
    ChildFactoryRegistry::registerFactory(ItemKind::HtmlRtfEditor, [this](QWidget *parent) -> ChildWindow * {
        return new RichTextEditorWindow(ini, parent);
    });
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    const QString page = drops + QStringLiteral("drops.html");
    // Read after the minimise, which is what creates the page.
    const QByteArray before = readAll(page);
    auto *editor = qobject_cast<RichTextEditorWindow *>(bench->w->openDocument(page, ItemKind::HtmlRtfEditor, 0, false));
    ASSERT_NE(editor, nullptr);
    auto *data = new QMimeData;
    data->setText(QStringLiteral("a note for the page"));
    dropOn(window, 2, data);
    EXPECT_TRUE(editor->document().toPlainText().contains(QStringLiteral("a note for the page")));
    EXPECT_TRUE(editor->isModified());
    EXPECT_EQ(readAll(page), before);
}

TEST_F(DropWindowTest, APageChangedOnDiskIsReadAgainBeforeTheDropGoesIntoItsEditor)
{
    installHtmlPageFiles();
    ChildFactoryRegistry::registerFactory(ItemKind::HtmlRtfEditor, [this](QWidget *parent) -> ChildWindow * {
        return new RichTextEditorWindow(ini, parent);
    });
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    const QString page = drops + QStringLiteral("drops.html");
    auto *editor = qobject_cast<RichTextEditorWindow *>(bench->w->openDocument(page, ItemKind::HtmlRtfEditor, 0, false));
    ASSERT_NE(editor, nullptr);
    // The window has no changes of its own, so reading the page again loses nothing.
    ASSERT_FALSE(editor->isModified());
    const QByteArray elsewhere = "<html><body><p>written by another program</p></body></html>\n";
    ASSERT_TRUE(writeAll(page, elsewhere));
    // Cleared here so that the list checked below holds the notice of this reload alone.
    DialogService::clearMessages();
    auto *data = new QMimeData;
    data->setText(QStringLiteral("a note for the page"));
    dropOn(window, 2, data);
    const QString text = editor->document().toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("written by another program"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("a note for the page"))) << text.toStdString();
    EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::reloadedNotice(page)});
    EXPECT_EQ(readAll(page), elsewhere);
    // Saving the page now asks nothing: the window holds what is on disk and the drop.
    sendChildCommand(editor, ccSave, 0, nullptr);
    // The one dialog is the earlier reload notice. A question asked by the save would make it two.
    EXPECT_EQ(DialogService::shown().size(), 1u);
    EXPECT_TRUE(readAll(page).contains("written by another program"));
    EXPECT_TRUE(readAll(page).contains("a note for the page"));
}

TEST_F(DropWindowTest, PageThatCannotBeReadIsNotWrittenOver)
{
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    const QString page = drops + QStringLiteral("drops.html");
    const QByteArray frameset = "<html><frameset cols=\"50%,50%\"><frame src=\"a.html\"></frameset></html>\n";
    // Replaces the page the minimise has just made. A frameset has no body text to append to, so
    // the drop goes to a new page beside it and the message names that page.
    ASSERT_TRUE(writeAll(page, frameset));
    auto *data = new QMimeData;
    data->setText(QStringLiteral("kept elsewhere"));
    dropOn(window, 2, data);
    EXPECT_EQ(readAll(page), frameset);
    const QString beside = drops + QStringLiteral("drops-drops1.html");
    EXPECT_TRUE(QString::fromUtf8(readAll(beside)).contains(QStringLiteral("kept elsewhere")));
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains(beside));
}

TEST_F(DropWindowTest, OpacityAndPlaceAreKept)
{
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    const struct {
        int posted;
        int stored;
        // What is shown stops at 205, so a stored 255 gives 205 while 120 and 50 pass unchanged.
        // The stored value is kept as posted.
        int shown;
    } cases[] = {{255, 255, 205}, {120, 120, 120}, {50, 50, 50}};
    for (const auto &c : cases) {
        postSetAlpha(window, c.posted);
        // The new value arrives as a posted event and is not in force until the events are
        // processed.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->opacity(), c.stored);
        EXPECT_EQ(window->shownOpacity(), c.shown);
        EXPECT_NEAR(window->windowOpacity(), c.shown / 255.0, 0.01);
    }
    // Hovering shows the window at the highest opacity, 205 of 255 or about 0.80, although the
    // last case stored 50. The left edge lies in zone 1, hence the caption.
    window->hoverAt(0);
    EXPECT_NEAR(window->windowOpacity(), 205 / 255.0, 0.01);
    EXPECT_EQ(window->captionLabel->text(), "Weekly List");
    window->restore();
    EXPECT_EQ(window->captionLabel->text(), "Drop Here");

    // Written as soon as the window hides, not only when it is destroyed.
    postSetAlpha(window, 180);
    QCoreApplication::processEvents();
    window->move(40, 30);
    window->close();
    IniFile settings(ini);
    EXPECT_EQ(settings.readInteger("Drop_Icon", "transp", 0), 180);
    // Compared with where the window stands, not with 40 and 30, since the platform may place it a
    // little differently. The default of -1 marks a missing entry.
    EXPECT_EQ(settings.readInteger("Drop_Icon", "left", -1), window->x());
    EXPECT_EQ(settings.readInteger("Drop_Icon", "top", -1), window->y());

    // A new drop window (the next run) reads them back.
    DropWindow again(ini);
    EXPECT_EQ(again.opacity(), 180);
    EXPECT_EQ(again.pos(), window->pos());
}

TEST_F(DropWindowTest, TransparencyItemShowsTheSlider)
{
    DropWindow *window = minimise();
    ASSERT_NE(window, nullptr);
    int shownWith = -1;
    // The dialog is a replaceable function shared by all drop windows. The replacement refers to
    // local variables, so the real one must be put back before the test ends.
    DropWindow::TransparencyDialog real = DropWindow::transparencyDialog();
    DropWindow::transparencyDialog() = [&](DropWindow *w, int opacity, const QPoint &) {
        shownWith = opacity;
        postSetAlpha(w, 90);
    };
    postSetAlpha(window, 150);
    QCoreApplication::processEvents();
    window->transparencyAction->trigger();
    QCoreApplication::processEvents();
    DropWindow::transparencyDialog() = real;
    // The slider starts from the opacity in force, 150, and the value it posts, 90, then takes its
    // place.
    EXPECT_EQ(shownWith, 150);
    EXPECT_EQ(window->opacity(), 90);
    window->closeAction->trigger();
    EXPECT_TRUE(bench->w->isVisible());
}
