/*
 * Turns an alert's kind, status and possible answers into the texts, symbol names and colours the
 * alert views draw, with no widgets involved. Each switch names every enumerator; the last one
 * breaks out to the return after the switch, which also serves any value outside the enum.
 */
#include "Screens/AlertFace.h"

#include "Security/CheckStatus.h"
#include "Store/Rule.h"

QString AlertFace::openLabel(qint64 openCount)
{
    return QStringLiteral("Waiting for you (%1)").arg(openCount);
}

QString AlertFace::emptyText(bool onlyOpen)
{
    return onlyOpen ? QStringLiteral("Nothing waiting. New-app alerts and rule alerts appear here.")
                    : QStringLiteral("No alerts yet.");
}

QString AlertFace::symbol(AlertKind kind)
{
    switch (kind) {
    case AlertKind::newApp: return QStringLiteral("sparkles");
    case AlertKind::rule: return QStringLiteral("bell.fill");
    case AlertKind::blockPending: return QStringLiteral("hand.raised.fill");
    case AlertKind::suspicious: return QStringLiteral("exclamationmark.octagon.fill");
    case AlertKind::info: break;
    }
    return QStringLiteral("info.circle.fill");
}

// Only the info kind takes its colour from the passed palette; every other kind uses a fixed,
// rule-action or check-status colour.
QColor AlertFace::tint(AlertKind kind, const VellColors& colors)
{
    switch (kind) {
    case AlertKind::newApp: return VellColors::systemOrange();
    case AlertKind::rule: return VellColors::action(RuleAction::alert);
    case AlertKind::blockPending: return VellColors::action(RuleAction::block);
    case AlertKind::suspicious: return VellColors::status(CheckStatus::bad);
    case AlertKind::info: break;
    }
    return colors.incoming();
}

QString AlertFace::title(Answer answer)
{
    switch (answer) {
    case Answer::allow: return QStringLiteral("Allow");
    case Answer::markSuspicious: return QStringLiteral("Mark Suspicious");
    case Answer::dismiss: break;
    }
    return QStringLiteral("Dismiss");
}

// The order comes from the appends: newApp gives Allow, Mark Suspicious, Dismiss; suspicious gives
// Allow, Dismiss; rule, blockPending and info give Dismiss alone.
QList<AlertFace::Answer> AlertFace::answers(const VellAlert& alert)
{
    if (alert.status != AlertStatus::open)
        return {};
    QList<Answer> out;
    if (alert.kind == AlertKind::newApp || alert.kind == AlertKind::suspicious)
        out << Answer::allow;
    if (alert.kind == AlertKind::newApp)
        out << Answer::markSuspicious;
    out << Answer::dismiss;
    return out;
}

std::optional<AlertFace::Pill> AlertFace::pill(AlertStatus status)
{
    // The capitalised word is made even for open, which then falls through to no pill.
    const QString word = AlertStatuses::text(status).toUpper();
    switch (status) {
    case AlertStatus::open: break;
    case AlertStatus::allowed: return Pill{word, VellColors::status(CheckStatus::good)};
    case AlertStatus::suspicious: return Pill{word, VellColors::status(CheckStatus::bad)};
    case AlertStatus::dismissed: return Pill{word, VellColors::systemGray()};
    }
    return std::nullopt;
}
