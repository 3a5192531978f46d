#include "shell/color/color_picker_model.h"

#include <QRegion>

#include <cmath>

#include "platform/delphi_math.h"

namespace zorvo {

namespace {

constexpr BgrColor rgb(int r, int g, int b)
{
    return static_cast<BgrColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
int red(BgrColor c) { return c & 0xFF; }
int green(BgrColor c) { return (c >> 8) & 0xFF; }
int blue(BgrColor c) { return (c >> 16) & 0xFF; }

int hexWidthFor(int radius)
{
    return static_cast<int>(delphi::Round(std::sqrt(double(radius * radius - (radius / 2) * (radius / 2))))) + 1;
}

QPolygon hexagon(const QPoint &c, int r, int w)
{
    QPolygon p;
    p << QPoint(c.x(), c.y() + r) << QPoint(c.x() + w, c.y() + w / 2) << QPoint(c.x() + w, c.y() - w / 2)
      << QPoint(c.x(), c.y() - r) << QPoint(c.x() - w, c.y() - w / 2) << QPoint(c.x() - w, c.y() + w / 2);
    return p;
}

} // namespace

const int ColorPickerModel::HexWidth = hexWidthFor(ColorPickerModel::CellRadius);

const std::array<ColorPickerModel::NamedColor, ColorPickerModel::NamedCount> &ColorPickerModel::namedColors()
{
    static const std::array<NamedColor, NamedCount> table = {{
        {"Black", 0, 0, 0},          {"Brown", 153, 51, 0},          {"Olive Green", 51, 51, 0},
        {"Dark Green", 0, 51, 0},    {"Dark Teal", 0, 51, 102},      {"Dark Blue", 0, 0, 128},
        {"Indigo", 51, 51, 153},     {"Gray-80%", 51, 51, 51},       {"Dark Red", 128, 0, 0},
        {"Orange", 255, 102, 0},     {"Dark Yellow", 128, 128, 0},   {"Green", 0, 128, 0},
        {"Teal", 0, 128, 128},       {"Blue", 0, 0, 255},            {"Blue-Gray", 102, 102, 153},
        {"Gray-50%", 128, 128, 128}, {"Red", 255, 0, 0},             {"Light Orange", 255, 153, 0},
        {"Lime", 153, 204, 0},       {"Sea Green", 51, 153, 102},    {"Aqua", 51, 204, 204},
        {"Light Blue", 51, 102, 255}, {"Violet", 128, 0, 128},       {"Gray-40%", 150, 150, 150},
        {"Pink", 255, 0, 255},       {"Gold", 255, 204, 0},          {"Yellow", 255, 255, 0},
        {"Bright Green", 0, 255, 0}, {"Turquoise", 0, 255, 255},     {"Sky Blue", 0, 204, 255},
        {"Plum", 153, 51, 102},      {"Gray-25%", 192, 192, 192},    {"Rose", 255, 153, 204},
        {"Tan", 255, 204, 153},      {"Light Yellow", 255, 255, 153}, {"Light Green", 204, 255, 204},
        {"Light Turquoise", 204, 255, 255}, {"Pale Blue", 153, 204, 255}, {"Lavender", 204, 153, 255},
        {"White", 255, 255, 255},
    }};
    return table;
}

BgrColor colorToRgb(BgrColor color)
{
    if (!isSystemColor(color))
        return color;
    const QColor c = bgrToQColor(color);
    if (!c.isValid())
        return clBlack;
    return rgb(c.red(), c.green(), c.blue());
}

ColorPickerModel::ColorPickerModel()
{
    build();
    setColor(clWhite);
}

void ColorPickerModel::setSize(int width, int height)
{
    const BgrColor keep = m_selected >= 0 ? m_cells[m_selected].color : clWhite;
    selectCell(-1);
    m_width = width;
    m_height = height;
    build();
    setColor(keep);
}

void ColorPickerModel::build()
{
    m_cells.clear();
    m_selected = -1;
    m_box = QRect(QPoint(2, 2), QPoint(m_width - 2 - 1, 22 - 1));

    // Named swatches: five rows of eight below the box.
    int y = 22 + 3;
    const double step = (m_width - 4) / 8.0;
    const auto &named = namedColors();
    for (int i = 0; i < NamedCount; ++i) {
        ColorCell c;
        c.kind = ColorCell::Named;
        c.color = rgb(named[i].r, named[i].g, named[i].b);
        c.name = QString::fromLatin1(named[i].name);
        const int x = 2 + static_cast<int>(delphi::Round((i % 8) * step));
        c.rect = QRect(x, y, 12, 12);
        m_cells.append(c);
        if (i % 8 == 7)
            y += 14;
    }

    // Honeycomb: 2 * HexRows - 1 rows, growing to the middle row and shrinking after it.
    y += 6;
    m_honeyTop = y;
    int x = (HexWidth * 2 * HexRows) / 2 + 2;
    const int rows = 2 * HexRows - 1;
    for (int j = 1; j <= rows; ++j) {
        const int n = j <= HexRows ? HexRows + j - 1 : HexRows + (2 * HexRows - j) - 1;
        for (int r = 0; r < n; ++r) {
            ColorCell c;
            c.kind = ColorCell::Hexagon;
            c.color = hexagonColor(j, r, n);
            c.centre = QPoint(x + r * 2 * HexWidth, y);
            c.corners = hexagon(c.centre, CellRadius, HexWidth);
            m_cells.append(c);
        }
        y += HexWidth / 2 + CellRadius + 1;
        if (j < HexRows)
            x -= HexWidth;
        else
            x += HexWidth;
    }
    m_honeyBottom = y;

    // Grey ramp from white to black on the line below the honeycomb.
    y += 1;
    const int h = (m_width - 4) / 3;
    for (int k = 1; k <= h + 1; ++k) {
        ColorCell c;
        c.kind = ColorCell::Grey;
        const int level = h > 0 ? static_cast<int>(delphi::Trunc(255 - (k - 1) * 255.0 / h)) : 255;
        c.color = rgb(level, level, level);
        c.rect = QRect(2 + (k - 1) * 3, y, 3, 15);
        m_cells.append(c);
    }
}

BgrColor ColorPickerModel::hexagonColor(int j, int r, int n)
{
    const int m = HexRows;
    const double s = 255.0 / (m - 1);
    auto t = [](double v) { return static_cast<int>(delphi::Trunc(v)); };
    if (j <= m) {
        if (r <= n - m)
            return rgb(t(r * s), 255, t(255 - (j - 1) * s + r * s));
        return rgb(t((j - 1) * s), t(255 - (r - j + 1) * s), 255);
    }
    if (r <= n - m)
        return rgb(t((r + j - m) * s), 255, t(r * s));
    return rgb(255, t(255 - (r + j - 2 * m + 1) * s), t((2 * m - 1 - j) * s));
}

BgrColor ColorPickerModel::darken(BgrColor color, int b)
{
    if (b <= 0)
        return color;
    auto d = [b](int c) { return (c - static_cast<int>(delphi::Round(c * b / 100.0)) + 1) & 0xFF; };
    const BgrColor c = colorToRgb(color);
    return rgb(d(red(c)), d(green(c)), d(blue(c)));
}

BgrColor ColorPickerModel::shownColor(int index) const
{
    const ColorCell &c = m_cells[index];
    return c.kind == ColorCell::Hexagon ? darken(c.color, m_blackness) : c.color;
}

BgrColor ColorPickerModel::color() const
{
    return m_selected >= 0 ? shownColor(m_selected) : clWhite;
}

void ColorPickerModel::changed()
{
    if (onChange)
        onChange();
}

void ColorPickerModel::confirm()
{
    if (onSelected)
        onSelected();
}

void ColorPickerModel::selectCell(int index)
{
    if (index < -1 || index >= m_cells.size())
        index = -1;
    m_selected = index;
    changed();
}

void ColorPickerModel::setColor(BgrColor value)
{
    const BgrColor v = colorToRgb(value);
    if (m_selected >= 0 && m_cells[m_selected].color == v)
        return;
    selectCell(-1);
    for (int i = 0; i < m_cells.size(); ++i) {
        if (shownColor(i) == v) {
            selectCell(i);
            return;
        }
    }
}

bool ColorPickerModel::setBlackness(int value)
{
    if (value < 0 || value > 100 || value == m_blackness)
        return false;
    m_blackness = value;
    changed();
    return true;
}

int ColorPickerModel::sliderTop() const
{
    return barTop() + delphi::mulDiv(barBottom() - barTop() - SliderHeight, m_blackness, 100);
}

std::array<int, 3> ColorPickerModel::markedCells() const
{
    std::array<int, 3> marks = {-1, -1, -1};
    const BgrColor current = color();
    for (int i = 0; i < m_cells.size(); ++i) {
        if (shownColor(i) == current)
            marks[m_cells[i].kind] = i;
    }
    return marks;
}

int ColorPickerModel::hitTest(const QPoint &p) const
{
    const int r = CellRadius + 1;
    const int w = hexWidthFor(r);
    for (int i = 0; i < m_cells.size(); ++i) {
        const ColorCell &c = m_cells[i];
        if (c.kind == ColorCell::Hexagon) {
            if (QRegion(hexagon(c.centre, r, w), Qt::WindingFill).contains(p))
                return i;
        } else if (c.rect.contains(p)) {
            return i;
        }
    }
    return -1;
}

bool ColorPickerModel::onBar(const QPoint &p) const
{
    return p.y() >= barTop() && p.y() <= barBottom() && p.x() >= barLeft() - 3 && p.x() <= barRight() + 3;
}

void ColorPickerModel::mousePress(const QPoint &p, bool doubleClick)
{
    if (inColorBox(p)) {
        confirm();
        return;
    }
    const int hit = hitTest(p);
    if (hit >= 0) {
        selectCell(hit);
        if (doubleClick)
            confirm();
        return;
    }
    if (onBar(p)) {
        setBlackness(delphi::mulDiv(100, p.y() - barTop(), barBottom() - barTop()));
        m_dragging = true;
    }
}

void ColorPickerModel::mouseMove(const QPoint &p)
{
    if (!m_dragging)
        return;
    if (p.y() < barTop())
        setBlackness(0);
    else if (p.y() > barBottom() - SliderHeight)
        setBlackness(100);
    else
        setBlackness(delphi::mulDiv(100, p.y() - barTop(), barBottom() - barTop() - SliderHeight));
}

int ColorPickerModel::groupStart(ColorCell::Kind kind) const
{
    for (int i = 0; i < m_cells.size(); ++i)
        if (m_cells[i].kind == kind)
            return i;
    return -1;
}

int ColorPickerModel::groupEnd(ColorCell::Kind kind) const
{
    for (int i = m_cells.size() - 1; i >= 0; --i)
        if (m_cells[i].kind == kind)
            return i;
    return -1;
}

bool ColorPickerModel::keyPress(Key key, bool ctrl)
{
    if (ctrl) {
        switch (key) {
        case KeyEnter:
            if (m_selected < 0)
                return false;
            confirm();
            return true;
        case KeyRight: {
            if (m_selected < 0) {
                selectCell(groupEnd(ColorCell::Grey));
                return true;
            }
            static const ColorCell::Kind next[] = {ColorCell::Hexagon, ColorCell::Grey, ColorCell::Named};
            selectCell(groupStart(next[m_cells[m_selected].kind]));
            return true;
        }
        case KeyLeft: {
            if (m_selected < 0) {
                selectCell(groupStart(ColorCell::Named));
                return true;
            }
            static const ColorCell::Kind previous[] = {ColorCell::Grey, ColorCell::Named, ColorCell::Hexagon};
            selectCell(groupEnd(previous[m_cells[m_selected].kind]));
            return true;
        }
        case KeyUp:
            return m_blackness > 0 && setBlackness(m_blackness - 1);
        case KeyDown:
            return setBlackness(m_blackness + 1);
        }
        return false;
    }
    if (m_selected < 0)
        return false;
    const int count = m_cells.size();
    switch (key) {
    case KeyEnter:
        confirm();
        return true;
    case KeyLeft:
        selectCell(m_selected == 0 ? count - 1 : m_selected - 1);
        return true;
    case KeyRight:
        selectCell(m_selected == count - 1 ? 0 : m_selected + 1);
        return true;
    case KeyUp:
        if (m_cells[m_selected].kind != ColorCell::Named || m_selected <= 7)
            return false;
        selectCell(m_selected - 8);
        return true;
    case KeyDown:
        if (m_cells[m_selected].kind != ColorCell::Named || m_selected >= 32)
            return false;
        selectCell(m_selected + 8);
        return true;
    }
    return false;
}

QString ColorPickerModel::hexDigits(BgrColor c)
{
    return QStringLiteral("%1%2%3")
        .arg(red(c), 2, 16, QLatin1Char('0'))
        .arg(green(c), 2, 16, QLatin1Char('0'))
        .arg(blue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString ColorPickerModel::hexText() const
{
    return QStringLiteral("Hex: ") + hexDigits(color());
}

QString ColorPickerModel::hintText(const QPoint &p, bool &found) const
{
    found = false;
    const int hit = hitTest(p);
    if (hit >= 0) {
        found = true;
        const BgrColor c = shownColor(hit);
        QString text = QStringLiteral("RGB (%1, %2, %3)\nHTML: #%4")
                           .arg(red(c))
                           .arg(green(c))
                           .arg(blue(c))
                           .arg(hexDigits(c));
        if (m_cells[hit].kind == ColorCell::Named)
            text = QStringLiteral("Name: ") + m_cells[hit].name + QLatin1Char('\n') + text;
        return text;
    }
    if (onBar(p)) {
        found = true;
        return QStringLiteral("Blackness ") + QString::number(m_blackness) + QLatin1Char('%');
    }
    return QString();
}

} // namespace zorvo
