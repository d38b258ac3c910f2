#pragma once

#include "Capture/AppIdentity.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

// An app's icon, or a lettered tile when it has none (and always while
// pictures are drawn, so pictures never depend on the machine). The icon is
// asked for when the app changes and again at a paint a minute or more after
// the last ask (an app removed meanwhile then shows its tile); what is drawn
// is kept as a pixmap, so a repaint only copies it.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    explicit AppIconView(const AppIdentity& app, double size = 22, QWidget* parent = nullptr);

    void setApp(const AppIdentity& app);
    const AppIdentity& app() const { return app_; }

    // Where the icon comes from; replaceable for tests.
    using Lookup = std::function<std::optional<QIcon>(const AppIdentity&)>;
    static Lookup lookup;

    // The tile's letter: the first character (grapheme) of the name, in
    // capitals; empty for an empty name.
    static QString letter(const QString& name);
    // Whether the tile is drawn rather than the icon.
    bool showsTile() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QIcon> icon();
    const QPixmap& drawn(const std::optional<QIcon>& icon);

    AppIdentity app_;
    double size_;
    double z_;
    std::optional<QIcon> icon_;
    std::optional<double> askedAt_; // none until the app's icon is asked for
    QPixmap drawn_;
    bool drawnTile_ = false;
};
