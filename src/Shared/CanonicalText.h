#pragma once

#include <QString>
#include <QStringView>

// Text forms several layers must agree on byte for byte.
namespace CanonicalText {

// Compares by Unicode code point: like UTF-16 code units, except that
// characters beyond U+FFFF sort after U+E000-U+FFFF. Negative, 0 or positive.
int compareCodePoints(QStringView a, QStringView b);

// The shortest decimal text that reads back as the same double ("3", "0.1").
QString shortestDecimal(double value);
// The same, with ".0" added when it shows only digits ("3.0", "0.1").
QString shortestDecimalWithFraction(double value);

} // namespace CanonicalText
