#pragma once
// The code-page border viewer (item kind 44, one at a time): the assembler
// listing the JAL compiler wrote for the open main program, restricted to
// the lines near the 2K page borders, one read-only tab per border.
#include "jal/code_pages/page_borders.h"
#include "shell/child/child_window.h"

#include <array>

class QTabWidget;
class QsciScintilla;

namespace zorvo {

class PageBorderWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit PageBorderWindow(QWidget *parent = nullptr);

    // Shows the borders of the listing (".asm") of a main program. The
    // document is the program's ".2k_border" name, so opening the program
    // or its listing never finds this window.
    void showFile(const QString &mainFile);
    QString listingFile() const { return m_listing; }

    // The text shown when there is no listing to read.
    static QString noListingText(const QString &listing);
    // The text shown when the listing names no address (no code to place).
    static QString noAddressesText(const QString &listing);
    // The text of a border's tab that has no lines near the border.
    static QString nothingNearText(int border, qint64 lastAddress);

    QTabWidget *pages = nullptr;
    std::array<QsciScintilla *, PageBorderView::ShownBorders> editors{};

    // Asked again from the program's editor: the listing is read anew.
    void childCommand(const ChildMessage &message) override;

private:
    QString m_mainFile;
    QString m_listing;
};

// Registers the window for kind 44, the opener's hand-over and the code
// editor's "View 2k Borders".
void installPageBorderViewer();

} // namespace zorvo
