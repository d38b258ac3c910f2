#include "Platform/QuitSignals.h"

#include "Platform/Posix.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// Made once and never closed: a handler may run at any moment until the
// process ends, and the number of a closed descriptor may pass to another
// file, which the handler would then write into.
int notes[2] = {-1, -1};

void noteSignal(int signal)
{
    // Only what is safe inside a handler: one write, errno as it was. The
    // write end does not block, so a full pipe (signals nobody reads any
    // more) drops the note instead of stalling the interrupted thread.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(notes[1], &byte, 1);
    errno = saved;
}

bool install()
{
    static const bool installed = [] {
        if (!Posix::closeOnExecPipe(notes))
            return false;
        for (const int end : notes)
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        struct sigaction action {};
        action.sa_handler = noteSignal;
        // One handler at a time; an interrupted call goes on.
        sigemptyset(&action.sa_mask);
        for (const int signal : kQuitSignals)
            sigaddset(&action.sa_mask, signal);
        action.sa_flags = SA_RESTART;
        for (const int signal : kQuitSignals) {
            struct sigaction before {};
            if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
                continue;
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    return installed;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    static bool madeBefore = false;
    if (!install())
        return;
    // What came while none was alive was meant for a quit that has passed.
    if (std::exchange(madeBefore, true))
        drain();
    notifier_ = new QSocketNotifier(notes[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readNotes);
}

QuitSignals::~QuitSignals() = default;

void QuitSignals::readNotes()
{
    for (const int signal : drain())
        Q_EMIT received(signal);
}

QList<int> QuitSignals::drain()
{
    QList<int> noted;
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = read(notes[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return noted;
        for (ssize_t i = 0; i < n; ++i)
            noted.append(int(bytes[i]));
    }
}
