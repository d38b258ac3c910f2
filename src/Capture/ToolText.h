#pragma once

#include "Shared/BlankText.h"

#include <QChar>
#include <QLatin1StringView>
#include <QStringView>

#include <limits>
#include <optional>
#include <type_traits>

// Small readers shared by the tool-output parsers. They work on views into
// the tool's text, so a parse copies only what ends up in its result.
namespace ToolText {

inline bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\x85' || c == u'\u2028' || c == u'\u2029';
}

// Calls fn for every line of text. Any line end counts (CR LF included, as
// two ends around nothing), and empty lines are dropped.
template <typename Fn>
void forEachLine(QStringView text, Fn&& fn)
{
    const QChar* const data = text.data();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && !isLineEnd(data[i].unicode()))
            continue;
        if (i > start)
            fn(QStringView(data + start, i - start));
        start = i + 1;
    }
}

// White space other than line ends: tabs and every space separator.
inline bool isBlank(QChar c)
{
    return BlankText::isBlank(c);
}

inline QStringView trimmedBlank(QStringView s)
{
    return BlankText::trimmed(s);
}

// Tool output quoted in a text the user reads: every control character
// (escape, bell, NUL and the rest of C0 and C1) and every line or paragraph
// separator becomes U+FFFD, so a quoted line can neither drive a terminal
// nor break the text it is quoted in.
inline QString shown(QStringView s)
{
    QString out = s.toString();
    for (QChar& c : out) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QChar::ReplacementCharacter;
    }
    return out;
}

// True when s is the ASCII word (given in lower case) in any letter case.
// Unicode lower-casing maps no other character onto ASCII letters that
// matter here, so this equals lower-casing s and comparing.
inline bool isWordIgnoringCase(QStringView s, QLatin1StringView word)
{
    if (s.size() != word.size())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = s[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

// An optional single sign, then one or more ASCII digits and nothing else,
// within the range of T; anything else gives none.
template <typename T>
std::optional<T> decimal(QStringView s)
{
    qsizetype i = 0;
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        i = 1;
    }
    if (i == s.size())
        return std::nullopt;
    using U = std::make_unsigned_t<T>;
    const U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
    U value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const U digit = U(c - u'0');
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? T(U(0) - value) : T(value);
}

} // namespace ToolText
