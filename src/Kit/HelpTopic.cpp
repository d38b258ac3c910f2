/*
 * Splits a help body at line feeds, trims each line, skips empty ones, and turns each remaining
 * line into a heading, a bullet or a paragraph according to its prefix.
 */
#include "Kit/HelpTopic.h"

#include "Shared/BlankText.h"

namespace CRVNHelpMarkup {

QList<CRVNHelpBlock> parse(const QString& body)
{
    static const QString heading = QStringLiteral("## ");
    static const QString bullet = QStringLiteral("\u2022 ");
    QList<CRVNHelpBlock> blocks;
    for (QStringView raw : QStringView(body).split(u'\n')) {
        const QString line = BlankText::trimmed(raw).toString();
        if (line.isEmpty())
            continue;
        // The prefix is tested after trimming: "  ## Themes" becomes the heading "Themes", while
        // "##Themes", with no space, stays a paragraph.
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
