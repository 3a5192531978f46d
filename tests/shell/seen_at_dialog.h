#pragma once
// What the main window showed when a dialog came up: a message about a
// document is to stand over that document, never over an empty tab strip or
// the document shown before.
#include <QMdiArea>
#include <QTabBar>

#include <vector>

#include "platform/dialog_service.h"
#include "shell/child/child_window.h"
#include "shell/main_window/main_window.h"

namespace testsupport {

struct SeenAtDialog {
    QString text;
    zorvo::ChildWindow *current = nullptr;     // the current window of the document area
    zorvo::ChildWindow *selectedTab = nullptr; // the window of the selected tab
    bool currentShown = false;
};

// Every dialog is answered with `answer` and noted in `seen` with what `w` showed.
inline void watchDialogs(zorvo::MainWindow *w, std::vector<SeenAtDialog> &seen, int answer)
{
    zorvo::DialogService::setHandler([w, &seen, answer](zorvo::ShownDialog &d) {
        SeenAtDialog s;
        s.text = d.text;
        s.current = qobject_cast<zorvo::ChildWindow *>(w->mdiArea()->currentSubWindow());
        if (QTabBar *tabs = w->tabStrip(); tabs && tabs->currentIndex() >= 0)
            s.selectedTab = w->childAtTab(tabs->currentIndex());
        s.currentShown = s.current && s.current->isVisible();
        seen.push_back(s);
        return answer;
    });
}

} // namespace testsupport
