/*
 * Runs a modal slider dialog and posts each changed value to the target; nothing is returned.
 */
#include "shell/drag_and_drop/transparency_dialog.h"

#include "platform/command_bus.h"

#include <QDialog>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

namespace zorvo {

void showTransparencySetting(QObject *target, int alpha, const QPoint &globalPos, QWidget *parent)
{
    QDialog dialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(QStringLiteral("Transparency"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *slider = new QSlider(Qt::Horizontal, &dialog);
    slider->setRange(50, 255);
    // Set before the signal is connected, so opening posts nothing.
    slider->setValue(qBound(50, alpha, 255));
    slider->setMinimumWidth(200);
    layout->addWidget(slider);
    // The target may be destroyed while exec() runs its event loop; the pointer is then null and
    // nothing is posted.
    QPointer<QObject> receiver(target);
    QObject::connect(slider, &QSlider::valueChanged, &dialog, [receiver](int value) {
        if (receiver)
            postSetAlpha(receiver, value);
    });
    dialog.move(globalPos);
    dialog.exec();
}

} // namespace zorvo
