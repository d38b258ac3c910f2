#include "SelfTest/Samples.h"

#include <QFile>

namespace VellSelfTest {

QByteArray sample(const QString& name)
{
    QFile file(QStringLiteral(":/samples/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString sampleText(const QString& name)
{
    return QString::fromUtf8(sample(name));
}

} // namespace VellSelfTest
