#pragma once

#include "Kit/Panel.h"

#include <QColor>
#include <QString>

#include <optional>

class CVElidedText;
class FittedText;

// A number tile: a glowing round badge with a symbol, the value large on one
// line (shrinking to 60 % before it is cut), the title and an optional note.
// Without a tint the badge takes the palette's incoming colour.
class StatTile : public CVPanel {
    Q_OBJECT
public:
    StatTile(const QString& title, const QString& value, const QString& symbol,
             std::optional<QColor> tint = std::nullopt, const QString& note = {}, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setNote(const QString& note);
    QString value() const;
    QString note() const;

private:
    FittedText* value_;
    CVElidedText* note_;
};
