/*
 * Finds option values in an argument list, and decodes raw process arguments as file names. Each
 * decoded text that does not encode back to its original bytes is remembered, so isLossy can later
 * flag a path that would name a different file.
 */
#include "SelfTest/CommandLine.h"

#include <QFile>
#include <QSet>

namespace CommandLine {

std::optional<QString> value(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    // An option that is the last argument has no value, so it reads as absent.
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

namespace {

// Texts that stand for arguments whose bytes they do not reproduce.
QSet<QString>& lossyTexts()
{
    static QSet<QString> texts;
    return texts;
}

} // namespace

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        QString text = QFile::decodeName(bytes);
        // Encoding the text back reveals bytes the decoding replaced; the set is process-wide and
        // only grows.
        if (QFile::encodeName(text) != bytes)
            lossyTexts().insert(text);
        list.append(std::move(text));
    }
    return list;
}

bool isLossy(const QString& text)
{
    return lossyTexts().contains(text);
}

} // namespace CommandLine
