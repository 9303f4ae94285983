#include "app/shell/splash_page.h"

#include <QEasingCurve>
#include <QPainter>

#include "app/account/sign_in_screen.h"
#include "app/base/company_config.h"
#include "app/base/log.h"
#include "app/shell/home_page.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/edition_artwork.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/window_setup.h"

namespace hc {
namespace {

constexpr double kLogoSideMargin = 10;

} // namespace

SplashScreen::SplashScreen(QWidget* parent) : Page(parent) {
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(kSplashFadeMs);
    // Ease-in: cubic (0.42, 0.0, 1.0, 1.0).
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    easeIn.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    m_fade.setEasingCurve(easeIn);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::opened() {
    auto& auth = provided<AuthStatusController>(this);
    // Only states published from now on route; the one current now does not.
    connect(&auth, &StateControllerBase::stateChanged, this, [this, &auth] {
        // A task of the root, not of the splash: a routing that finds the splash gone logs it.
        auto& tasks = provided<TaskScope>(this);
        tasks.launch(splashRouting(tasks, QPointer<QWidget>(this), auth.state()), "Splash routing");
    });
}

void SplashScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    if (m_started) {
        return;
    }
    // On first display, not when the page is built: the host shows the window only after the root exists,
    // and the window setup's fixed shape, applied just before that, must not undo the splash's.
    m_started = true;
    makeWindowResizable(kLoginSize);
    m_fade.start();
}

void SplashScreen::closed() {
    m_fade.stop();
}

QRectF SplashScreen::logoRect() const {
    QSizeF logo = svgAssetSize(editionLogoAsset());
    if (logo.isEmpty()) {
        return {};
    }
    const QSizeF room(std::max(0.0, width() - 2 * kLogoSideMargin), height());
    if (logo.width() > room.width() || logo.height() > room.height()) {
        logo.scale(room, Qt::KeepAspectRatio);
    }
    return {(width() - logo.width()) / 2.0, (height() - logo.height()) / 2.0, logo.width(), logo.height()};
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPageBackground(painter, rect());
    const QRectF target = logoRect();
    if (target.isEmpty() || m_opacity <= 0.0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QImage image = renderSvgAsset(editionLogoAsset(), (target.size() * ratio).toSize());
    image.setDevicePixelRatio(ratio);
    painter.setOpacity(m_opacity);
    painter.drawImage(target.topLeft(), image);
}

HandlerTask splashRouting(TaskScope& tasks, QPointer<QWidget> context, AuthStatusState state) {
    auto pause = tasks.delay(kSplashRoutingDelay);
    co_await std::move(pause);
    if (!isMounted(context)) {
        logError("Context not mounted");
        co_return;
    }
    if (!companyConfig().useCloudServices || state.status == AuthenticationStatus::authenticated) {
        replaceStackWithPage(context, new HomePage);
    } else {
        replaceStackWithPage(context, new SignInScreen);
    }
}

} // namespace hc
