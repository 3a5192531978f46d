#pragma once
// Stands in for the main window in the editor tests: records the requests
// of the child windows and, like the main window, reloads a document at a
// line when asked to open it again.
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "platform/command_bus.h"
#include "shell/child/child_window.h"

using namespace zorvo;

namespace editortest {

class FakeMain : public QObject, public ChildCommandReceiver
{
public:
    std::vector<ChildMessage> got;
    QStringList requestFiles;
    std::vector<ItemKind> senderKinds; // the sender's kind as the request came
    void childCommand(const ChildMessage &m) override
    {
        got.push_back(m);
        auto *child = qobject_cast<ChildWindow *>(m.sender.data());
        requestFiles << (child ? child->requestFile : QString());
        senderKinds.push_back(child ? child->kind : ItemKind::None);
        // Like the main window: the file opens in the expanded view at the line.
        if (m.code == ccOpenAndReload && child && child->requestFile == child->fileName) {
            child->setProperty("ExpandedView", true);
            sendChildCommand(child, ccReloadGotoLine, m.arg, this);
        }
    }
    int count(int code) const
    {
        return int(std::count_if(got.begin(), got.end(), [code](const ChildMessage &m) { return m.code == code; }));
    }
};

} // namespace editortest
