// A plain driver for the fuzz targets, for builds without libFuzzer: it feeds
// the starting corpus files, their lines and their words, and then a fixed number of
// inputs made from them by random edits, through the target's entry function.
// The random generator starts from a fixed seed, so a failure repeats.
//
//   fuzz_<name>_smoke [--runs N] <seed file or folder>...
#include "FuzzTarget.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

void feed(const QByteArray& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()), size_t(input.size()));
}

void addFile(const QString& path, QList<QByteArray>& seeds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    seeds.append(file.readAll());
}

// Bytes that change how text formats are read.
constexpr char specialBytes[] = "\0\xff\n\r\t \",:;{}[]./%-+0123456789eEnN\\u\xc3\xa9";
const QByteArray special(specialBytes, sizeof(specialBytes) - 1);

QByteArray mutate(const QList<QByteArray>& pool, std::mt19937& random)
{
    const auto below = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(random() % quint64(n)); };
    QByteArray out = pool[below(pool.size())];
    const int edits = 1 + int(below(4));
    for (int e = 0; e < edits; ++e) {
        const qsizetype at = below(out.size() + 1);
        switch (below(6)) {
        case 0: // flip a bit
            if (!out.isEmpty()) {
                const qsizetype i = below(out.size());
                out[i] = char(out[i] ^ (1 << below(8)));
            }
            break;
        case 1: // insert a byte that matters to parsers
            out.insert(at, special[below(special.size())]);
            break;
        case 2: // drop a run
            out.remove(at, below(16) + 1);
            break;
        case 3: // repeat a run
            out.insert(at, out.mid(below(out.size()), below(32) + 1));
            break;
        case 4: // splice in part of another input
        {
            const QByteArray& other = pool[below(pool.size())];
            out.insert(at, other.mid(below(other.size()), below(64) + 1));
            break;
        }
        default: // cut short
            out.truncate(at);
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3000;
    QList<QByteArray> seeds;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = QByteArray(argv[++i]).toInt();
            continue;
        }
        const QString path = QFile::decodeName(arg);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                addFile(it.next(), seeds);
        } else {
            addFile(path, seeds);
        }
    }
    if (seeds.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--runs N] <seed file or folder>...\n", argv[0]);
        return 2;
    }

    // The corpus files whole, then each line and each word: small valid pieces that
    // the edits below build on.
    QList<QByteArray> pool = seeds;
    for (const QByteArray& seed : seeds) {
        for (const QByteArray& line : seed.split('\n')) {
            pool.append(line);
            for (const QByteArray& word : line.simplified().split(' '))
                pool.append(word);
        }
    }
    feed({});
    for (const QByteArray& input : pool)
        feed(input);

    std::mt19937 random(20240702);
    for (int i = 0; i < runs; ++i)
        feed(mutate(pool, random));
    std::printf("%lld seeds and pieces, %d generated inputs: no failure\n", static_cast<long long>(pool.size()), runs);
    return 0;
}
