#pragma once

#include <QString>

#include <iterator>
#include <optional>
#include <type_traits>

// The case of an enumeration whose text (by `textOf`) is exactly `value`;
// none when no case has it. For the stored and shown forms of the small
// enumerations, which are matched as written.
template <class Cases, class TextOf>
auto caseNamed(const Cases& cases, TextOf textOf, const QString& value)
    -> std::optional<std::decay_t<decltype(*std::begin(cases))>>
{
    for (const auto c : cases) {
        if (textOf(c) == value)
            return c;
    }
    return std::nullopt;
}
