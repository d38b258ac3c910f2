#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A private Xvfb for tests that need a real X server. The parent test starts
// it and runs the test itself again in a child process on its display.
class XServer {
public:
    static bool installed() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

    // Why no server could be started, or empty.
    QString start(const QString& screen = QStringLiteral("1600x1000x24"))
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        // -displayfd picks a free display and writes its number once it is ready.
        server_.start(xvfb, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        if (!server_.waitForStarted(5000))
            return QStringLiteral("Xvfb did not start");
        QByteArray display;
        while (!display.contains('\n') && server_.waitForReadyRead(10000))
            display += server_.readAllStandardOutput();
        if (!display.contains('\n'))
            return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server_.readAllStandardError());
        display_ = u':' + QString::fromLatin1(display.trimmed());
        return {};
    }

    ~XServer()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }

    // ":N"
    const QString& display() const { return display_; }

    // The environment of a child on this display with the xcb platform.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }

private:
    QProcess server_;
    QString display_;
};
