#pragma once
// "Templates": a stay-on-top tool window with one page of buttons per
// language; a button inserts its template into the active code editor
// (through command 52, which the signal workbench accepts too). Only the
// page of the active document's language shows its tab.
#include <QPointer>
#include <QWidget>
#include <functional>

class QTabWidget;

namespace zorvo {

class ChildWindow;
class HighlighterSettings;

class TemplatesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TemplatesWindow(QWidget *parent = nullptr);
    ~TemplatesWindow() override;

    QTabWidget *pages = nullptr;
    // The language shown last.
    HighlighterSettings *hlData = nullptr;

    // The page of a language, or -1.
    int pageOf(const HighlighterSettings *data) const;
    // Builds the language's page (none for a missing or empty list); its index or -1.
    int buildPage(HighlighterSettings *data);
    // A button's click: the template line goes to the active code editor.
    void sendTemplate(int lineIndex);

    // The window that gets the template; empty: the main window's active child.
    static std::function<ChildWindow *()> &activeChild();

protected:
    void showEvent(QShowEvent *event) override;
    // Closed by its close box: the main window's "Show Templates" is unticked,
    // so the window does not come back with the next code editor.
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_firstActivation = true;
};

// The window (created on first use when create is set).
TemplatesWindow *templatesWindow(bool create = false);
// Shows (with the language's page) or hides the window.
void showTemplates(HighlighterSettings *data, bool show);
// Shows or hides the window when it exists.
void setTemplatesVisible(bool show);
// The language's templates were edited: its page is built again.
void refreshTemplatesPage(HighlighterSettings *data);

} // namespace zorvo
