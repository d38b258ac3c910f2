#pragma once

#include "Base/KitPrefs.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The resolved colours every kit control draws with.
struct CVKitTheme {
    QColor bg;
    QColor text;
    QColor dim;
    QColor rim;
    QColor accent;
    QColor panelTop;
    QColor panelBottom;
};

// A named colour set. Two themes are the same theme when their ids are equal,
// whatever their colours.
struct CRVNTheme {
    // Grouping only; nothing branches on it. The stored form is the text.
    enum class Family { masculine, feminine, black, gray, extra };
    static QString familyText(Family family);
    // Exact, case-sensitive; any other text gives no family.
    static std::optional<Family> familyFromText(const QString& text);

    // Three sRGB channels in 0...1.
    struct RGB {
        double r = 0;
        double g = 0;
        double b = 0;

        // 0xRRGGBB; the top byte is ignored.
        static RGB hex(quint32 rrggbb);
        QColor color() const;
        // WCAG 2.0 relative luminance.
        double luminance() const;
        // WCAG 2.0 contrast ratio: 1 for equal colours, 21 for white on black.
        static double contrast(const RGB& a, const RGB& b);
        bool operator==(const RGB&) const = default;
    };

    QString id;
    QString name;
    Family family = Family::extra;
    RGB bg;
    RGB panelTop;
    RGB panelBottom;
    RGB text;
    RGB dim;
    RGB accent;

    CVKitTheme kitTheme() const;
    bool operator==(const CRVNTheme& other) const { return id == other.id; }
};

// The theme registry: the built-in themes, the ones an application adds, the
// default id and the chosen id stored under "crvn.theme". Main thread only.
namespace CRVNThemes {

inline const QString key = KitPrefs::themeKey;

const QList<CRVNTheme>& builtIn();
// Appends each theme whose id is not yet registered (checked afresh for every
// theme, so a duplicate later in the same list is skipped too). ("register"
// itself is a reserved word in C++.)
void registerThemes(const QList<CRVNTheme>& themes);
// Built-in themes followed by the registered ones: the Theme menu's order.
QList<CRVNTheme> all();

QString defaultID();
void setDefaultID(const QString& id);

// The theme with this id, else the default theme, else the first built-in one.
CRVNTheme named(const QString& id);
// The text stored under the key, if a text is stored there.
std::optional<QString> storedID();
// The stored text, or the default id when nothing (or no text) is stored.
QString currentID();
// Stores the id without any check.
void setCurrentID(const QString& id);
// Resolved from the store on every call, never cached.
CRVNTheme current();

} // namespace CRVNThemes
