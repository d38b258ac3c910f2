#pragma once

#include "Look/VellColors.h"
#include "Store/StoreRecords.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// What an alert row and the Alerts screen show for an alert, worked out
// without widgets: the kind's symbol and tint, the answers an open alert
// offers, the pill of a closed one, and the screen's fixed texts and limits.
namespace AlertFace {

// The newest alerts the list shows; the export reads (up to) every alert.
inline constexpr qint64 listLimit = 800;
inline constexpr qint64 exportLimit = 1000000;
inline const QString exportName = QStringLiteral("Portmoor alerts.csv");
inline const QString exportTitle = QString::fromUtf8("Export Alerts\u2026");
inline const QString allLabel = QStringLiteral("All alerts");

// "Waiting for you (3)".
QString openLabel(qint64 openCount);
// The list's text when it holds no alert.
QString emptyText(bool onlyOpen);

QString symbol(AlertKind kind);
QColor tint(AlertKind kind, const VellColors& colors);

// The user's answers to an alert, in the order the row shows them.
enum class Answer { allow, markSuspicious, dismiss };
QString title(Answer answer);
// Only "Allow" is drawn prominent.
inline bool isProminent(Answer answer)
{
    return answer == Answer::allow;
}
// Open alerts only: Allow for new and suspicious apps, Mark Suspicious for
// new apps, Dismiss for every kind. A closed alert offers none.
QList<Answer> answers(const VellAlert& alert);

struct Pill {
    QString text;
    QColor color;
    friend bool operator==(const Pill&, const Pill&) = default;
};
// The closed status in capitals with its colour; none while open.
std::optional<Pill> pill(AlertStatus status);

// Block-pending alerts carry the notice that blocking is not enforced, in
// whatever status.
inline bool showsPendingNotice(const VellAlert& alert)
{
    return alert.kind == AlertKind::blockPending;
}

} // namespace AlertFace
