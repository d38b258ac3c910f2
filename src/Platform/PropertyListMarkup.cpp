#include "Platform/PropertyListMarkup.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace PropertyListMarkup {

namespace {

// The elements a property list is made of: any other is refused by the reader
// too, and a name from this list cannot hide a namespace prefix or an
// attribute.
constexpr std::array<QByteArrayView, 11> elements{"plist", "dict", "array", "key",  "string", "integer",
                                                  "real",  "true", "false", "date", "data"};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A set of bytes, each looked up in one step: the pass holds every byte of a
// name or a literal against one.
class ByteSet {
public:
    constexpr explicit ByteSet(std::string_view bytes)
    {
        for (const char c : bytes)
            in_[uchar(c)] = true;
    }
    constexpr bool has(char c) const { return in_[uchar(c)]; }

private:
    std::array<bool, 256> in_{};
};

// What ends the name of a start tag, of an end tag, of a processing
// instruction's target and of a document type.
constexpr ByteSet startTagName(" \t\r\n/>"), endTagName(" \t\r\n>"), targetName(" \t\r\n?"), typeName(" \t\r\n>[");
// What an attribute value may not hold (markup, or a reference Qt would
// expand), and what a document type's literal may not.
constexpr ByteSet inAttribute("<&"), inTypeLiteral("<>&%[]\"'");

// Names of the document type and of processing-instruction targets: ASCII
// letters, digits and the marks a name may hold, which is all a real one uses.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
}

class Cursor {
public:
    explicit Cursor(QByteArrayView text) : text_(text) {}

    qsizetype at() const { return at_; }
    void moveTo(qsizetype at) { at_ = at; }
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    // Steps over `word` when the text goes on with it.
    bool skip(QByteArrayView word)
    {
        if (!text_.sliced(at_).startsWith(word))
            return false;
        at_ += word.size();
        return true;
    }
    // Steps over white space; how many characters it was.
    qsizetype spaces()
    {
        const qsizetype from = at_;
        while (at_ < text_.size() && isSpace(text_[at_]))
            ++at_;
        return at_ - from;
    }
    // Steps past the first `end` ahead, as Qt ends a comment, a CDATA section
    // or a processing instruction; false when none follows.
    bool past(QByteArrayView end)
    {
        const qsizetype found = text_.indexOf(end, at_);
        if (found < 0)
            return false;
        at_ = found + end.size();
        return true;
    }
    // The run of characters up to one in `ends`.
    QByteArrayView word(const ByteSet& ends)
    {
        const qsizetype from = at_;
        while (at_ < text_.size() && !ends.has(text_[at_]))
            ++at_;
        return text_.sliced(from, at_ - from);
    }
    // A quoted literal, steps past it; its text, or none when it is not
    // closed or holds one of `refused`.
    std::optional<QByteArrayView> literal(const ByteSet& refused)
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return std::nullopt;
        const qsizetype end = text_.indexOf(quote, at_ + 1);
        if (end < 0)
            return std::nullopt;
        const QByteArrayView inside = text_.sliced(at_ + 1, end - at_ - 1);
        if (std::any_of(inside.begin(), inside.end(), [&](char c) { return refused.has(c); }))
            return std::nullopt;
        at_ = end + 1;
        return inside;
    }

private:
    QByteArrayView text_;
    qsizetype at_ = 0;
};

bool isName(QByteArrayView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), isNameChar);
}

// `name = literal`, with white space around the sign as XML allows it.
std::optional<QByteArrayView> pseudoAttribute(Cursor& c, QByteArrayView name)
{
    if (!c.skip(name))
        return std::nullopt;
    c.spaces();
    if (!c.skip("="))
        return std::nullopt;
    c.spaces();
    return c.literal(inAttribute);
}

enum class Encoding { Utf8, Latin1, Other };

// The XML declaration, with the cursor just past "<?xml": its version, an
// encoding and a standalone flag, in that order, as XML has them.
Encoding declaration(Cursor& c)
{
    Encoding encoding = Encoding::Utf8;
    if (c.spaces() == 0 || pseudoAttribute(c, "version") != QByteArrayView("1.0"))
        return Encoding::Other;
    qsizetype space = c.spaces();
    if (space && c.peek() == 'e') {
        const std::optional<QByteArrayView> name = pseudoAttribute(c, "encoding");
        if (!name)
            return Encoding::Other;
        // Qt decodes any encoding its converters know, EBCDIC among them: the
        // markup would then be other bytes than those looked at here. Writers
        // of property lists write UTF-8.
        if (name->compare("UTF-8", Qt::CaseInsensitive) == 0)
            encoding = Encoding::Utf8;
        else if (name->compare("ISO-8859-1", Qt::CaseInsensitive) == 0)
            encoding = Encoding::Latin1;
        else
            return Encoding::Other;
        space = c.spaces();
    }
    if (space && c.peek() == 's') {
        const std::optional<QByteArrayView> flag = pseudoAttribute(c, "standalone");
        if (flag != QByteArrayView("yes") && flag != QByteArrayView("no"))
            return Encoding::Other;
        c.spaces();
    }
    return c.skip("?>") ? encoding : Encoding::Other;
}

