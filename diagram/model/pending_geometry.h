#pragma once
// TEMPORARY stand-ins until the shared geometry and string helpers land on
// main; removed then and the includes pointed at the shared header.
#include <QPoint>
#include <QPointF>
#include <QString>
#include <cmath>

#include "platform/delphi_math.h"

namespace diagram {

inline int roundToMultiple(int value, int step)
{
    if (step == 0)
        return value;
    return int(delphi::Round(double(value) / step) * step);
}

inline QPointF rotateFloatPoint(QPointF p, QPointF center, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = p.x() - center.x(), y = p.y() - center.y();
    return QPointF(c * x - s * y + center.x(), s * x + c * y + center.y());
}

inline QString trimLeadingSpaces(const QString &s)
{
    int i = 0;
    while (i < s.size() && s[i] <= QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

inline QString trimTrailingSpaces(const QString &s)
{
    int n = int(s.size());
    while (n > 0 && s[n - 1] <= QLatin1Char(' '))
        --n;
    return s.left(n);
}

} // namespace diagram
