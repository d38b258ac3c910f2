/*
 * Builds the error's user-facing description, adding a prefix for database failures, and keeps it
 * as the std::string that what() returns.
 */
#include "Shared/VellError.h"

VellError::VellError(Kind kind, const QString& text) : kind_(kind), text_(text), what_(errorDescription().toStdString())
{
}

QString VellError::errorDescription() const
{
    if (kind_ == Kind::database)
        return QStringLiteral("The database reported a problem: ") + text_;
    return text_;
}
