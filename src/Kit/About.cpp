#include "Kit/About.h"

#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/KitHost.h"
#include "Kit/KitWindow.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Shared/WallClock.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace CRVNAbout {

namespace {

// A function-local static is built on first use, so the list exists whenever the setter or reader
// first runs, whatever the start-up order.
QStringList& lineStorage()
{
    static QStringList lines;
    return lines;
}

// QPointer turns null when the window object is deleted, which is how show() knows it must build a
// new one.
QPointer<CVKitWindow>& aboutWindow()
{
    static QPointer<CVKitWindow> window;
    return window;
}

} // namespace

const QStringList& extraLines()
{
    return lineStorage();
}
void setExtraLines(const QStringList& lines)
{
    lineStorage() = lines;
}

// If the short version is "2.3" and the build is "41", this gives "Version 2.3 (41)". With neither
// value present it gives "Version 1.0".
QString version()
{
    QString text = QStringLiteral("Version ") + CRVNKitHost::bundleText(QStringLiteral("CFBundleShortVersionString"))
                                                    .value_or(QStringLiteral("1.0"));
    if (const auto build = CRVNKitHost::bundleText(QStringLiteral("CFBundleVersion")))
        text += QStringLiteral(" (") + *build + u')';
    return text;
}

QString copyrightLine()
{
    // WallClock::now() is multiplied by 1000 to give milliseconds since the epoch. The year is
    // then taken from the local date.
    return QStringLiteral("\u00A9 ") +
           QString::number(QDateTime::fromMSecsSinceEpoch(qint64(WallClock::now() * 1000)).date().year()) +
           QStringLiteral(" Corvane (CRVN)");
}

void show()
{
    QPointer<CVKitWindow>& window = aboutWindow();
    // Records whether this call built the window; only a newly built window gets centred.
    const bool made = !window;
    if (made) {
        window = new CVKitWindow;
        // Without this, closing the About box while it is the last visible window would quit the
        // application.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        // Only a title and a close button; there are no minimise or maximise buttons.
        window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        window->setFixedSize(440, 380);
    }
    window->setWindowTitle(QStringLiteral("About ") + CRVNKitHost::appName());
    window->setContent([] { return new CRVNAboutView; });
    // Centred only when made: later it opens where the user left it.
    if (made)
        window->centre();
    window->bringForward();
}

QWidget* window()
{
    // Null before the first show(), and again after the window object is destroyed.
    return aboutWindow();
}

} // namespace CRVNAbout

namespace {

// The application's icon at 96 × 96 with a soft shadow below it; an empty
// place when the application has none.
class AboutIcon : public QWidget {
public:
    // The zoom is read once here, so the shadow blur keeps the scale that was in force when the
    // view was built.
    explicit AboutIcon(QWidget* parent = nullptr) : QWidget(parent), z_(CVZoom::scale())
    {
        // The 12 extra points below the icon hold the shadow, which is moved 4 points down and
        // blurred.
        setFixedSize(cvPx(96), cvPx(96) + cvPx(12));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QIcon icon = QApplication::windowIcon();
        if (icon.isNull())
            return;
        const int side = cvPx(96);
        const QRect box((width() - side) / 2, 0, side, side);
        // Asking at the widget's device pixel ratio keeps the icon sharp on high-density screens.
        const QPixmap pixmap = icon.pixmap(QSize(side, side), devicePixelRatioF());
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The shadow is the icon's own outline in black at half opacity,
        // blurred and moved 4 points down.
        QImage silhouette = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter s(&silhouette);
            // SourceIn keeps each pixel's alpha and replaces its colour, which turns the icon into
            // a flat translucent black silhouette.
            s.setCompositionMode(QPainter::CompositionMode_SourceIn);
            s.fillRect(silhouette.rect(), QColor::fromRgbF(0, 0, 0, 0.5f));
        }
        CVPaint::drawBlurredImage(p, silhouette, QPointF(box.topLeft()) + QPointF(0, cvPx(4)), 8 * z_);
        p.drawPixmap(box, pixmap);
    }

private:
    double z_;
};

QLabel* centred(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = cvPlainLabel(text, font, color);
    label->setAlignment(Qt::AlignHCenter);
    // Wrapping lets long names or extra lines break onto new lines instead of pushing past the
    // fixed-size window.
    label->setWordWrap(true);
    return label;
}

} // namespace

CRVNAboutView::CRVNAboutView(QWidget* parent) : QWidget(parent)
{
    const CVKitTheme theme = CRVNKitHost::theme();
    setMinimumSize(cvPx(400), cvPx(340));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(cvPx(26), cvPx(26), cvPx(26), cvPx(26));
    stack->setSpacing(cvPx(12));
    // The matching stretch at the end keeps the whole stack vertically centred in the window.
    stack->addStretch(1);
    stack->addWidget(new AboutIcon, 0, Qt::AlignHCenter);
    stack->addWidget(centred(CRVNKitHost::appName(), cvFont(24, QFont::ExtraBold), theme.text));
    stack->addWidget(centred(CRVNAbout::version(), cvFont(12, QFont::DemiBold), theme.dim));
    for (const QString& line : CRVNAbout::extraLines())
        stack->addWidget(centred(line, cvFont(12), theme.dim));
    auto* divider = new QWidget;
    // The divider sits inside its own wrapper so that it is inset 30 points from each side instead
    // of spanning the full width.
    auto* inset = new QHBoxLayout(divider);
    inset->setContentsMargins(cvPx(30), 0, cvPx(30), 0);
    inset->addWidget(new CVDivider);
    stack->addWidget(divider);
    stack->addWidget(centred(CRVNAbout::creditLine, cvFont(13, QFont::Bold), theme.text));
    // The link's visible text is only the host of the credit URL; clicking it opens the full URL.
    stack->addWidget(new CVLink(CRVNKitHost::creditURL().host(), CRVNKitHost::creditURL(), cvFont(13, QFont::DemiBold)),
                     0, Qt::AlignHCenter);
    stack->addWidget(centred(CRVNAbout::copyrightLine(), cvFont(10.5), theme.dim));
    stack->addStretch(1);
}

namespace CRVNAppMenuCommands {

void addTo(QMenu* menu)
{
    // The title is the application's name as given, never translated.
    QAction* about = menu->addAction(cvMenuText(QStringLiteral("About ") + CRVNKitHost::appName()));
    // AboutRole lets platforms that have an application menu move this item into it.
    about->setMenuRole(QAction::AboutRole);
    // Passing the menu as the context object ends the connection when the menu is deleted.
    QObject::connect(about, &QAction::triggered, menu, [] { CRVNAbout::show(); });
    QAction* website = menu->addAction(QObject::tr("Corvane Website"));
    website->setMenuRole(QAction::ApplicationSpecificRole);
    QObject::connect(website, &QAction::triggered, menu, &CRVNKitHost::openCreditURL);
}

QMenu* makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(cvMenuText(CRVNKitHost::appName()), parent);
    addTo(menu);
    return menu;
}

} // namespace CRVNAppMenuCommands

namespace CRVNAboutCommands {
void addTo(QMenu* menu)
{
    // Only forwards, so both namespaces always add the same two items.
    CRVNAppMenuCommands::addTo(menu);
}
} // namespace CRVNAboutCommands
