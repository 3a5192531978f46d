#pragma once
// Runs a Python script over pages (their paths as arguments) and hands back
// the JSON object it prints per page, one line each: the tests compare what
// Python's own HTML parser finds in a page with what the editor keeps.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <string>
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

// Where two lists first differ, with a few entries around it (empty when
// they are the same).
inline std::string firstDifference(const QStringList &before, const QStringList &after,
                                   const QString &separator = QStringLiteral(" | "))
{
    qsizetype at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at])
        ++at;
    if (at == before.size() && at == after.size())
        return {};
    const qsizetype from = std::max<qsizetype>(at - 2, 0);
    return QStringLiteral("at %1 of %2/%3\n before: %4\n after:  %5")
        .arg(at)
        .arg(before.size())
        .arg(after.size())
        .arg(before.mid(from, 5).join(separator), after.mid(from, 5).join(separator))
        .toStdString();
}

} // namespace pagefacts
