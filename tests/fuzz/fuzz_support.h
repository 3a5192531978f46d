#pragma once
// Shared by the libFuzzer targets: turning the fuzzer's bytes into the text
// a reader gets, and splitting one input into several files.
#include "platform/text_codec.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace zorvo;

namespace fuzzsupport {

// The application object that text drawing, pictures and the clipboard's
// data need, made once on the offscreen platform.
inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Decoded the way the program decodes a file it reads (UTF-8 or Windows-1252).
inline QString text(const uint8_t *data, size_t size)
{
    return decodeText(bytes(data, size));
}

inline QStringList lines(const uint8_t *data, size_t size)
{
    return splitLines(text(data, size));
}

// The input cut at every byte 0x01 (so that one input can carry a source
// and the files it includes, or an include file and its linker script).
inline QList<QByteArray> parts(const uint8_t *data, size_t size)
{
    return bytes(data, size).split('\x01');
}

// A finding that is not a crash: libFuzzer stops and keeps the input.
[[noreturn]] inline void fail()
{
    std::abort();
}

} // namespace fuzzsupport
