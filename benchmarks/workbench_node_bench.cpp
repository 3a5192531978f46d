// Times one workbench node run through the program's embedded Python: the
// generated script reads 8 channels of the input file, filters them with
// scipy's filtfilt and writes the 8 outputs. One run per call:
//   workbench_node_bench <module folder> <input file> <output file> <script copy>
// prints "node <ms>" and leaves the generated script in <script copy> so that
// benchmarks/workbench_node_vs_python.py can run the same code in python3.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "measurement/workbench/node_script.h"
#include "platform/ini_file.h"
#include "shell/data/python_engine.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: workbench_node_bench <module folder> <input> <output> <script copy>\n");
        return 2;
    }
    const QString modules = QString::fromLocal8Bit(argv[1]);
    const QString input = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    QStringList code{"from scipy.signal import butter, filtfilt", "b, a = butter(4, 0.1)",
                     "y = filtfilt(b, a, IOI, axis=-1)"};
    for (int c = 0; c < 8; ++c)
        code << QStringLiteral("c%1 = y[%1]").arg(c);
    code << "+== OUTPUTS ==+";
    for (int c = 0; c < 8; ++c)
        code << QStringLiteral(" o | 0,0,1,1 | ==> c%1 [V]").arg(c);
    code << "+=============+";
    IniFile info(QFileInfo(output).path() + "/bench_out.pi");
    const NodeScript script = buildNodeScript(code, QFileInfo(input).path() + "/", input, output, info);
    const QString text = script.lines.join('\n');
    QFile copy(QString::fromLocal8Bit(argv[4]));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text.toUtf8()) < 0)
        return 1;
    copy.close();

    PythonEngine engine;
    engine.setOutputHandler([](const QString &t, bool) { std::fprintf(stderr, "%s", qPrintable(t)); });
    if (!engine.execText(QStringLiteral("import sys\nsys.path.insert(0, %1)\n").arg(pythonStringLiteral(modules)))) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.errorString()));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!engine.execText(text))
        return 1;
    std::printf("node %.3f\n", t.nsecsElapsed() / 1e6);
    return 0;
}
