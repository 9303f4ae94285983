#pragma once
// The first page: the edition's logo fading in over the page background while the sign-in state settles,
// then, 2 s after each new authentication state, the home page (cloud services off, or signed in) or
// the sign-in page replaces the whole stack.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantAnimation>

#include "app/account/auth_status_controller.h"
#include "app/base/scheduler.h"
#include "app/base/task_scope.h"
#include "app/ui/navigation.h"

namespace hc {

inline constexpr Millis kSplashRoutingDelay{2000};
inline constexpr int kSplashFadeMs = 2000;

class SplashScreen : public Page {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;

    double logoOpacity() const { return m_opacity; }
    bool isFading() const { return m_fade.state() == QAbstractAnimation::Running; }
    // Where the logo is drawn (its own size, centred, within 10 px side margins).
    QRectF logoRect() const;

protected:
    void opened() override;
    void closed() override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation m_fade;
    double m_opacity = 0.0;
    bool m_started = false;
};

// One routing of the splash for a new authentication state, a task of `tasks`: waits 2 s, then
// navigates from the splash, or logs "Context not mounted" when the splash has left the screen meanwhile.
HandlerTask splashRouting(TaskScope& tasks, QPointer<QWidget> context, AuthStatusState state);

} // namespace hc
