#pragma once
// What a rich-text document and a QTextDocument hold, compared word by word.
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

#include "richtext/model/rich_document.h"

// The text of a document without our list markers (Qt draws its bullets
// and numbers; ours are text).
using namespace zorvo;

inline QString textWithoutMarkers(const QTextDocument *doc)
{
    QString text;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!it.fragment().charFormat().hasProperty(RichDocument::ListStyleProperty))
                text += it.fragment().text();
        text += QLatin1Char('\n');
    }
    return text;
}

// The words of a text (runs of letters).
inline QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    return out;
}
