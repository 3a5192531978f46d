#pragma once
// The window of item kind 49. Embedded OLE documents are a Windows facility
// with no Linux counterpart: the window names the file, says so, and offers
// to open the file in the program the desktop associates with it.
#include "shell/child/child_window.h"

class QLabel;
class QPushButton;

namespace zorvo {

class OleContainerWindow : public ChildWindow
{
    Q_OBJECT
public:
    static const QString Notice;

    explicit OleContainerWindow(QWidget *parent = nullptr);

    void openFile(const QString &fileName) override;
    // The button: the file goes to its associated program.
    void openWithAssociatedProgram();

    QLabel *noticeLabel = nullptr;
    QLabel *fileLabel = nullptr;
    QPushButton *openButton = nullptr;
};

} // namespace zorvo
