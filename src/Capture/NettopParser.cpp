/*
 * Parses one sample of the connection tool's comma-separated output into a snapshot, line by line.
 * A header line starting with "time," replaces the column names in force, and Header keeps the
 * positions of the interface, state and byte columns that rows are read by. Every other row is
 * either a process row, which appends a process and becomes the owner of the socket rows that
 * follow, or a socket row, which parseFlowName reads and which is appended as a flow under that
 * owner. Rows that fit neither go to the snapshot's problems, quoted to at most 60 characters.
 */
#include "Capture/NettopParser.h"

#include "Capture/ToolText.h"
#include "Shared/WallClock.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

namespace NettopParser {
namespace {

using Fields = QVarLengthArray<QStringView, 32>;

// Empty fields are kept: "a,,b" gives three fields and a line with no comma gives one; each field
// is a view into the line.
void splitFields(QStringView line, Fields& fields)
{
    fields.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u',') {
            fields.append(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    fields.append(line.sliced(start));
}

// The first count user-perceived characters of s (a letter with its marks
// counts once), fit to be shown; problem texts quote lines this way.
QString firstCharacters(QStringView s, int count)
{
    // Sizes count UTF-16 units, so a text no longer than count holds at most count characters and
    // needs no boundary search.
    if (s.size() <= count)
        return ToolText::shown(s);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.data(), s.size());
    qsizetype end = 0;
    // toNextBoundary gives -1 once no boundary is left, and then the whole text is used.
    for (int n = 0; n < count && end >= 0; ++n)
        end = finder.toNextBoundary();
    return ToolText::shown(end < 0 ? s : s.first(end));
}

// Takes the kind with its 4 and 6 digits stripped; raw and sctp are known kinds stored as other,
// while anything else gives none, so the row is not read as a socket row.
std::optional<NetProto> protoOfBase(QStringView base)
{
    using namespace Qt::Literals::StringLiterals;
    if (ToolText::isWordIgnoringCase(base, "tcp"_L1))
        return NetProto::tcp;
    if (ToolText::isWordIgnoringCase(base, "udp"_L1))
        return NetProto::udp;
    if (ToolText::isWordIgnoringCase(base, "quic"_L1))
        return NetProto::quic;
    if (ToolText::isWordIgnoringCase(base, "icmp"_L1))
        return NetProto::icmp;
    if (ToolText::isWordIgnoringCase(base, "raw"_L1) || ToolText::isWordIgnoringCase(base, "sctp"_L1))
        return NetProto::other;
    return std::nullopt;
}

// The column names in force and where the four columns read by name sit.
class Header {
public:
    // The views point into defaultHeader, a global list that stays alive; after replace they point
    // into the header line of the parsed text.
    explicit Header(const QStringList& names)
    {
        for (const QString& n : names)
            names_.append(n);
        locate();
    }

    void replace(const Fields& names)
    {
        names_ = names;
        locate();
    }

    // The width used to join a process name split by commas.
    qsizetype size() const { return names_.size(); }

    // -1 when the header lacks the column; column() then gives empty text and number() 0.
    int interface = -1;
    int state = -1;
    int bytesIn = -1;
    int bytesOut = -1;

private:
    int indexOf(QStringView name) const
    {
        for (qsizetype i = 0; i < names_.size(); ++i) {
            if (names_[i] == name)
                return int(i);
        }
        return -1;
    }

    void locate()
    {
        interface = indexOf(u"interface");
        state = indexOf(u"state");
        bytesIn = indexOf(u"bytes_in");
        bytesOut = indexOf(u"bytes_out");
    }

