/*
 * Shows the parts of an assembler listing that lie near the 2K page borders, one read-only editor
 * tab per border. showFile() derives the listing's name from the main program, loads it and fills
 * all tabs anew, with a line of explanation where there is nothing to show.
 * installPageBorderViewer() connects the window to the rest of the program: a factory creates it
 * and an opening hook hands it the main source, while childCommand() repeats showFile() when a
 * reload is asked for.
 */
#include "jal/code_pages/page_border_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/apply_highlighter.h"
#include "editor/keys/editor_menu.h"
#include "platform/text_codec.h"
#include "shell/child/child_factory.h"
#include "shell/data/shared_services.h"
#include "shell/opening/open_document.h"

namespace zorvo {

PageBorderWindow::PageBorderWindow(QWidget *parent)
    : ChildWindow(parent)
{
    setObjectName(QStringLiteral("Form_2k_view"));
    childType = ct2kViewer;
    kind = ItemKind::PageBorderViewer;
    resize(560, 480);
    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("pages"));
    // Tab i and editors[i] belong to border i from here on; showFile() relies on that order and
    // hides tabs instead of removing them.
    for (int i = 0; i < PageBorderView::ShownBorders; ++i) {
        auto *e = new QsciScintilla;
        e->setObjectName(QStringLiteral("borderEditor") + QString::number(i + 1));
        e->setReadOnly(true);
        e->setUtf8(true);
        applyHighlighter(e, QStringLiteral("asm"), ItemKind::PicAssembler);
        editors[size_t(i)] = e;
        pages->addTab(e, pageBorderCaption(i));
    }
    setWidget(pages);
}

QString PageBorderWindow::noListingText(const QString &listing)
{
    return QStringLiteral("no listing ") + listing + QStringLiteral(": compile the program first");
}

QString PageBorderWindow::noAddressesText(const QString &listing)
{
    return QStringLiteral("the listing ") + listing
           + QStringLiteral(" holds no addresses: no instruction in it can be placed near a page border");
}

QString PageBorderWindow::nothingNearText(int border, qint64 lastAddress)
{
    // Borders count from 0: border 0 lies at one PageSize, border 1 at two.
    const int at = (border + 1) * PageBorderView::PageSize;
    return QStringLiteral("no code within ") + QString::number(PageBorderView::Margin) + QStringLiteral(" words of ")
           + QString::number(at) + QStringLiteral(" (the last address of the listing is ") + QString::number(lastAddress)
           + QLatin1Char(')');
}

void PageBorderWindow::showFile(const QString &mainFile)
{
    m_mainFile = mainFile;
    const QFileInfo info(mainFile);
    // completeBaseName() drops only the last extension, so "main.v2.jal" leads to "main.v2.asm".
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    m_listing = base + QStringLiteral(".asm");
    setFileName(base + QStringLiteral(".2k_border"));
    fileExt = QStringLiteral("asm");
    setWindowTitle(QStringLiteral("(2k Viewer)  ") + QDir(settingsDir).relativeFilePath(m_listing));

    for (QsciScintilla *e : editors) {
        // clear() has no effect on a read-only Scintilla document, so the lock is lifted here and
        // set again once the new text is in.
        e->setReadOnly(false);
        e->clear();
    }
    QFile f(m_listing);
    PageBorderView view;
    if (!QFileInfo(m_listing).isFile() || !f.open(QIODevice::ReadOnly)) {
        view.borders[0] << noListingText(m_listing);
    } else if (f.size() > MaxListingSize) {
        // The size is tested before readAll(), so an oversized listing is never brought into
        // memory.
        view.borders[0] << QStringLiteral("listing ") + m_listing + QStringLiteral(" is too large to show");
    } else {
        view = loadPageBorders(splitLines(decodeText(f.readAll())));
        // An empty tab would look like a window that failed: it says why.
        if (view.addressLines == 0) {
            view.borders[0] << noAddressesText(m_listing);
        } else {
            for (int i = 0; i < PageBorderView::ShownBorders; ++i)
                if (view.showsBorder(i) && view.borders[size_t(i)].isEmpty())
                    view.borders[size_t(i)] << nothingNearText(i, view.lastAddress);
        }
    }
    for (int i = 0; i < PageBorderView::ShownBorders; ++i) {
        QsciScintilla *e = editors[size_t(i)];
        e->setText(view.borders[size_t(i)].join(QLatin1Char('\n')));
        e->setReadOnly(true);
        pages->setTabVisible(i, view.showsBorder(i));
    }
    // The failure messages go into the first border's text, so its tab comes to the front.
    pages->setCurrentIndex(0);
}

void PageBorderWindow::childCommand(const ChildMessage &message)
{
    if (message.msg == WM_CHILDCOMMAND && message.code == ccReloadKeepLine) {
        // The main program open now comes before the remembered one, which serves when no such
        // editor is open. With neither, the tabs stay as they are, but the window is still
        // activated and raised.
        ChildWindow *main = findMainFileEditor(ItemKind::JalMain);
        const QString file = main ? main->fileName : m_mainFile;
        if (!file.isEmpty())
            showFile(file);
        if (QMdiArea *area = mdiArea())
            area->setActiveSubWindow(this);
        raise();
        return;
    }
    ChildWindow::childCommand(message);
}

void installPageBorderViewer()
{
    ChildFactoryRegistry::registerFactory(ItemKind::PageBorderViewer, [](QWidget *parent) -> ChildWindow * {
        return new PageBorderWindow(parent);
    });
    DocumentOpenHooks::show2kBorders = [](ChildWindow *window, const QString &mainSource) {
        // A window of another type gives null here and is left alone.
        if (auto *w = qobject_cast<PageBorderWindow *>(window))
            w->showFile(mainSource);
    };
    editorMenuHooks().view2kBorders = [](CodeEditorWindow *form) {
        openWithExtension(form, QStringLiteral(".2k_border"));
    };
}

} // namespace zorvo
