/*
 * Defines the single extra theme, built once into a static list that every later call returns by
 * reference.
 */
#include "Look/VellThemes.h"

namespace VellThemes {

const QList<CRVNTheme>& extras()
{
    using RGB = CRVNTheme::RGB;
    static const QList<CRVNTheme> themes{
        {titaniumID, QStringLiteral("Titanium Vell"), CRVNTheme::Family::extra, RGB::hex(0x0D1317), RGB::hex(0x313D45),
         RGB::hex(0x162027), RGB::hex(0xF2F7FA), RGB::hex(0xA9BCC8), RGB::hex(0x0B7A8A)},
    };
    return themes;
}

} // namespace VellThemes
