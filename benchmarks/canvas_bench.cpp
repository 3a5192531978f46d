// Repainting a layer of 2,000 mixed objects at 100 %: the editor's way
// (every object drawn on the canvas and into the picking image) against
// drawing the same figures once with a bare QPainter and no picking image.
// The ratio is printed at the end; the goal is at most 2.5.
#include "diagram/model/composite_objects.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"
#include "diagram/model/state_machine_objects.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace zorvo;

using namespace diagram;

namespace {

// Pixels per design unit, about 0.0015: the grid step of 14000 becomes 21 pixels, and an object of
// 10000 x 8000 about 15 x 12 pixels.
constexpr double Scale = 96.0 / 64008;

void buildLayer(DiagramLayer &layer)
{
    // Each pass adds exactly one object, so i is also the object's index in the layer. bareRepaint
    // depends on this when it chooses a figure by i % 5; a change to the order here has to be made
    // there too.
    for (int i = 0; layer.Count < 2000; ++i) {
        // Objects fill rows of 40: i = 83 falls in column 3 of row 2, at x = 42000 and y = 28000.
        const int x = (i % 40) * 14000, y = (i / 40) * 14000;
        DiagramObject *obj;
        switch (i % 5) {
        case 0: {
            auto *r = createObject<RectangleObject>();
            r->setText(QStringLiteral("Box %1").arg(i));
            obj = r;
            break;
        }
        case 1:
            obj = createObject<EllipseObject>();
            break;
        case 2: {
            auto *s = StateMachineShape::create(smState);
            s->setText(QStringLiteral("S%1").arg(i));
            obj = s;
            break;
        }
        case 3: {
            auto *p = createObject<PolygonObject>();
            // The corners are fractions of the object's bounds and form a diamond, the same one
            // bareRepaint builds from the middles of the rectangle's sides.
            p->linkPoints = {QPointF(0.5, 0), QPointF(1, 0.5), QPointF(0.5, 1), QPointF(0, 0.5)};
            obj = p;
            break;
        }
        default:
            obj = createObject<StraightLine>();
            break;
        }
        obj->bounds = {x, y, x + 10000, y + 8000};
        layer.add(obj);
    }
}

DrawContext context()
{
    DrawContext c;
    c.scaleX = c.scaleY = Scale;
    c.font = QFont(QStringLiteral("Arial"), 8);
    return c;
}

// What the editor does on every repaint.
void editorRepaint(DiagramLayer &layer, QImage &canvas, QImage &hit)
{
    canvas.fill(Qt::white);
    // The picking image is cleared on every repaint as well, so nothing of the previous pass stays
    // in it; this is part of the editor's cost.
    hit.fill(Qt::white);
    DrawContext c = context();
    QPainter p(&canvas);
    // Declared last and therefore ended first, while the context and the painter it works beside
    // still exist.
    HitCanvasScope scope(c, hit);
    layer.draw(p, c);
    layer.drawSelection(p, c);
}

// The same figures drawn directly.
void bareRepaint(const DiagramLayer &layer, QImage &canvas)
{
    canvas.fill(Qt::white);
    const DrawContext c = context();
    QPainter p(&canvas);
    p.setPen(QPen(Qt::black, 6));
    p.setBrush(Qt::white);
    for (int32_t i = 0; i < layer.Count; ++i) {
        const DiagramObject *o = layer[i];
        // Uses the same context as the editor's way, so both draw at the same places and sizes.
        const DesignRect r = designToScreenRect(c, o->bounds);
        const QRect q(r.left, r.top, r.right - r.left, r.bottom - r.top);
        switch (i % 5) {
        case 0:
            p.drawRect(q);
            p.drawText(q, Qt::AlignCenter, QStringLiteral("Box %1").arg(i));
            break;
        case 1:
            p.drawEllipse(q);
            break;
        case 2:
            // A corner radius of half the height turns the left and right ends into full arcs.
            p.drawRoundedRect(q, q.height() / 2.0, q.height() / 2.0);
            p.drawText(q, Qt::AlignCenter, QStringLiteral("S%1").arg(i));
            break;
        case 3:
            p.drawPolygon(QPolygon({QPoint(q.center().x(), q.top()), QPoint(q.right(), q.center().y()),
                                    QPoint(q.center().x(), q.bottom()), QPoint(q.left(), q.center().y())}));
            break;
        default:
            p.drawLine(q.topLeft(), q.bottomRight());
            break;
        }
    }
}

struct Fixture
{
    // The layer is filled in the body, when all members have been built; both images are cleared
    // by the repaints before anything is drawn.
    Fixture() : canvas(900, 1000, QImage::Format_RGB32), hit(900, 1000, QImage::Format_RGB32) { buildLayer(layer); }
    DiagramLayer layer;
    QImage canvas;
    QImage hit;
};

Fixture &fixture()
{
    // Built at the first call, which happens inside main after the QGuiApplication exists, as
    // fonts require. Later calls return the same objects, so both ways draw one layer.
    static Fixture f;
    return f;
}

void bmEditorRepaint(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        editorRepaint(f.layer, f.canvas, f.hit);
}
BENCHMARK(bmEditorRepaint)->Unit(benchmark::kMillisecond);

void bmBareQPainter(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        bareRepaint(f.layer, f.canvas);
}
BENCHMARK(bmBareQPainter)->Unit(benchmark::kMillisecond);

double cpuSeconds()
{
    // Processor time of the whole process, all threads included; time spent waiting while other
    // programs run is not counted.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double bestOf(const std::function<void()> &work)
{
    // Starts above any real run, so the first result replaces it. The smallest of ten is kept
    // because disturbances only add time: 5.1, 4.9 and 7.0 ms give 4.9.
    double best = 1e9;
    for (int i = 0; i < 10; ++i) {
        const double t0 = cpuSeconds();
        work();
        best = std::min(best, cpuSeconds() - t0);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Fixture &f = fixture();
    const double editor = bestOf([&] { editorRepaint(f.layer, f.canvas, f.hit); });
    const double bare = bestOf([&] { bareRepaint(f.layer, f.canvas); });
    // bestOf returns seconds, so the factor 1e3 gives milliseconds; 0.010 s against 0.005 s prints
    // ratio 2.00.
    std::printf("layer of %d objects: editor repaint %.2f ms, bare QPainter %.2f ms, ratio %.2f (goal <= 2.5)\n",
                f.layer.Count, editor * 1e3, bare * 1e3, editor / bare);
    return 0;
}
