#pragma once
// The application object: an exception that escapes an event handler is
// shown as "ERROR: " + its message and the program goes on.
#include <QApplication>

namespace zorvo {

class ZorvoApplication : public QApplication
{
    Q_OBJECT
public:
    ZorvoApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace zorvo
