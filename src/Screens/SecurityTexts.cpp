/*
 * Turns a security check score and an item's status into the screen's strings, badge symbol names
 * and advice colour, with no widget involved, so SecurityView only copies the results onto its
 * ring, labels, badges and buttons.
 */
#include "Screens/SecurityTexts.h"

#include "Look/VellColors.h"

namespace SecurityTexts {

QString ringLabel(const SecurityCheck::Score& score)
{
    if (score.total == 0)
        return QString(QChar(0x2013));
    return QString::number(score.good) + u'/' + QString::number(score.total);
}

double ringValue(const SecurityCheck::Score& score)
{
    // Testing total first keeps the division away from zero; 7 good of 8 gives 0.875, the fraction
    // of the ring that is filled.
    return score.total == 0 ? 0.0 : double(score.good) / double(score.total);
}

QString headline(const SecurityCheck::Score& score)
{
    if (score.total == 0)
        return QString::fromUtf8("Checking your Mac\u2026");
    if (score.good == score.total)
        return QStringLiteral("Your Mac's built-in protections look good.");
    // n counts the items that are not good: total 8 and good 5 give 3, so "3 settings worth a
    // look."; an n of 1 drops the plural s.
    const int n = score.total - score.good;
    return QString::number(n) + QStringLiteral(" setting") + (n == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" worth a look.");
}

QString recheckTitle(bool checking)
{
    return checking ? QString::fromUtf8("Checking\u2026") : QStringLiteral("Check Again");
}

QString badgeSymbol(CheckStatus status)
{
    switch (status) {
    case CheckStatus::good: return QStringLiteral("checkmark");
    case CheckStatus::warning:
    case CheckStatus::bad: return QStringLiteral("exclamationmark");
    case CheckStatus::info: return QStringLiteral("info");
    // unknown breaks out of the switch, as any value outside the listed ones would, and gets the
    // question mark.
    case CheckStatus::unknown: break;
    }
    return QStringLiteral("questionmark");
}

QColor adviceColor(CheckStatus status, const VellColors& colors)
{
    switch (status) {
    case CheckStatus::good: return colors.dim();
    case CheckStatus::bad: return VellColors::status(CheckStatus::warning);
    default: return VellColors::status(status);
    }
}

} // namespace SecurityTexts
