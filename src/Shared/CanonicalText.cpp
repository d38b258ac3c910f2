/*
 * Gives text forms that must match exactly across layers: a string order by code point, found by
 * remapping UTF-16 units, and the shortest round-trip decimal of a double from std::to_chars.
 */
#include "Shared/CanonicalText.h"

#include <algorithm>
#include <charconv>

namespace CanonicalText {

int compareCodePoints(QStringView a, QStringView b)
{
    const auto rank = [](char16_t u) -> int {
        // Surrogates move above every other unit: U+FFFF ranks 0xF7FF, while a high surrogate
        // 0xD83D ranks 0xF83D.
        if (u >= 0xD800)
            return u >= 0xE000 ? u - 0x800 : u + 0x2000;
        return u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return rank(a[i].unicode()) - rank(b[i].unicode());
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString shortestDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString shortestDecimalWithFraction(double value)
{
    QString text = shortestDecimal(value);
    const bool digitsOnly = std::all_of(text.cbegin(), text.cend(),
                                        [](QChar c) { return c == u'-' || (c >= u'0' && c <= u'9'); });
    // Text such as "1e+20" or "inf" holds letters or signs, so it gets no ".0".
    if (digitsOnly)
        text += QStringLiteral(".0");
    return text;
}

} // namespace CanonicalText
