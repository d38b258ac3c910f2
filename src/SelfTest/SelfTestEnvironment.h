#pragma once

#include "Base/Opener.h"
#include "Security/FirewallAdmin.h"

#include <QApplication>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

// The process-wide switches and hooks the self-test sets before its groups
// run, so nothing reaches the real machine: testing and picture switches on,
// notifications off, the mutation names announced, and recorders in place of
// the link opener and the firewall executor.
class SelfTestEnvironment {
public:
    // The program keeps the hooks until it ends; a unit test puts the
    // previous ones back when it is done.
    enum class OnExit { keepHooks, restoreHooks };

    SelfTestEnvironment(const QString& mutateRaw, OnExit onExit);
    ~SelfTestEnvironment();
    SelfTestEnvironment(const SelfTestEnvironment&) = delete;
    SelfTestEnvironment& operator=(const SelfTestEnvironment&) = delete;

    // Every link handed to the opener so far (each answered "opened").
    QList<QUrl> opened() const;
    // Every administrator script handed to the executor so far (each answered
    // with success and no output).
    QStringList scripts() const;
    // The executor that was installed before the recorder.
    const FirewallAdmin::Executor& realExecutor() const { return real_; }

private:
    struct Recorded {
        QList<QUrl> opened;
        QStringList scripts;
    };
    std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
    FirewallAdmin::Executor real_;
    OnExit onExit_;

    // What the environment replaced, for restoreHooks.
    bool testing_;
    bool snapshotMode_;
    bool notifications_;
    QSet<QString> mutations_;
    Opener::Hook opener_;
};

// The user's preferences the groups change, saved before they run and put
// back afterwards exactly: a key that held a value gets that value back, a
// key that was absent is removed again.
class SavedPreferences {
public:
    // In the order they are saved and restored.
    static const QStringList& keys();

    SavedPreferences();                                 // reads keys() now
    explicit SavedPreferences(const QStringList& keys); // reads these now
    void restore() const;

private:
    QStringList keys_;
    QList<std::optional<QVariant>> values_;
};

// The application object of a command-line mode, made when none exists yet
// (none is answered then). The modes draw screens off-screen; without a
// display they still need a platform layer, so the off-screen one is chosen
// unless another is asked for.
namespace VellSelfTest {
std::unique_ptr<QApplication> commandLineApplication();
}
