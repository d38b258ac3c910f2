#include "support/TestSupport.h"

#include "Base/VellRuntime.h"
#include "Platform/Settings.h"
#include "Shared/WallClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace TestSupport {

void prepareEnvironment()
{
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
    static QTemporaryDir home(QDir::tempPath() + "/pm-test-XXXXXX");
    const QByteArray base = home.path().toUtf8();
    setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").constData(), 1);
    unsetenv("PM_DB_PATH");
    unsetenv("PM_SELFTEST_MUTATE");
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(PM_SOURCE_DIR "/") + relative;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

Scoped Scoped::pref(const QString& key, const QVariant& value)
{
    Settings& settings = Settings::shared();
    const QVariant saved = settings.value(key);
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    return Scoped([key, saved] {
        if (saved.isValid())
            Settings::shared().setValue(key, saved);
        else
            Settings::shared().remove(key);
    });
}

Scoped Scoped::env(const char* name, const std::optional<QByteArray>& value)
{
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    const auto apply = [name](const std::optional<QByteArray>& v) {
        if (v)
            qputenv(name, *v);
        else
            qunsetenv(name);
    };
    apply(value);
    return Scoped([apply, saved] { apply(saved); });
}

Scoped Scoped::clock(double time)
{
    WallClock::setFixed(time);
    return Scoped([] { WallClock::setFixed(std::nullopt); });
}

Scoped Scoped::testing(bool on)
{
    const bool saved = VellRuntime::isTesting();
    VellRuntime::setTesting(on);
    return Scoped([saved] { VellRuntime::setTesting(saved); });
}

} // namespace TestSupport
