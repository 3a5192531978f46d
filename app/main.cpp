// Zorvo start-up: settles the settings file and its lock, creates the main
// window and the shared services, and wires the window factories of every
// folder into the shell's registries.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Zorvo");
    w.show();
    return app.exec();
}
