// Redrawing the acquisition window's signal image: 10 signals on a 1000 x 400
// image (grid, 1000 points of each signal from the ring) against plain
// QPainter::drawPolyline of the same points on the same image. The program
// prints the ratio and whether a redraw fits in one 60 Hz frame.
#include "measurement/acquisition/signal_display.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace zorvo;

namespace {

constexpr int Width = 1000;
constexpr int Height = 400;
constexpr int Signals = 10;

qint32 sample(int signal, int frame)
{
    // The period grows with the signal number, 63 frames for signal 1 and 180 for signal 10, so
    // the ten curves run apart. Every value lies between 10000 and 90000.
    return qint32(50000 + 40000 * std::sin(2 * M_PI * frame / (50.0 + 13 * signal)));
}

struct Setup {
    AcquisitionDocument doc;
    // Declared after doc because members are built in the order of declaration and display is
    // initialised from doc.
    SignalDisplay display{doc};
    Setup()
    {
        doc.sampleFrequency = 100; // 10 divisions of 1 s on 1000 pixels: one point per pixel
        // Signals are numbered from 1 in the document and in the display, while the arrays of this
        // benchmark count from 0.
        for (int n = 1; n <= Signals; ++n)
            doc.signal[size_t(n)].delay = 0;
        display.setSignalCount(Signals);
        display.setSignalImageSize(QSize(Width, Height));
        display.redrawSignalImage();
        // One frame for each pixel column. Signal n + 1 sits at v[n], so the last frame stores
        // sample(10, 999) in v[9].
        for (int f = 0; f < Width; ++f) {
            qint32 v[Signals];
            for (int n = 0; n < Signals; ++n)
                v[n] = sample(n + 1, f);
            display.addFrame(Signals, v);
        }
    }
};

void bmRedrawSignalImage(benchmark::State &state)
{
    Setup s;
    for (auto _ : state) {
        s.display.redrawSignalImage();
        benchmark::DoNotOptimize(s.display.signalImage().constBits());
    }
}
BENCHMARK(bmRedrawSignalImage)->Unit(benchmark::kMillisecond);

void bmDrawPolyline(benchmark::State &state)
{
    Setup s;
    // The points are worked out before the timed loop, so the comparison pays only for filling the
    // image and drawing.
    std::vector<std::vector<QPoint>> lines(Signals);
    for (int n = 1; n <= Signals; ++n) {
        const SignalScale &sc = s.display.scale(n);
        // The first argument of ringValueBack falls from 999 at x = 0 to 0 at x = 999. Gain and
        // offset come from the display's own scale, which puts the polyline at the heights the
        // display uses.
        for (int x = 0; x < Width; ++x)
            lines[size_t(n - 1)].push_back(
                QPoint(x, int(std::lround(s.display.ringValueBack(Width - 1 - x, n) * sc.plotGain + sc.plotOffset))));
    }
    QImage image(Width, Height, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        for (int n = 0; n < Signals; ++n) {
            p.setPen(QPen(s.display.signalColor(n + 1), 1));
            p.drawPolyline(lines[size_t(n)].data(), int(lines[size_t(n)].size()));
        }
        // Ending the painter inside the loop counts its closing work in the run and completes the
        // drawing before the pixels are handed on.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(bmDrawPolyline)->Unit(benchmark::kMillisecond);

// A plain timing of both, for the printed comparison.
template <class F> double nsPerRun(F f, int runs)
{
    // One untimed call takes the costs of a first run, such as cold caches. With runs = 50, f is
    // called 51 times and the time is divided by 50.
    f();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / runs;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A single Setup serves both timings, so the redraw and the polyline show the same ring
    // contents.
    Setup s;
    const double redrawNs = nsPerRun([&] { s.display.redrawSignalImage(); }, 50);
    std::vector<std::vector<QPoint>> lines(Signals);
    for (int n = 1; n <= Signals; ++n) {
        const SignalScale &sc = s.display.scale(n);
        for (int x = 0; x < Width; ++x)
            lines[size_t(n - 1)].push_back(
                QPoint(x, int(std::lround(s.display.ringValueBack(Width - 1 - x, n) * sc.plotGain + sc.plotOffset))));
    }
    QImage image(Width, Height, QImage::Format_RGB32);
    const double polylineNs = nsPerRun(
        [&] {
            image.fill(Qt::white);
            QPainter p(&image);
            for (int n = 0; n < Signals; ++n) {
                p.setPen(QPen(s.display.signalColor(n + 1), 1));
                p.drawPolyline(lines[size_t(n)].data(), int(lines[size_t(n)].size()));
            }
        },
        50);
    // Times arrive in nanoseconds: 4.5e6 for the redraw and 3.0e6 for the polyline print as 4.50
    // ms, 3.00 ms and ratio 1.50, which just meets the goal.
    std::printf("redraw of %d signals on %d x %d: %.2f ms; drawPolyline of the same points: %.2f ms; "
                "ratio %.2f (goal <= 1.5); %s one 60 Hz frame (16.7 ms)\n",
                Signals, Width, Height, redrawNs / 1e6, polylineNs / 1e6, redrawNs / polylineNs,
                redrawNs / 1e6 < 1000.0 / 60 ? "within" : "beyond");
    return 0;
}
