/*
 * Reads the file lister's one-field-a-line records into a snapshot, keeping the current process's
 * and file's fields in local variables and turning each finished file into a flow. A 'p' line
 * starts a process and appends its sample, a 'c' line names it, an 'f' line starts a file, and the
 * 't', 'P', 'n' and 'T' lines fill in family, protocol, name and state. The finishSocket step runs
 * before each new process or file and once after the last line. endpoint splits each side of the
 * name, and stateName maps the tool's TCP states, falling back to capitalized.
 */
#include "Capture/LsofParser.h"

#include "Capture/ToolText.h"
#include "Shared/WallClock.h"

#include <utility>

namespace LsofParser {
namespace {

// Upper-cases the first character of every word and lower-cases the rest;
// words are separated by spaces, tabs and line ends.
QString capitalized(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // Blanks and line ends are copied unchanged and only separate words.
        if (ToolText::isBlank(text[i]) || ToolText::isLineEnd(text[i].unicode())) {
            out.append(text[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !ToolText::isBlank(text[end]) && !ToolText::isLineEnd(text[end].unicode()))
            ++end;
        // A first character outside the basic plane is a surrogate pair, so both halves are
        // upper-cased together, unless the word ends right after the high half.
        const qsizetype firstEnd = text[i].isHighSurrogate() && i + 1 < end ? i + 2 : i + 1;
        out += text.sliced(i, firstEnd - i).toString().toUpper();
        out += text.sliced(firstEnd, end - firstEnd).toString().toLower();
        i = end;
    }
    return out;
}

// The protocol's name in lower case read as a protocol text value.
NetProto protoOf(QStringView name)
{
    using namespace Qt::Literals::StringLiterals;
    // Compared in any case, so "TCP" gives tcp; a name not in the table gives other.
    static constexpr std::pair<QLatin1StringView, NetProto> words[] = {{"tcp"_L1, NetProto::tcp},
                                                                       {"udp"_L1, NetProto::udp},
                                                                       {"quic"_L1, NetProto::quic},
                                                                       {"icmp"_L1, NetProto::icmp}};
    for (const auto& [word, proto] : words) {
        if (ToolText::isWordIgnoringCase(name, word))
            return proto;
    }
    return NetProto::other;
}

} // namespace

NetSnapshot parse(QStringView text)
{
    return parse(text, WallClock::now());
}

NetSnapshot parse(QStringView text, double time)
{
    NetSnapshot snap(time);
    snap.source = QStringLiteral("lsof");
    snap.countsBytes = false;

    // -1 means no usable process yet: finishSocket drops files until a 'p' line with a decimal id
    // arrives.
    qint32 pid = -1;
    QString command;
    NetProto proto = NetProto::other;
    int family = 0;
    // A view into the parsed text, reset for each file.
    QStringView name;
    QString state;
    bool inFile = false;

    const auto finishSocket = [&] {
        // A file not opened by an 'f' line, under no valid process, or with no 'n' line gives no
        // flow.
        if (!inFile || pid < 0 || name.isEmpty())
            return;
        // "a:1->b:2" splits into local "a:1" and remote "b:2"; with no arrow the remote stays "*"
        // with no port.
        const qsizetype arrow = name.indexOf(u"->");
        Endpoint local = endpoint(arrow < 0 ? name : name.first(arrow));
        Endpoint remote{QStringLiteral("*"), std::nullopt};
        if (arrow >= 0) {
            const QStringView rest = name.sliced(arrow + 2);
            // Only the text up to a second arrow, if any, is read as the remote side.
            const qsizetype next = rest.indexOf(u"->");
            remote = endpoint(next < 0 ? rest : rest.first(next));
        }
        // The tool gives no state for a TCP socket that only listens.
        const QString flowState = state.isEmpty() && proto == NetProto::tcp && arrow < 0 ? QStringLiteral("Listen")
                                                                                         : state;
        // Interface stays empty and both byte counts 0, as the tool reports neither; countsBytes
        // at 85 marks this for readers.
        snap.flows.append(FlowSample{proto, family, std::move(local), std::move(remote), QString(), flowState, 0, 0,
                                     pid, command});
    };

    ToolText::forEachLine(text, [&](QStringView line) {
        // The first character is the field letter and the rest its value.
        const QStringView value = line.sliced(1);
        switch (line.front().unicode()) {
        case u'p':
            finishSocket();
            pid = ToolText::decimal<qint32>(value).value_or(-1);
            // The sample is appended at once with the command seen so far, which is still the
            // previous process's until a 'c' line for this pid follows.
            snap.processes.append(ProcessSample{command, pid, 0, 0});
            inFile = false;
            break;
        case u'c':
            command = value.toString();
            // Renames only the last process, and only when it has the current pid.
            if (!snap.processes.isEmpty() && snap.processes.last().pid == pid)
                snap.processes.last().name = command;
            break;
        case u'f':
            finishSocket();
            // Reset per file so a protocol, family or name never carries over into the next file.
            name = {};
            state.clear();
            family = 0;
            proto = NetProto::other;
            inFile = true;
            break;
        // Any other type text leaves the family 0.
        case u't': family = value == u"IPv6" ? 6 : value == u"IPv4" ? 4 : 0; break;
        case u'P': proto = protoOf(value); break;
        case u'n': name = value; break;
        case u'T':
            // Only the "ST=" entry sets the state; other 'T' entries are ignored.
            if (value.startsWith(u"ST="))
                state = stateName(value.sliced(3));
            break;
        default: break;
        }
    });
    // Flushes the final file, which no later 'p' or 'f' line would finish.
    finishSocket();
    return snap;
}

Endpoint endpoint(QStringView text)
{
    QStringView address;
    QStringView port;
    // "[2001:db8::2]:443" gives address "2001:db8::2" and port 443; without a ']' the text is
    // split at its last colon.
    const qsizetype close = text.startsWith(u'[') ? text.indexOf(u']') : -1;
    if (close >= 0) {
        address = text.sliced(1, close - 1);
        const QStringView after = text.sliced(close + 1);
        if (after.startsWith(u':'))
            port = after.sliced(1);
    } else {
        const qsizetype colon = text.lastIndexOf(u':');
        if (colon < 0)
            return Endpoint{text.toString(), std::nullopt};
        address = text.first(colon);
        // ":80" has nothing before the colon and so gets address "*".
        if (address.isEmpty())
            address = u"*";
        port = text.sliced(colon + 1);
    }
    return Endpoint{address.toString(), ToolText::decimal<qint64>(port)};
}

QString stateName(QStringView text)
{
    // States not listed go through capitalized: "FIN_WAIT_1" gives "Fin_wait_1", since an
    // underscore does not separate words.
    if (text == u"ESTABLISHED")
        return QStringLiteral("Established");
    if (text == u"LISTEN")
        return QStringLiteral("Listen");
    if (text == u"CLOSE_WAIT")
        return QStringLiteral("CloseWait");
    if (text == u"SYN_SENT")
        return QStringLiteral("SynSent");
    if (text == u"TIME_WAIT")
        return QStringLiteral("TimeWait");
    return capitalized(text);
}

} // namespace LsofParser
