/*
 * Defines the colour arithmetic of themes and the process-wide theme registry. Built-in themes are
 * a fixed list made on first use, and registerThemes appends further ones to a separate static
 * list. Lookups search the built-ins first, so a registered id never shadows a built-in one. The
 * current theme is not held in memory: currentID and current read the stored id from the settings
 * on each call and fall back to the default id. named falls back once more, to the first built-in
 * theme.
 */
#include "Kit/Theme.h"

#include "Platform/Settings.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

QString CRVNTheme::familyText(Family family)
{
    switch (family) {
    case Family::masculine: return QStringLiteral("masculine");
    case Family::feminine: return QStringLiteral("feminine");
    case Family::black: return QStringLiteral("black");
    case Family::gray: return QStringLiteral("gray");
    case Family::extra: return QStringLiteral("extra");
    }
    // This is reached only for a value outside the enum's named members, and it gives an empty
    // text.
    return {};
}

std::optional<CRVNTheme::Family> CRVNTheme::familyFromText(const QString& text)
{
    // Trying each member keeps this in step with familyText, so a new member must be listed here
    // as well as there.
    for (Family f : {Family::masculine, Family::feminine, Family::black, Family::gray, Family::extra}) {
        if (familyText(f) == text)
            return f;
    }
    return std::nullopt;
}

CRVNTheme::RGB CRVNTheme::RGB::hex(quint32 rrggbb)
{
    // Example: 0x336699 gives 0x33/255 = 0.2, 0x66/255 = 0.4 and 0x99/255 = 0.6.
    return {((rrggbb >> 16) & 0xFF) / 255.0, ((rrggbb >> 8) & 0xFF) / 255.0, (rrggbb & 0xFF) / 255.0};
}

QColor CRVNTheme::RGB::color() const
{
    // Always fully opaque; RGB carries no alpha.
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

double CRVNTheme::RGB::luminance() const
{
    // Each sRGB channel is linearised before weighting; for example, 0.5 becomes
    // ((0.5+0.055)/1.055)^2.4 ≈ 0.214.
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double CRVNTheme::RGB::contrast(const RGB& a, const RGB& b)
{
    const double la = a.luminance();
    const double lb = b.luminance();
    // The larger luminance goes on top, so argument order does not matter: white (1) against black
    // (0) gives 1.05/0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

CVKitTheme CRVNTheme::kitTheme() const
{
    // The rim is not part of a theme; it is always 25% white. The order follows CVKitTheme's
    // fields.
    return {bg.color(),     text.color(),     dim.color(),        QColor::fromRgbF(1, 1, 1, 0.25f),
            accent.color(), panelTop.color(), panelBottom.color()};
}

namespace CRVNThemes {

namespace {

using RGB = CRVNTheme::RGB;
using Family = CRVNTheme::Family;

CRVNTheme make(const char* id, const char* name, Family family, quint32 bg, quint32 top, quint32 bottom, quint32 text,
               quint32 dim, quint32 accent)
{
    // Arguments are passed in CRVNTheme's field order: panel top and bottom come before text.
    return {QString::fromUtf8(id), QString::fromUtf8(name), family,        RGB::hex(bg),    RGB::hex(top),
            RGB::hex(bottom),      RGB::hex(text),          RGB::hex(dim), RGB::hex(accent)};
}

QList<CRVNTheme>& extras()
{
    // Function-local statics are built on first call, so they do not depend on the order in which
    // globals of other files are initialised.
    static QList<CRVNTheme> list;
    return list;
}

QString& defaultIDStorage()
{
    // setDefaultID overwrites this id without checking that it names a theme; named() covers an
    // unknown id by falling back.
    static QString id = QStringLiteral("cobalt-gunmetal");
    return id;
}

const CRVNTheme* find(const QList<CRVNTheme>& list, const QString& id)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const CRVNTheme& t) { return t.id == id; });
    // The pointer points into the list, so it is valid only until that list changes; appending to
    // extras can reallocate.
    return it == list.end() ? nullptr : &*it;
}

} // namespace

const QList<CRVNTheme>& builtIn()
{
    static const QList<CRVNTheme> themes{
        make("cobalt-gunmetal", "Cobalt Gunmetal", Family::masculine, 0x14181F, 0x353C48, 0x1C2129, 0xF2F5FA, 0xA3AEC0,
             0x2F7BF2),
        make("candy-red-titanium", "Candy Red Titanium", Family::masculine, 0x1A1616, 0x403736, 0x231D1D, 0xFAF3F2,
             0xC2AAA7, 0xD3262E),
        make("rose-gold", "Rose Gold", Family::feminine, 0x24161D, 0x4A3039, 0x2C1B23, 0xFFF2F5, 0xD6AFBC, 0xE0789A),
        make("lavender-pearl", "Lavender Pearl", Family::feminine, 0x1C1726, 0x40375A, 0x241D33, 0xF6F2FF, 0xBDB1DA,
             0x9B7BE8),
        make("midnight-black", "Midnight Black", Family::black, 0x050506, 0x26272B, 0x0E0E10, 0xFFFFFF, 0x9C9EA6,
             0x5AA9FF),
        make("brushed-gray", "Brushed Gray", Family::gray, 0x3A3D42, 0x6A6E75, 0x45484E, 0xFFFFFF, 0xD9DCE1, 0x1F6FD1),
    };
    return themes;
}

void registerThemes(const QList<CRVNTheme>& themes)
{
    for (const CRVNTheme& theme : themes) {
        if (!find(builtIn(), theme.id) && !find(extras(), theme.id))
            extras().append(theme);
    }
}

QList<CRVNTheme> all()
{
    return builtIn() + extras();
}

QString defaultID()
{
    return defaultIDStorage();
}

void setDefaultID(const QString& id)
{
    defaultIDStorage() = id;
}

CRVNTheme named(const QString& id)
{
    // The requested id is tried first, then the default id; if neither is found, the first
    // built-in theme is used. For example, a stored id of a theme that was never registered yields
    // the default theme.
    for (const QString& wanted : {id, defaultID()}) {
        if (const CRVNTheme* t = find(builtIn(), wanted))
            return *t;
        if (const CRVNTheme* t = find(extras(), wanted))
            return *t;
    }
    return builtIn().first();
}

std::optional<QString> storedID()
{
    return KitPrefs::storedThemeID();
}

QString currentID()
{
    return storedID().value_or(defaultID());
}

void setCurrentID(const QString& id)
{
    // An id that names no theme is stored as given, and named() later resolves it to a fallback.
    Settings::shared().setValue(key, id);
}

CRVNTheme current()
{
    return named(currentID());
}

} // namespace CRVNThemes
