#pragma once

#include "Shared/WallClock.h"
#include "Store/Rule.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The ".pmrules" file that carries rules out of the program and back in.
namespace RulesFile {

inline const QString marker = QStringLiteral("CRVN Portmoor rules");
// The highest version a reader accepts.
inline constexpr qint64 currentVersion = 1;

struct File {
    QString format = marker;
    qint64 version = currentVersion;
    double exported = WallClock::now();
    QList<Rule> rules;
};

// The rules as they are (ids, creation times, disabled ones), exported now.
QByteArray encode(const QList<Rule>& rules);
// UTF-8 JSON, pretty-printed with sorted keys and members written
// "key" : value; dates in whole UTC seconds.
QByteArray encode(const File& file);
// The file's rules in file order, not validated. Throws VellError::invalid
// when the file is not a readable rules file (text that is not Unicode, such
// as a lone surrogate escape, included), has another marker or comes from a
// newer version; one unreadable rule refuses the whole file. A rule with a
// text that holds a NUL character refuses it too, naming the rule's number
// and the field ("Rule 2 in the file: The “appKey” field holds a NUL
// character.").
QList<Rule> decode(const QByteArray& data);

} // namespace RulesFile
