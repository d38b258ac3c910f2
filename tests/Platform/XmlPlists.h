#pragma once

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <functional>

// XML property lists of a given size, each made mostly of one kind of markup:
// the shapes that could cost a reader more than their bytes, for the tests and
// the benchmarks.
namespace XmlPlists {

// `head`, then `unit(i)` for i = 0, 1, ... while the whole stays within
// `size` bytes, then `tail`.
inline QByteArray filled(QByteArray head, const std::function<QByteArray(qsizetype)>& unit, const QByteArray& tail,
                         qsizetype size)
{
    head.reserve(size);
    for (qsizetype i = 0;; ++i) {
        const QByteArray next = unit(i);
        if (head.size() + next.size() + tail.size() > size)
            break;
        head += next;
    }
    return head + tail;
}

inline QByteArray repeated(const QByteArray& head, const QByteArray& unit, const QByteArray& tail, qsizetype size)
{
    return filled(
        head, [&](qsizetype) { return unit; }, tail, size);
}

inline const QByteArray prolog = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
)";

// A dictionary of keys and short texts, as a writer lays one out: the
// yardstick the other shapes are measured against.
inline QByteArray plainDictionary(qsizetype size)
{
    return filled(
        prolog + "<dict>\n",
        [](qsizetype i) {
            return "\t<key>Key" + QByteArray::number(i).rightJustified(6, '0') +
                   "</key>\n\t<string>a value of about forty characters, in words</string>\n";
        },
        "</dict>\n</plist>\n", size);
}

// As many attributes on <plist> as fit.
inline QByteArray attributes(qsizetype size)
{
    return filled(
        "<plist", [](qsizetype i) { return " a" + QByteArray::number(i) + "=\"\""; }, "><true/></plist>", size);
}

// Attributes the DTD declares for <true/>, then 60,000 such elements (within
// the values a list may hold; half the bytes if fewer): Qt looks through
// every declaration at every start tag.
inline QByteArray attributeDeclarations(qsizetype size)
{
    const QByteArray head = "<plist><array>", element = "<true/>", tail = "</array></plist>";
    const qsizetype elements = std::min<qsizetype>(60000, size / 2 / element.size());
    const QByteArray declarations = filled(
        "<!DOCTYPE plist [",
        [](qsizetype i) { return "<!ATTLIST true a" + QByteArray::number(i) + " CDATA #IMPLIED>"; }, "]>",
        size - head.size() - elements * element.size() - tail.size());
    return declarations + head + element.repeated(elements) + tail;
}

// The forms a writer may use, each repeated or stretched to the size.
struct Shape {
    const char* name;
    QByteArray (*make)(qsizetype size);
};

inline const QList<Shape>& shapes()
{
    static const QList<Shape> all{
        {"plain dictionary", plainDictionary},
        {"attributes on <plist>", attributes},
        {"<!ATTLIST> x elements", attributeDeclarations},
        {"comments",
         [](qsizetype size) { return repeated("<plist><array>", "<!-- a -->", "<true/></array></plist>", size); }},
        {"one comment", [](qsizetype size) { return repeated("<plist><!--", "- ", "--><true/></plist>", size); }},
        {"processing instructions",
         [](qsizetype size) { return repeated("<plist><array>", "<?p a?>", "<true/></array></plist>", size); }},
        {"one processing instruction",
         [](qsizetype size) { return repeated("<plist><?p ", "? ", "?><true/></plist>", size); }},
        {"CDATA sections",
         [](qsizetype size) { return repeated("<plist><string>", "<![CDATA[<]]>", "</string></plist>", size); }},
        {"base64 data",
         [](qsizetype size) {
             return repeated("<plist><data>\n",
                             "\tAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEy\n",
                             "</data></plist>", size);
         }},
        {"long text", [](qsizetype size) { return repeated("<plist><string>", "x", "</string></plist>", size); }},
        {"long key",
         [](qsizetype size) { return repeated("<plist><dict><key>", "k", "</key><true/></dict></plist>", size); }},
        {"deep nesting",
         [](qsizetype size) {
             const QByteArray open = repeated("<plist>", "<array>", "", size / 2);
             return repeated(open, "</array>", "</plist>", size);
         }},
        {"entity references",
         [](qsizetype size) { return repeated("<plist><string>", "&amp;", "</string></plist>", size); }},
        {"character references",
         [](qsizetype size) { return repeated("<plist><string>", "&#x2709;", "</string></plist>", size); }},
        {"many small elements",
         [](qsizetype size) {
             return repeated("<plist><array>", "<integer>-123456789</integer>", "</array></plist>", size);
         }},
        {"more values than allowed",
         [](qsizetype size) { return repeated("<plist><array>", "<true/>", "</array></plist>", size); }},
        {"white space", [](qsizetype size) { return repeated("<plist>", " ", "<true/></plist>", size); }},
        {"long document type literal",
         [](qsizetype size) { return repeated("<!DOCTYPE plist SYSTEM \"", "x", "\"><plist><true/></plist>", size); }},
        {"long version", [](qsizetype size) { return repeated("<plist version=\"", "1", "\"><true/></plist>", size); }},
    };
    return all;
}

} // namespace XmlPlists
