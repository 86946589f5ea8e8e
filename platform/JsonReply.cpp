#include "platform/JsonReply.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDelimiter(char c)
{
    return isBlank(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}

} // namespace

qsizetype JsonScanner::skipBlanks(qsizetype at) const
{
    while (at < m_text.size() && isBlank(m_text.at(at)))
        ++at;
    return at;
}

qsizetype JsonScanner::stringEnd(qsizetype at) const
{
    for (qsizetype i = at + 1; i < m_text.size(); ++i) {
        const char c = m_text.at(i);
        if (c == '\\')
            ++i;
        else if (c == '"')
            return i + 1;
    }
    return m_text.size();
}

qsizetype JsonScanner::valueEnd(qsizetype at) const
{
    at = skipBlanks(at);
    if (at >= m_text.size())
        return at;
    const char first = m_text.at(at);
    if (first == '"')
        return stringEnd(at);
    if (first == '{' || first == '[') {
        qsizetype depth = 0;
        for (qsizetype i = at; i < m_text.size(); ++i) {
            const char c = m_text.at(i);
            if (c == '"') {
                i = stringEnd(i) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return m_text.size();
    }
    qsizetype i = at;
    while (i < m_text.size() && !isDelimiter(m_text.at(i)))
        ++i;
    return i == at ? at + 1 : i;
}
