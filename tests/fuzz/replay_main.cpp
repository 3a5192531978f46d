// Replays the inputs kept for a fuzz target without libFuzzer: each file of
// tests/fuzz/seeds/<target>/ and tests/fuzz/regressions/<target>/, and an
// empty input, goes to the target once. A target that crashes, aborts or
// trips a sanitizer fails the test that runs it.
//   zorvo_fuzz_replay <target> [file or folder...]
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_replay_targets.h"

namespace {

int replayFile(FuzzTarget target, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = f.readAll();
    std::fprintf(stderr, "%s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());  // exactly as long as the input
    target(copy.data(), copy.size());
    return 0;
}

int replay(FuzzTarget target, const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return info.exists() ? replayFile(target, path) : 0;
    int failures = 0;
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        failures += replayFile(target, dir.filePath(name));
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <target> [file or folder...]\n", argv[0]);
        return 2;
    }
    FuzzTarget target = nullptr;
    for (const FuzzTargetEntry &e : fuzzTargets())
        if (std::strcmp(e.name, argv[1]) == 0)
            target = e.run;
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    target(nullptr, 0);
    int failures = 0;
    if (argc > 2) {
        for (int i = 2; i < argc; ++i)
            failures += replay(target, QString::fromLocal8Bit(argv[i]));
    } else {
        const QString root = QStringLiteral(ZORVO_SOURCE_DIR "/tests/fuzz/");
        const QString name = QString::fromLatin1(argv[1]);
        failures += replay(target, root + QStringLiteral("seeds/") + name);
        failures += replay(target, root + QStringLiteral("regressions/") + name);
    }
    return failures == 0 ? 0 : 1;
}
