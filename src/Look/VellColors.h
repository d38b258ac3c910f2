#pragma once

#include "Kit/Theme.h"
#include "Security/CheckStatus.h"
#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include <QColor>

// The screens' palette: the colours of the theme that was current when it was
// made, and colours derived from it. Views make one each time they draw.
struct VellColors {
    CRVNTheme t;

    // From CRVNThemes::current().
    VellColors();
    explicit VellColors(const CRVNTheme& theme);

    QColor text() const { return t.text.color(); }
    QColor dim() const { return t.dim.color(); }
    QColor accent() const { return t.accent.color(); }
    QColor bg() const { return t.bg.color(); }
    // Incoming traffic: a cyan-leaning tint of the accent.
    QColor incoming() const { return incomingFor(t.accent).color(); }
    // Outgoing traffic: a fixed amber.
    QColor outgoing() const;

    // Per channel min(1, accent × 0.45 + c), c = (0.165, 0.506, 0.539).
    static CRVNTheme::RGB incomingFor(const CRVNTheme::RGB& accent);

    // The platform's standard orange and gray, the same everywhere.
    static QColor systemOrange();
    static QColor systemGray();

    // Fixed colours, the same in every theme.
    static QColor status(CheckStatus status);
    static QColor action(RuleAction action);
    static QColor appStatus(AppStatus status);
};
