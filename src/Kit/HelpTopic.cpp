#include "Kit/HelpTopic.h"

namespace CRVNHelp {

namespace {
QList<CRVNHelpTopic>& storage()
{
    static QList<CRVNHelpTopic> list;
    return list;
}
} // namespace

const QList<CRVNHelpTopic>& topics() { return storage(); }
void setTopics(const QList<CRVNHelpTopic>& topics) { storage() = topics; }

} // namespace CRVNHelp

namespace CRVNAbout {

namespace {
QStringList& storage()
{
    static QStringList lines;
    return lines;
}
} // namespace

const QStringList& extraLines() { return storage(); }
void setExtraLines(const QStringList& lines) { storage() = lines; }

} // namespace CRVNAbout
