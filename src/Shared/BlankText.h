#pragma once

#include <QChar>
#include <QStringView>

// White space within a line: tabs and every Unicode space separator (the
// no-break space included); line ends (a carriage return too) are not blanks.
namespace BlankText {

inline bool isBlank(QChar c)
{
    return c == u'\t' || c == u' ' || (c.unicode() >= 0x80 && c.category() == QChar::Separator_Space);
}

// `s` without the blanks at either end.
inline QStringView trimmed(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

} // namespace BlankText