    Fields names_;
};

QStringView column(const Fields& fields, int index)
{
    if (index < 0 || index >= fields.size())
        return {};
    return ToolText::trimmedBlank(fields[index]);
}

qint64 number(const Fields& fields, int index)
{
    return ToolText::decimal<qint64>(column(fields, index)).value_or(0);
}

// Interfaces and states repeat on almost every row: share one copy of each.
class TextPool {
public:
    // Equal text returns the stored copy, so rows share one string; once the 24 inline places are
    // full, new texts are still returned but no longer stored.
    QString get(QStringView s)
    {
        for (const QString& known : known_) {
            if (known == s)
                return known;
        }
        QString made = s.toString();
        if (known_.size() < known_.capacity())
            known_.append(made);
        return made;
    }

private:
    QVarLengthArray<QString, 24> known_;
};

} // namespace

NetSnapshot parse(QStringView text)
{
    return parse(text, WallClock::now());
}

NetSnapshot parse(QStringView text, double time)
{
    NetSnapshot snap(time);
    snap.source = QStringLiteral("nettop");
    Header header(defaultHeader);
    // -1 until the first process row, so socket rows before it become problems.
    qsizetype current = -1; // index of the process that owns the next sockets
    Fields fields;
    TextPool pool;

    ToolText::forEachLine(text, [&](QStringView line) {
        // Only a header line changes the columns; until then defaultHeader applies.
        if (line.startsWith(u"time,")) {
            splitFields(line, fields);
            header.replace(fields);
            return;
        }
        splitFields(line, fields);
        // Any row with fewer than 6 fields is skipped.
        if (fields.size() < 6) {
            snap.problems.append(QStringLiteral("short line skipped: ") + firstCharacters(line, 60));
            return;
        }
        // A process name with commas in it spreads over extra fields; the
        // header's width tells how many belong to the name.
        if (fields.size() > header.size() && header.size() >= 6) {
            // With a 21-column header and a 23-field row, extra is 2: field 1 is widened to end
            // where field 3 ends, commas included, and fields 2 and 3 are removed, leaving 21
            // fields.
            const qsizetype extra = fields.size() - header.size();
            fields[1] = QStringView(fields[1].begin(), fields[1 + extra].end());
            fields.erase(fields.begin() + 2, fields.begin() + 2 + extra);
        }
        const QStringView name = fields[1];

        // A name that reads as a socket wins; only other names are tried as process rows.
        const std::optional<FlowName> socket = parseFlowName(name);
        if (!socket) {
            // Holds an arrow but was refused as a socket: an unknown kind or a second arrow.
            if (name.contains(u"<->")) {
                snap.problems.append(QStringLiteral("unknown connection type skipped: ") + firstCharacters(name, 60));
            } else if (auto process = splitProcess(name)) {
                snap.processes.append(ProcessSample{process->first, process->second, number(fields, header.bytesIn),
                                                    number(fields, header.bytesOut)});
                current = snap.processes.size() - 1;
            } else {
                snap.problems.append(QStringLiteral("unreadable row skipped: ") + firstCharacters(name, 60));
            }
            return;
        }
        if (current < 0) {
            snap.problems.append(QStringLiteral("connection without a process: ") + firstCharacters(name, 60));
            return;
        }
        // The flow takes its pid and name from the latest process row.
        const ProcessSample& owner = snap.processes[current];
        // Interface and state texts go through the pool, so repeated values share storage.
        snap.flows.append(FlowSample{socket->proto, socket->family, socket->local, socket->remote,
                                     pool.get(column(fields, header.interface)), pool.get(column(fields, header.state)),
                                     number(fields, header.bytesIn), number(fields, header.bytesOut), owner.pid,
                                     owner.name});
    });
    return snap;
}

std::optional<FlowName> parseFlowName(QStringView name)
{
    const qsizetype space = name.indexOf(u' ');
    if (space < 0)
        return std::nullopt;
    const QStringView kind = name.first(space);
    QStringView base = kind;
    // Digits are stripped from both ends: "tcp4" and "tcp46" both give base "tcp", while the
    // family below comes from the last character, so "tcp46" counts as 6.
    while (!base.isEmpty() && (base.front() == u'4' || base.front() == u'6'))
        base = base.sliced(1);
    while (!base.isEmpty() && (base.back() == u'4' || base.back() == u'6'))
        base.chop(1);
    const std::optional<NetProto> proto = protoOfBase(base);
    if (!proto)
        return std::nullopt;
    const int family = kind.endsWith(u'6') ? 6 : kind.endsWith(u'4') ? 4 : 0;

    const QStringView sides = name.sliced(space + 1);
    const qsizetype arrow = sides.indexOf(u"<->");
    // Exactly one "<->" is required; none or two give no socket.
    if (arrow < 0 || sides.indexOf(u"<->", arrow + 3) >= 0)
        return std::nullopt;
    return FlowName{*proto, family, endpoint(sides.first(arrow), family), endpoint(sides.sliced(arrow + 3), family)};
}

Endpoint endpoint(QStringView text, int family)
{
    const QStringView t = ToolText::trimmedBlank(text);
    char16_t separator = u':';
    if (family == 6 || (family != 4 && t.count(u':') >= 2))
        separator = u'.';
    const qsizetype at = t.lastIndexOf(QChar(separator));
    // No separator leaves the whole text as address with no port; empty text becomes "*".
    if (at < 0)
        return Endpoint{t.isEmpty() ? QStringLiteral("*") : t.toString(), std::nullopt};
    const QStringView address = t.first(at);
    return Endpoint{address.isEmpty() ? QStringLiteral("*") : address.toString(),
                    ToolText::decimal<qint64>(t.sliced(at + 1))};
}

std::optional<std::pair<QString, qint32>> splitProcess(QStringView name)
{
    // A dot at the start or none at all is refused; "a.b.42" gives name "a.b" and pid 42.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    const std::optional<qint32> pid = ToolText::decimal<qint32>(name.sliced(dot + 1));
    if (!pid)
        return std::nullopt;
    return std::pair{name.first(dot).toString(), *pid};
}

} // namespace NettopParser
