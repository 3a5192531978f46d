#include "editor/window/long_line_breaker.h"

#include <algorithm>

namespace zorvo {

namespace {

const char lineEnd = '\n';

bool continuesCharacter(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

void LongLineBreaker::handOnBroken(const QByteArray &start, const Sink &out)
{
    const qsizetype n = start.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype take = std::min(m_broken, n - pos);
        while (pos + take < n && continuesCharacter(static_cast<unsigned char>(start[pos + take])))
            ++take;
        out(start.constData() + pos, take);
        pos += take;
        m_run = take;
        if (pos < n) {
            out(&lineEnd, 1);
            m_run = 0;
        }
    }
}

void LongLineBreaker::take(const char *data, qsizetype size, const Sink &out)
{
    qsizetype from = 0; // data[from, i) is not handed on yet
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '\n' || c == '\r') {
            // A held start comes before everything of this piece.
            if (!m_held.isEmpty()) {
                out(m_held.constData(), m_held.size());
                m_held.clear();
            }
            m_run = 0;
            m_breaking = false;
            continue;
        }
        if (m_breaking) {
            if (m_run >= m_broken && !continuesCharacter(c)) {
                out(data + from, i - from);
                out(&lineEnd, 1);
                from = i;
                m_run = 0;
            }
        } else if (m_run >= m_max && !continuesCharacter(c)) {
            // Too long: the earlier lines of the piece go as they are, this
            // line's start broken.
            const qsizetype lineStart = i - (m_run - m_held.size());
            out(data + from, lineStart - from);
            const QByteArray start = m_held + QByteArray(data + lineStart, i - lineStart);
            m_held.clear();
            m_breaking = true;
            m_broke = true;
            handOnBroken(start, out);
            from = i;
            if (m_run >= m_broken) {
                out(&lineEnd, 1);
                m_run = 0;
            }
        }
        ++m_run;
    }
    if (!m_breaking && m_run > 0) {
        // The current line may still turn out too long: its start is held.
        const qsizetype here = m_run - m_held.size();
        out(data + from, size - here - from);
        m_held.append(data + size - here, here);
    } else {
        out(data + from, size - from);
    }
}

void LongLineBreaker::finish(const Sink &out)
{
    if (!m_held.isEmpty())
        out(m_held.constData(), m_held.size());
    m_held.clear();
}

} // namespace zorvo
