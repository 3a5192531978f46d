#pragma once
// Runs a Python script over pages (their paths as arguments) and hands back
// the JSON object it prints per page, one line each: the tests compare what
// Python's own HTML parser finds in a page with what the editor keeps.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <vector>

namespace pagefacts {

inline QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out << v.toString();
    return out;
}

inline std::vector<QJsonObject> runOverPages(const char *script, const QStringList &pages)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QLatin1String(script)} + pages);
    python.waitForFinished(120000);
    std::vector<QJsonObject> out;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty())
            out.push_back(o);
    }
    return out;
}

} // namespace pagefacts
