#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One help page. The body is written in the help markup (CRVNHelpMarkup).
struct CRVNHelpTopic {
    // Stable key: lower-case words joined by "-" ("rules-how").
    QString id;
    QString title;
    QString body;
    // Extra search terms; never shown.
    QStringList keywords;

    bool operator==(const CRVNHelpTopic&) const = default;
};

// One shown line of a help body.
struct CRVNHelpBlock {
    enum class Kind { heading, bullet, paragraph };
    Kind kind = Kind::paragraph;
    QString text;

    bool operator==(const CRVNHelpBlock&) const = default;
};

// The help markup: the body is split at every line feed; each line is trimmed
// of horizontal white space (spaces, tabs, Unicode space separators, but not
// a carriage return); empty lines are dropped; "## " starts a heading, "• "
// a bullet, anything else is a paragraph. There is nothing else: all text is
// shown exactly as written, as plain text.
namespace CRVNHelpMarkup {
QList<CRVNHelpBlock> parse(const QString& body);
}
