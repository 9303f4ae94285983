#include "app/ui/navigation.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <utility>

#include "app/base/errors.h"
#include "app/base/usage_events.h"

namespace hc {
namespace {

constexpr int kPageTransitionMs = 250;
// Black at 54 % opacity.
constexpr int kBarrierAlpha = 138;

QPointer<Navigator>& globalNavigator() {
    static QPointer<Navigator> navigator;
    return navigator;
}

// The dimmed area under a modal dialog; the dialog is its only child, centred.
class DialogBarrier : public QWidget {
public:
    DialogBarrier(QWidget* dialog, bool dismissible, QWidget* parent)
        : QWidget(parent), m_dialog(dialog), m_dismissible(dismissible) {
        dialog->setParent(this);
    }

    void placeDialog() {
        if (!m_dialog) {
            return;
        }
        QSize size = m_dialog->sizeHint().expandedTo(m_dialog->minimumSizeHint());
        size = size.boundedTo(this->size());
        m_dialog->resize(size);
        m_dialog->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, kBarrierAlpha));
    }
    void resizeEvent(QResizeEvent*) override { placeDialog(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            placeDialog();
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (m_dismissible && m_dialog && !m_dialog->geometry().contains(event->position().toPoint())) {
            navigateBack(m_dialog);
        }
    }
    // Tab and Backtab go round the dialog's own controls; what lies behind the barrier takes no focus.
    bool focusNextPrevChild(bool next) override {
        if (!m_dialog || !isVisible()) {
            return QWidget::focusNextPrevChild(next);
        }
        QWidget* start = window()->focusWidget();
        if (start == nullptr || !holdsWidget(start)) {
            start = m_dialog;
        }
        for (QWidget* w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w != start;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if (m_dialog->isAncestorOf(w) && takesTabFocus(w)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return true;
    }

public:
    bool holdsWidget(const QWidget* widget) const {
        return m_dialog && (widget == m_dialog || m_dialog->isAncestorOf(widget));
    }
    // Focus on the dialog itself, from where Tab reaches its first control: nothing behind keeps keys.
    void takeFocus() {
        if (m_dialog && !holdsWidget(window()->focusWidget())) {
            m_dialog->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    static bool takesTabFocus(const QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr &&
               w->isVisible() && w->isEnabled();
    }

    QPointer<QWidget> m_dialog;
    bool m_dismissible;
};

void fadeIn(QWidget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(kPageTransitionMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(widget);
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [target] {
        // The effect owns the animation that is finishing: drop it from the event loop.
        QMetaObject::invokeMethod(
            target, [target] { target->setGraphicsEffect(nullptr); }, Qt::QueuedConnection);
    });
    animation->start();
}

Navigator& requireNavigator(const QObject* context) {
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        throw StateError("No navigator above this context");
    }
    return *navigator;
}

} // namespace

struct Navigator::Route {
    QString name;
    RouteKind kind;
    QPointer<QWidget> widget;
    QPointer<QWidget> container;
    bool barrierDismissible;
    RouteResult result;
    // Where the focus was when a dialog opened; it goes back there when the dialog closes.
    QPointer<QWidget> focusBefore = {};
};

const QVariant& RouteResult::value() const {
    static const QVariant none;
    return isCompleted() ? *m_completion.outcome() : none;
}

void RouteResult::then(std::function<void(const QVariant&)> callback) const {
    m_completion.then(
        [callback = std::move(callback)](const Outcome<QVariant>& result) { callback(*result); });
}

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    // A dialog is modal: focus that reaches the routes behind it (a click, the window's own Tab when
    // nothing had focus) goes back into the dialog.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && isAncestorOf(now)) {
                keepFocusInTopDialog();
            }
        });
    }
}

Navigator::~Navigator() {
    for (auto& route : m_routes) {
        if (auto* page = qobject_cast<Page*>(route.widget.data())) {
            page->closed();
        }
    }
}

Navigator* Navigator::of(const QObject* context) {
    for (const QObject* object = context; object != nullptr; object = object->parent()) {
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QObject*>(object))) {
            return navigator;
        }
    }
    return nullptr;
}

std::vector<Navigator::RouteInfo> Navigator::routes() const {
    std::vector<RouteInfo> result;
    for (const auto& route : m_routes) {
        result.push_back({route.name, route.kind, route.widget.data(), route.barrierDismissible});
    }
    return result;
}

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const auto& route : m_routes) {
        names << route.name;
    }
    return names;
}

QWidget* Navigator::topWidget() const {
    return m_routes.empty() ? nullptr : m_routes.back().widget.data();
}

bool Navigator::holds(const QWidget* widget) const {
    for (const QWidget* w = widget; w != nullptr && w != this; w = w->parentWidget()) {
        for (const auto& route : m_routes) {
            if (route.container == w) {
                return true;
            }
        }
    }
    return false;
}

RouteResult Navigator::push(QWidget* widget, RouteKind kind, bool barrierDismissible) {
    Route route{routeNameOf(widget), kind, widget, widget, barrierDismissible, RouteResult()};
    const RouteResult result = route.result;
    insert(std::move(route));
    finishChange({});
    return result;
}

void Navigator::replaceTop(QWidget* widget, RouteKind kind) {
    std::vector<std::pair<RouteResult, QVariant>> ended;
    Route route{routeNameOf(widget), kind, widget, widget, true, RouteResult()};
    insert(std::move(route));
    if (m_routes.size() >= 2) {
        remove(m_routes.size() - 2, {}, ended);
    }
    finishChange(std::move(ended));
}

