/*
 * Builds a window that shows a fixed notice and the file's name instead of the document, and
 * passes the file to the desktop on request. The constructor creates the widgets and connects the
 * button, openFile fills in the name, and the click handler works from the fileName member, doing
 * nothing while it is empty.
 */
#include "tools/viewer/ole_container_window.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "platform/process_runner.h"
#include "shell/data/tree_image_list.h"
#include "shell/opening/open_document.h"

namespace zorvo {

const QString OleContainerWindow::Notice =
    QStringLiteral("Embedded OLE documents are not available on Linux: this window cannot show the document inside "
                   "the workbench.");

OleContainerWindow::OleContainerWindow(QWidget *parent)
    : ChildWindow(parent)
{
    setObjectName(QStringLiteral("OleContainerWindow"));
    childType = ctOleContainer;
    kind = ItemKind::OleContainer;
    helpFile.clear();
    languageCaption.clear();
    settingsCaption.clear();
    setWindowIcon(treeIcon(29));
    resize(353, 270);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    // Both labels and the button are children of body, so the member pointers hold only as long as
    // body lives.
    noticeLabel = new QLabel(Notice, body);
    noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel->setWordWrap(true);
    fileLabel = new QLabel(body);
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    fileLabel->setWordWrap(true);
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    openButton = new QPushButton(QStringLiteral("Open with the associated program"), body);
    openButton->setObjectName(QStringLiteral("openButton"));
    layout->addWidget(noticeLabel);
    layout->addWidget(fileLabel);
    layout->addWidget(openButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
    setWidget(body);

    connect(openButton, &QPushButton::clicked, this, &OleContainerWindow::openWithAssociatedProgram);
}

void OleContainerWindow::openFile(const QString &fileName)
{
    // The base call comes first: the label is filled from the member, not from the argument that
    // hides it, and kind is set again whatever the base call left there.
    ChildWindow::openFile(fileName);
    kind = ItemKind::OleContainer;
    fileLabel->setText(this->fileName);
}

void OleContainerWindow::openWithAssociatedProgram()
{
    if (fileName.isEmpty())
        return;
    // A document is opened, never run: a file that happens to carry the
    // executable bit goes to the desktop like any other.
    const QFileInfo info(fileName);
    // A directory often has the executable bit too, but isFile is false for it, so it takes the
    // general path below.
    if (info.isFile() && info.isExecutable()) {
        if (!ProcessRunner::openWithAssociatedProgram(fileName))
            DialogService::showMessage(QStringLiteral("Can't open:\n") + fileName, this);
        return;
    }
    shellOpenTarget(fileName, QString(), QString(), this);
}

} // namespace zorvo
