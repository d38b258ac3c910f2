/*
 * Formats byte counts, rates, clock times and ages as short texts. bytes() divides by 1000 per
 * unit and rounds to that unit's decimals, and rate() clamps and truncates a rate before passing
 * it to bytes(). time() and dateTime() turn seconds into a QDateTime through TimeRange. They
 * format it with patterns that formats() derives from the current locale's long and short formats
 * and caches per thread.
 */
#include "Store/Fmt.h"

#include "Shared/TimeRange.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace Fmt {

namespace {

// The locale's formats in the platform's "medium" styles, which Qt lacks:
// the long time without its zone, and the long date without the weekday and
// with the short month name; the short time has no seconds.
struct Formats {
    QString locale;
    QString mediumTime;
    QString dateTime;
};

const Formats& formats(const QLocale& locale)
{
    // One cache per thread, so no lock is needed. It is rebuilt when the default locale's name
    // differs from the one it was built for, or on first use, while mediumTime is still empty.
    thread_local Formats cached;
    if (cached.locale != locale.name() || cached.mediumTime.isEmpty()) {
        // Matches a run of zone letters 't' that touches no other letter, with its surrounding
        // spaces; it becomes one space, and trimmed() later drops any at the ends.
        static const QRegularExpression zone(QStringLiteral("\\s*(?<![A-Za-z])t+(?![A-Za-z])\\s*"));
        static const QRegularExpression weekday(QStringLiteral("dddd[,\\s]*"));
        static const QRegularExpression ends(QStringLiteral("^[,\\s]+|[,\\s]+$"));
        static const QRegularExpression seconds(QStringLiteral("[:.]?s+(?![A-Za-z])"));
        QString time = locale.timeFormat(QLocale::LongFormat);
        time.replace(zone, QStringLiteral(" "));
        QString date = locale.dateFormat(QLocale::LongFormat);
        date.replace(weekday, QString()).replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        // Dropping the weekday can leave a comma or spaces at either end, so they are stripped
        // here.
        date.replace(ends, QString());
        // Some locales' short time has seconds too.
        QString shortTime = locale.timeFormat(QLocale::ShortFormat);
        shortTime.replace(seconds, QString());
        cached = {locale.name(), time.trimmed(), date + u' ' + shortTime};
    }
    return cached;
}

QDateTime at(double time)
{
    return QDateTime::fromMSecsSinceEpoch(TimeRange::milliseconds(time));
}

} // namespace

QString bytes(qint64 count)
{
    if (count > -1000 && count < 1000)
        return QString::number(count) +
               (count == 1 || count == -1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    const QLocale locale;
    double value = double(count);
    // Six steps reach EB, which covers qint64's largest magnitude (about 9.2 EB), and the last
    // step returns whatever its size, so the loop always returns.
    for (int i = 0; i < 6; ++i) {
        value /= 1000.0;
        const int decimals = std::min(i, 2);
        const double scale = std::pow(10.0, decimals);
        // Example: 2,345,678,901 bytes round to 2345679 KB, then to 2345.7 MB, both 1000 or more;
        // at GB, 234.567... rounds to 235, giving 2.35 and "2.35 GB".
        const double rounded = std::round(value * scale) / scale;
        // 999,999 bytes is "1 MB", not "1000 KB".
        if (std::abs(rounded) < 1000.0 || i == 5) {
            QString text = locale.toString(rounded, 'f', decimals);
            // Only texts with decimals are trimmed, so whole kilobytes such as "100 KB" keep their
            // zeros.
            if (decimals > 0) {
                // "1.50 GB" reads "1.5 GB", "2.00 GB" reads "2 GB".
                while (text.endsWith(u'0'))
                    text.chop(1);
                if (text.endsWith(locale.decimalPoint()))
                    text.chop(locale.decimalPoint().size());
            }
            return text + u' ' + QLatin1String(units[i]);
        }
    }
    Q_UNREACHABLE();
}

QString rate(double bytesPerSecond)
{
    // The negated test also sends NaN and negative rates to "0 bytes/s".
    if (!(bytesPerSecond >= 1))
        return QStringLiteral("0 bytes/s");
    // Clamping to 9.0e18 keeps the conversion within qint64, whose range ends near 9.22e18.
    return bytes(qint64(std::trunc(std::min(bytesPerSecond, 9.0e18)))) + QStringLiteral("/s");
}

QString time(double time)
{
    const QLocale locale;
    return locale.toString(at(time).time(), formats(locale).mediumTime);
}

QString dateTime(double time)
{
    const QLocale locale;
    return locale.toString(at(time), formats(locale).dateTime);
}

QString ago(double time, double now)
{
    const double s = std::trunc(now - time);
    // A future time gives a negative count and NaN fails the test, so both read "just now".
    if (!(s >= 60))
        return QStringLiteral("just now");
    const auto n = qint64(std::min(s, 9.0e18));
    if (n < 3600)
        return QString::number(n / 60) + QStringLiteral(" min ago");
    // Integer division drops the remainder: 7,300 seconds is 2 h and 1 min, shown as "2 h ago".
    if (n < 86400)
        return QString::number(n / 3600) + QStringLiteral(" h ago");
    return QString::number(n / 86400) + QStringLiteral(" d ago");
}

} // namespace Fmt
