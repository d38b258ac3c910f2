#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One help page. The body is a small markup: lines starting "## " are
// headings, lines starting "• " are bullets, the rest are paragraphs.
struct CRVNHelpTopic {
    QString id;
    QString title;
    QString body;
    QStringList keywords;

    bool operator==(const CRVNHelpTopic&) const = default;
};

// The help book's pages, as the application handed them to the kit.
namespace CRVNHelp {
const QList<CRVNHelpTopic>& topics();
void setTopics(const QList<CRVNHelpTopic>& topics);
} // namespace CRVNHelp

// The About box's extra product lines.
namespace CRVNAbout {
const QStringList& extraLines();
void setExtraLines(const QStringList& lines);
} // namespace CRVNAbout
