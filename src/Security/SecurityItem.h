#pragma once

#include "Security/CheckStatus.h"

#include <QList>
#include <QString>
#include <QUrl>

// One row of the Mac Security Check.
struct SecurityItem {
    QString id; // fixed identifier: "firewall", "stealth", ...
    QString title;
    CheckStatus status = CheckStatus::unknown;
    QString state;       // what was found, in a few words
    QString explanation; // what the setting does
    QString advice;      // what to do ("Nothing to do." when nothing is needed)
    QString buttonTitle;
    QList<QUrl> urls;    // where the button goes, tried in order until one opens
    bool counts = false; // whether the item counts towards the score

    friend bool operator==(const SecurityItem&, const SecurityItem&) = default;
};

// The places the items' buttons open. Each System Settings list holds the
// current form of the address first and the older form second.
namespace SettingsPane {
const QList<QUrl>& firewall();
const QList<QUrl>& fileVault();
const QList<QUrl>& privacySecurity();
const QList<QUrl>& softwareUpdate();
const QList<QUrl>& sharing();
// System Integrity Protection has no pane; its button opens Apple's article.
const QList<QUrl>& sipArticle();
} // namespace SettingsPane
