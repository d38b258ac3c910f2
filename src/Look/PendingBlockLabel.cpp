/*
 * Builds the orange warning row: a triangle symbol beside a label that wraps. The compact form
 * uses the smaller size and the short text; the full form uses the shared long text.
 */
#include "Look/PendingBlockLabel.h"

#include "Base/VellInfo.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QHBoxLayout>
#include <QLabel>

PendingBlockLabel::PendingBlockLabel(bool compact, QWidget* parent) : QWidget(parent)
{
    // Both the symbol and the label take this size, so the two stay matched.
    const double size = compact ? 10.5 : 11.5;
    const QColor orange = VellColors::systemOrange();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(cvPx(6));
    row->addWidget(new CVSymbolView(QStringLiteral("exclamationmark.triangle.fill"), size,
                                    [] { return VellColors::systemOrange(); }),
                   0, Qt::AlignVCenter);
    // The label takes the stretch of 1, so it gets all the width left beside the fixed symbol.
    label_ = cvPlainLabel(textFor(compact), cvFont(size, QFont::DemiBold), orange);
    label_->setWordWrap(true);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets a layout give the wrapped label as many lines as the width it gets
    // requires.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString PendingBlockLabel::textFor(bool compact)
{
    if (compact)
        return QStringLiteral("Not enforced yet \u2014 needs the Portmoor system extension (coming in an update)");
    return VellInfo::blockingPending;
}
