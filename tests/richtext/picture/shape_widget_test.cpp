/*
 * Drives a ShapeWidget with simulated mouse events inside a shown parent and checks its geometry,
 * the drag state in its model and the mousePressed signal. The press picks the part to drag, the
 * move changes the geometry and the release ends the drag, so the steps build on each other.
 */
#include "richtext/picture/shape_widget.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

TEST(ShapeWidget, MouseStretchesARoundRectangleAndReportsThePress)
{
    QWidget parent;
    parent.resize(400, 300);
    auto *shape = new ShapeWidget(&parent);
    EXPECT_EQ(shape->geometry(), QRect(0, 0, 65, 65)); // a new shape
    EXPECT_EQ(shape->model().mousePoint(), ShapeModel::NeverPressed);
    shape->setShape(ShapeKind::FlexRoundRect);
    shape->setShapeGeometry(QRect(50, 50, 100, 80));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    Qt::MouseButton pressed = Qt::NoButton;
    QObject::connect(shape, &ShapeWidget::mousePressed, shape,
                     [&](ShapeWidget *, Qt::MouseButton button, QPoint) { pressed = button; });
    QTest::mousePress(shape, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(pressed, Qt::LeftButton);
    EXPECT_EQ(shape->model().mousePoint(), 1);
    QTest::mouseMove(shape, QPoint(15, 15));
    // Moving from (5, 5) to (15, 15) shifts the top-left corner by 10 each way, while the opposite
    // corner stays at (150, 130): 60 + 90 and 60 + 70.
    EXPECT_EQ(shape->geometry(), QRect(60, 60, 90, 70));
    QTest::mouseRelease(shape, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shape->model().mousePoint(), ShapeModel::NoDrag);

    // The right button is only reported.
    QTest::mousePress(shape, Qt::RightButton, {}, QPoint(50, 40));
    EXPECT_EQ(pressed, Qt::RightButton);
    QTest::mouseRelease(shape, Qt::RightButton, {}, QPoint(50, 40));
    EXPECT_EQ(shape->geometry(), QRect(60, 60, 90, 70));
}

} // namespace
