#pragma once
// "Create Report" on the paragraph tool panel of a rich-text editor window:
// runs the report generator on the window's page with the wait window showing
// its progress, and shows the report in the print preview (report mode: no
// header or footer on its first page).
#include <QDialog>
#include <functional>

class QLabel;
namespace zorvo {

class PrintPreviewWindow;
class RichTextEditorWindow;

// "Please wait while report is generated", with the progress text.
class ReportWaitWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ReportWaitWindow(QWidget *parent = nullptr);
    QLabel *progressLabel = nullptr;
    void setProgress(const QString &text);
};

namespace ReportTools {
// Every new rich-text window gets the "Create Report" button.
void install();
// The button's click: the whole run.
void createReport(RichTextEditorWindow *window);
// The wait window while a run is on (null otherwise).
ReportWaitWindow *waitWindow();
// Shows the finished report (tests look at the preview here); empty: the
// preview modally.
std::function<void(PrintPreviewWindow *)> &previewRunner();
} // namespace ReportTools

} // namespace zorvo
