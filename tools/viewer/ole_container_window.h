#pragma once
// The window of item kind 49. Embedded OLE documents are a Windows facility
// with no Linux counterpart: the window names the file, says so, and offers
// to open the file in the program the desktop associates with it.
#include "shell/child/child_window.h"

class QLabel;
class QPushButton;

class OleContainerWindow : public ChildWindow
{
    Q_OBJECT
public:
    static const QString Notice;

    explicit OleContainerWindow(QWidget *parent = nullptr);

    void OpenFile(const QString &fileName) override;
    // The button: the file goes to its associated program.
    void OpenWithAssociatedProgram();

    QLabel *noticeLabel = nullptr;
    QLabel *fileLabel = nullptr;
    QPushButton *openButton = nullptr;
};
