#include "app/ui/components/form_rows.h"

#include <QToolTip>

#include "app/ui/components/svg_icon.h"

namespace hc {

InfoTooltipButton::InfoTooltipButton(QString explanation, QWidget* parent)
    : QToolButton(parent), m_explanation(std::move(explanation)) {
    constexpr int kSize = 20;
    setObjectName(QStringLiteral("InfoTooltipButton"));
    setAutoRaise(true);
    setFixedSize(kSize, kSize);
    setToolTip(m_explanation);
    auto* icon = new SvgIcon(QStringLiteral("assets/icons/Norvell-Icons_Information-Active.svg"),
                             {kSize, kSize}, true, this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QToolButton::clicked, this,
            [this] { QToolTip::showText(mapToGlobal(rect().bottomLeft()), m_explanation, this); });
}

} // namespace hc