void Navigator::replaceAll(QWidget* widget, RouteKind kind) {
    std::vector<std::pair<RouteResult, QVariant>> ended;
    Route route{routeNameOf(widget), kind, widget, widget, true, RouteResult()};
    insert(std::move(route));
    while (m_routes.size() > 1) {
        remove(m_routes.size() - 2, {}, ended);
    }
    finishChange(std::move(ended));
}

bool Navigator::pop(QVariant result) {
    if (m_routes.size() <= 1) {
        return false;
    }
    std::vector<std::pair<RouteResult, QVariant>> ended;
    remove(m_routes.size() - 1, std::move(result), ended);
    finishChange(std::move(ended));
    return true;
}

void Navigator::insert(Route route) {
    if (route.kind == RouteKind::dialog) {
        route.focusBefore = window()->focusWidget();
        route.container = new DialogBarrier(route.widget, route.barrierDismissible, this);
    } else {
        route.widget->setParent(this);
    }
    route.container->setGeometry(rect());
    m_routes.push_back(route);
    route.container->show();
    route.container->raise();
    if (auto* page = qobject_cast<Page*>(route.widget.data())) {
        page->opened();
    }
    if (route.kind == RouteKind::page && m_routes.size() > 1) {
        fadeIn(route.container);
    }
}

void Navigator::remove(std::size_t index, QVariant result,
                       std::vector<std::pair<RouteResult, QVariant>>& ended) {
    Route route = m_routes[index];
    m_routes.erase(m_routes.begin() + static_cast<std::ptrdiff_t>(index));
    const QWidget* focus = window()->focusWidget();
    if (route.kind == RouteKind::dialog && route.container && focus != nullptr &&
        route.container->isAncestorOf(focus)) {
        m_restoreFocus = route.focusBefore;
    }
    if (auto* page = qobject_cast<Page*>(route.widget.data())) {
        page->closed();
    }
    if (QWidget* container = route.container) {
        // Off the navigator at once (so it counts as unmounted), deleted once the event that led here ends.
        container->hide();
        container->setParent(nullptr);
        container->deleteLater();
    }
    ended.emplace_back(route.result, std::move(result));
}

void Navigator::finishChange(std::vector<std::pair<RouteResult, QVariant>> ended) {
    updateVisibility();
    const QPointer<QWidget> restore = std::exchange(m_restoreFocus, nullptr);
    if (!m_routes.empty()) {
        const QWidget* top = m_routes.back().container;
        const auto inTop = [top](const QWidget* w) {
            return w != nullptr && top != nullptr && (w == top || top->isAncestorOf(w));
        };
        if (restore && inTop(restore) && restore->isVisible() && restore->isEnabled()) {
            restore->setFocus(Qt::OtherFocusReason);
        }
    }
    keepFocusInTopDialog();
    Q_EMIT routesChanged();
    for (auto& [routeResult, value] : ended) {
        routeResult.complete(std::move(value));
    }
}

void Navigator::keepFocusInTopDialog() {
    if (!m_routes.empty() && m_routes.back().kind == RouteKind::dialog) {
        if (auto* barrier = static_cast<DialogBarrier*>(m_routes.back().container.data())) {
            barrier->takeFocus();
        }
    }
}

void Navigator::layoutRoutes() {
    for (auto& route : m_routes) {
        if (route.container) {
            route.container->setGeometry(rect());
        }
    }
}

void Navigator::updateVisibility() {
    // Everything from the topmost page up is visible: that page and the dialogs above it.
    std::size_t firstVisible = 0;
    for (std::size_t i = m_routes.size(); i-- > 0;) {
        if (m_routes[i].kind != RouteKind::dialog) {
            firstVisible = i;
            break;
        }
    }
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        if (QWidget* container = m_routes[i].container) {
            container->setVisible(i >= firstVisible);
            if (i >= firstVisible) {
                container->raise();
            }
        }
    }
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRoutes();
}

Navigator* GlobalKeys::navigator() {
    return globalNavigator().data();
}

void GlobalKeys::setNavigator(Navigator* navigator) {
    globalNavigator() = navigator;
}

QString routeNameOf(const QWidget* page) {
    QString name = QString::fromLatin1(page->metaObject()->className());
    const auto separator = name.lastIndexOf(QLatin1String("::"));
    return separator >= 0 ? name.mid(separator + 2) : name;
}

void pushPage(const QObject* context, QWidget* page) {
    reportUsageEvent();
    requireNavigator(context).push(page, RouteKind::page);
}

void replaceStackWithPage(const QObject* context, QWidget* page) {
    reportUsageEvent();
    requireNavigator(context).replaceAll(page, RouteKind::page);
}

void switchToPage(const QObject* context, QWidget* page) {
    reportUsageEvent();
    requireNavigator(context).replaceTop(page, RouteKind::instant);
}

void replacePage(const QObject* context, QWidget* page) {
    reportUsageEvent();
    requireNavigator(context).replaceTop(page, RouteKind::page);
}

void navigateBack(const QObject* context, QVariant result) {
    reportNamedUsageEvent("back_navigation");
    requireNavigator(context).pop(std::move(result));
}

RouteResult showAppDialog(const QObject* context, QWidget* dialog, bool barrierDismissible) {
    return requireNavigator(context).push(dialog, RouteKind::dialog, barrierDismissible);
}

bool isMounted(const QPointer<QWidget>& context) {
    if (!context) {
        return false;
    }
    Navigator* navigator = Navigator::of(context);
    return navigator != nullptr && navigator->holds(context);
}

} // namespace hc