// A document type declaration, with the cursor just past "<!DOCTYPE": a name
// and an external identifier at most. Its literals hold no markup, so they
// cannot end where Qt would not.
bool documentType(Cursor& c)
{
    if (!c.spaces() || !isName(c.word(typeName)))
        return false;
    if (c.spaces()) {
        if (c.skip("SYSTEM")) {
            if (!c.spaces() || !c.literal(inTypeLiteral))
                return false;
        } else if (c.skip("PUBLIC")) {
            if (!c.spaces() || !c.literal(inTypeLiteral) || !c.spaces() || !c.literal(inTypeLiteral))
                return false;
        }
        c.spaces();
    }
    return c.skip(">");
}

// A start tag, with the cursor just past its "<"; `open` is whether it
// leaves an element open. Only `<plist>` may carry one attribute, `version`.
bool startTag(Cursor& c, bool& open)
{
    const QByteArrayView name = c.word(startTagName);
    if (std::find(elements.begin(), elements.end(), name) == elements.end())
        return false;
    bool attribute = false;
    for (;;) {
        const bool space = c.spaces() > 0;
        if (c.skip(">")) {
            open = true;
            return true;
        }
        if (c.skip("/>")) {
            open = false;
            return true;
        }
        if (!space || attribute || name != "plist" || !pseudoAttribute(c, "version"))
            return false;
        attribute = true;
    }
}

} // namespace

bool plain(QByteArrayView xml)
{
    if (xml.contains('\0'))
        return false;
    Cursor c(xml);
    // A UTF-8 byte-order mark is read past; Qt reads one of UTF-16 or UTF-32
    // as such, and those bytes are not valid UTF-8 below.
    const bool mark = c.skip("\xEF\xBB\xBF");
    Encoding encoding = Encoding::Utf8;
    const qsizetype start = c.at();
    if (c.skip("<?xml") && isSpace(c.peek())) {
        encoding = declaration(c);
        // Qt decodes the whole document again with the declared encoding,
        // byte-order mark included: with Latin-1 that would shift it.
        if (encoding == Encoding::Other || (mark && encoding != Encoding::Utf8))
            return false;
    } else {
        c.moveTo(start);
    }
    // Qt refuses bytes that are not UTF-8 too, once it has read up to them;
    // refusing them first means each byte looked at here is the character Qt
    // reads.
    if (encoding == Encoding::Utf8 && !xml.isValidUtf8())
        return false;

    int depth = 0;
    bool rootSeen = false, typeSeen = false;
    for (;;) {
        // Text: what Qt reads up to the next "<". A reference in it stands
        // for text only, as nothing declares an entity.
        const qsizetype open = xml.indexOf('<', c.at());
        if (open < 0)
            return true;
        c.moveTo(open + 1);
        if (c.skip("!--")) {
            // Qt ends a comment at the first "--", which must close it.
            if (!c.past("--") || !c.skip(">"))
                return false;
        } else if (c.skip("![CDATA[")) {
            if (depth == 0 || !c.past("]]>"))
                return false;
        } else if (c.skip("!DOCTYPE")) {
            if (rootSeen || typeSeen || !documentType(c))
                return false;
            typeSeen = true;
        } else if (c.skip("?")) {
            // A processing instruction: a target, then either its end or
            // white space and anything up to the first "?>". Qt takes one
            // named "xml" anywhere but at the start as an error.
            const QByteArrayView target = c.word(targetName);
            if (!isName(target) || target.compare("xml", Qt::CaseInsensitive) == 0)
                return false;
            if (!c.skip("?>") && (!c.spaces() || !c.past("?>")))
                return false;
        } else if (c.skip("/")) {
            const QByteArrayView name = c.word(endTagName);
            c.spaces();
            if (std::find(elements.begin(), elements.end(), name) == elements.end() || !c.skip(">") || depth == 0)
                return false;
            --depth;
        } else {
            // Anything else after "<" ("<!ATTLIST", "<!ENTITY", "<!ELEMENT"
            // among it) is not a start tag of the list.
            bool leftOpen = false;
            if ((rootSeen && depth == 0) || !startTag(c, leftOpen))
                return false;
            rootSeen = true;
            depth += leftOpen ? 1 : 0;
        }
    }
}

} // namespace PropertyListMarkup
