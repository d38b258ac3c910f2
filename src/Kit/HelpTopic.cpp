#include "Kit/HelpTopic.h"

namespace CRVNHelpMarkup {

namespace {

// Spaces, tabs and the other Unicode space separators (such as the no-break
// space); line-end characters are kept, so a carriage return stays text.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalSpace(line[start]))
        ++start;
    while (end > start && isHorizontalSpace(line[end - 1]))
        --end;
    return line.sliced(start, end - start).toString();
}

} // namespace

QList<CRVNHelpBlock> parse(const QString& body)
{
    static const QString heading = QStringLiteral("## ");
    static const QString bullet = QStringLiteral("\u2022 ");
    QList<CRVNHelpBlock> blocks;
    for (QStringView raw : QStringView(body).split(u'\n')) {
        const QString line = trimmedLine(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith(heading))
            blocks.append({CRVNHelpBlock::Kind::heading, line.mid(heading.size())});
        else if (line.startsWith(bullet))
            blocks.append({CRVNHelpBlock::Kind::bullet, line.mid(bullet.size())});
        else
            blocks.append({CRVNHelpBlock::Kind::paragraph, line});
    }
    return blocks;
}

} // namespace CRVNHelpMarkup
