// Times the XML editor's element tree on one file: reading the file and
// building the tree model with attribute nodes ("model"), and the whole
// rebuild a click on "Attributes" makes in the window, fully expanded view
// included ("window"). One run of each per call; milliseconds on stdout as
//   model <ms>
//   window <ms>
// With "--model-only" first it stops after the model. benchmarks/
// xml_tree_vs_xmllint.py times both forms as whole processes, as it times
// xmllint.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTreeView>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dialog_service.h"
#include "tools/xml/xml_document.h"
#include "tools/xml/xml_editor_window.h"
#include "tools/xml/xml_element_model.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool modelOnly = argc > 1 && std::strcmp(argv[1], "--model-only") == 0;
    if (modelOnly) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: xml_tree_bench <file.xml>\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    DialogService::setTestMode(true);

    QElapsedTimer t;
    t.start();
    auto doc = std::make_shared<XmlDocument>();
    QString error;
    if (!doc->load(file, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    XmlElementModel model;
    model.build(doc, true, false);
    std::printf("model %.3f nodes %d\n", t.nsecsElapsed() / 1e6, model.nodeCount());
    if (modelOnly)
        return model.nodeCount() > 0 ? 0 : 1;

    XmlEditorWindow window;
    window.resize(900, 700);
    window.show();
    window.openFile(file);
    QCoreApplication::processEvents();
    window.attributesCheck->setChecked(true);
    t.restart();
    window.buildXmlTrees();
    // Until the view has laid out and painted its first screen.
    window.elementTree->viewport()->repaint();
    std::printf("window %.3f nodes %d\n", t.nsecsElapsed() / 1e6, window.elementModel->nodeCount());
    return 0;
}
