#pragma once
// Words and sentences for generated pages: the same sequence from the same
// start, so that a page of a given size is the same in every run.
#include <QByteArray>

namespace zorvo {

class GeneratedWords
{
public:
    // A number in [0, n).
    int next(int n)
    {
        m_seed = m_seed * 1103515245u + 12345u;
        return int((m_seed >> 16) % quint32(n));
    }

    QByteArray word() { return Words[next(WordCount)]; }

    // `words` words and a full stop; some bold, some italic, some linked.
    QByteArray sentence(int words)
    {
        QByteArray s;
        for (int i = 0; i < words; ++i) {
            if (i)
                s += ' ';
            const QByteArray w = word();
            switch (next(12)) {
            case 0:
                s += "<b>" + w + "</b>";
                break;
            case 1:
                s += "<i>" + w + "</i>";
                break;
            case 2:
                s += "<a href=\"https://example.org/" + w + ".html\">" + w + "</a>";
                break;
            default:
                s += w;
            }
        }
        return s + '.';
    }

private:
    static constexpr const char *Words[] = {"alpha",    "bravo",  "charlie", "delta",  "echo",   "foxtrot", "golf",
                                            "hotel",    "india",  "juliet",  "kilo",   "lima",   "mike",    "november",
                                            "oscar",    "papa",   "quebec",  "romeo",  "sierra", "tango",   "uniform",
                                            "victor",   "whiskey", "xray",   "yankee", "zulu"};
    static constexpr int WordCount = int(sizeof(Words) / sizeof(Words[0]));
    quint32 m_seed = 12345;
};

} // namespace zorvo
