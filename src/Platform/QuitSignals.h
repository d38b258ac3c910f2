#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// The requests to end that reach a program as signals: SIGTERM (a logout, a
// service manager, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (its
// terminal gone). From the first QuitSignals made until the process ends,
// none of them ends the process by itself: the handler only writes the
// signal's number into a pipe, and the QuitSignals alive then tells it on its
// own thread. With none alive the signal is dropped, so that a quit already
// under way runs to its end rather than being cut off half-way. A signal the
// process was started ignoring (nohup, a background job) stays ignored.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // One at a time.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Whether the signals are taken; false when the pipe could not be made,
    // and they end the process as before.
    bool taking() const { return notifier_ != nullptr; }

Q_SIGNALS:
    // Once for every signal taken.
    void received(int signal);

private:
    void readNotes();
    // The signals noted and not yet read.
    static QList<int> drain();

    QSocketNotifier* notifier_ = nullptr;
};
