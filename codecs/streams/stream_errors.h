#pragma once
// Exception classes of the stream, deflate and list code.
// Failures are raised, never swallowed where they arise; the window layer
// shows them as "ERROR: " + message.
#include <QByteArray>
#include <QString>
#include <exception>

namespace zorvo {

namespace diagram {

// The general exception: logic and format errors carry only a message.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : Message(message), Utf8(message.toUtf8()) {}
    const char *what() const noexcept override { return Utf8.constData(); }
    const QString &message() const { return Message; }

    QString Message;

private:
    QByteArray Utf8;
};

// Input and output failures of streams.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// Invalid construction arguments of a stream.
class EStreamCreate : public Exception
{
public:
    using Exception::Exception;
};

// Errors of the adapters between our streams and Qt's QIODevice.
class EStreamError : public Exception
{
public:
    using Exception::Exception;
};

// Index and sort-state errors of the string lists.
class EStringListError : public Exception
{
public:
    using Exception::Exception;
};

// Internal consistency checks stay active in release builds and are shown
// like any other error instead of stopping the program.
class EAssertionFailed : public Exception
{
public:
    using Exception::Exception;
};

[[noreturn]] void assertionFailure(const char *message, const char *unit);

} // namespace diagram

// Always-on assertion that raises EAssertionFailed.
#define DIAGRAM_ASSERT(cond, unit)                                              \
    do {                                                                        \
        if (!(cond))                                                            \
            ::zorvo::diagram::assertionFailure("Assertion failed: " #cond, unit);      \
    } while (0)

} // namespace zorvo
