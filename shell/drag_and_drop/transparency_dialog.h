#pragma once
// A small modal slider that sets a window's opacity: every position is
// posted to the target as WM_SETALPHA.
#include <QObject>
#include <QPoint>

class QWidget;

namespace zorvo {

void showTransparencySetting(QObject *target, int alpha, const QPoint &globalPos, QWidget *parent = nullptr);

} // namespace zorvo
