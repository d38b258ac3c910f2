#include "Store/QuotedText.h"

#include <QTextBoundaryFinder>

namespace QuotedText {

namespace {

// User-perceived characters kept of a long text.
constexpr int maxCharacters = 80;
// UTF-16 units kept at most: a character may stack any number of combining
// marks, which must not make the message long again.
constexpr qsizetype maxUnits = 4 * maxCharacters;

// Where a text is cut: after at most maxCharacters characters within
// maxUnits units, or the whole size when it fits.
qsizetype cutAt(const QString& text)
{
    if (text.size() <= maxCharacters)
        return text.size();
    // A boundary depends on the text before it and the one character after
    // it (two units at most): those within maxUnits are found in the first
    // maxUnits + 2 units.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.left(maxUnits + 2));
    qsizetype cut = 0;
    int count = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        if (end > maxUnits || ++count > maxCharacters)
            break;
        cut = end;
    }
    if (cut > 0)
        return cut;
    // The first character alone is longer than maxUnits: cut between code
    // points, never inside a surrogate pair.
    cut = maxUnits;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return cut;
}

} // namespace

QString quoted(const QString& text)
{
    const qsizetype cut = cutAt(text);
    QString out = QChar(u'\u201c') + text.first(cut);
    if (cut < text.size())
        out += u'\u2026';
    return out + u'\u201d';
}

} // namespace QuotedText
