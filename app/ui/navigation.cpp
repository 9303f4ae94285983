/*
 * Keeps a stack of routes as child widgets of a Navigator and runs page changes, modal dialogs,
 * their keys and their focus on it. The free functions find the enclosing Navigator through the
 * parents and push, replace or pop. A change of the stack goes through insert, remove or both and
 * ends in finishChange, which settles visibility and focus, emits routesChanged and only then
 * completes the results of the ended routes. A dialog sits in a DialogBarrier, which centres it
 * and handles keys its controls leave, while a FocusPlace remembers where the focus was before it
 * opened.
 */
#include "app/ui/navigation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <utility>

#include "app/base/errors.h"
#include "app/base/usage_events.h"

namespace hc {
namespace {

constexpr int kPageTransitionMs = 250;
// Black at 54 % opacity.
constexpr int kBarrierAlpha = 138;
// Dynamic properties: the first is set on a button, the second on the dialog widget itself.
// DialogBarrier reads them when a key or a click arrives, so a change takes effect at once.
constexpr const char* kCloseButtonProperty = "hcDialogCloseButton";
constexpr const char* kBusyProperty = "hcDialogBusy";

// The whole TabFocus bit must be set: StrongFocus passes, ClickFocus does not. A widget with a
// focus proxy is passed over, because focus set on it would land on the proxy.
bool takesTabFocus(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr &&
           w->isVisible() && w->isEnabled();
}

bool clickable(const QAbstractButton* button) {
    return button != nullptr && button->isVisible() && button->isEnabled();
}

// The QPointer reads as null once the navigator is destroyed, so no one has to reset it.
QPointer<Navigator>& globalNavigator() {
    static QPointer<Navigator> navigator;
    return navigator;
}

// The dimmed area under a modal dialog; the dialog is its only child, centred.
class DialogBarrier : public QWidget {
public:
    // As the barrier's child the dialog is hidden, moved and deleted together with it;
    // Navigator::remove relies on this and handles only the barrier.
    DialogBarrier(QWidget* dialog, bool dismissible, QWidget* parent)
        : QWidget(parent), m_dialog(dialog), m_dismissible(dismissible) {
        dialog->setParent(this);
    }

    // The dialog gets its size hint, raised to the minimum hint and then cut to the barrier. With
    // a barrier of 800 by 600 and a hint of 400 by 700 it becomes 400 by 600 at (200, 0).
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
        // Qt posts this to the parent when a child's size hint may have changed, so a dialog whose
        // content grows is resized and centred again without a resize of the window.
        if (event->type() == QEvent::LayoutRequest) {
            placeDialog();
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Accepted whether or not it closes the dialog, so that the press does not go on to the
        // parent. A press on an empty spot of the dialog arrives here too, which is why its
        // geometry is tested.
        event->accept();
        if (m_dismissible && m_dialog && !busy() && !m_dialog->geometry().contains(event->position().toPoint())) {
            navigateBack(m_dialog);
        }
    }
    // The keys no control of the dialog took.
    void keyPressEvent(QKeyEvent* event) override {
        // Enter on the number pad carries KeypadModifier, so that one is masked out. Shift+Return,
        // for example, is not plain and goes to the base class.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const int key = event->key();
        if (!m_dialog || !plain || (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter)) {
            QWidget::keyPressEvent(event);
            return;
        }
        // Accepted before the busy test: while an action runs, the keys are swallowed instead of
        // reaching the parent.
        event->accept();
        if (busy()) {
            return;
        }
        if (key == Qt::Key_Escape) {
            // A visible marked button decides alone: when it is disabled, Escape does nothing,
            // even if the dialog is dismissible. The barrier's rule applies only when no such
            // button is visible.
            if (QAbstractButton* close = marked(kCloseButtonProperty)) {
                if (clickable(close)) {
                    close->click();
                }
            } else if (m_dismissible) {
                navigateBack(m_dialog);
            }
            return;
        }
        // Focus on a line edit, on a disabled button or outside the dialog leads to the default
        // button. With no default button, or a disabled one, Return does nothing.
        auto* focused = qobject_cast<QPushButton*>(window()->focusWidget());
        if (focused == nullptr || !holdsWidget(focused) || !clickable(focused)) {
            focused = defaultButton();
        }
        if (clickable(focused)) {
            focused->click();
        }
    }
    // Tab and Backtab go round the dialog's own controls; what lies behind the barrier takes no focus.
    bool focusNextPrevChild(bool next) override {
        // Qt passes Tab from the focused widget up through its parents, so a dialog's controls
        // reach this override before the window searches its own chain.
        if (!m_dialog || !isVisible()) {
            return QWidget::focusNextPrevChild(next);
        }
        QWidget* start = window()->focusWidget();
        if (start == nullptr || !holdsWidget(start)) {
            start = m_dialog;
        }
        // The focus chain is a ring through the whole window, so the loop ends when it is back at
        // its start. Controls behind the barrier are part of the ring and are stepped over.
        for (QWidget* w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w != start;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if (m_dialog->isAncestorOf(w) && takesTabFocus(w)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // True even when no other control was found, as in a dialog with a single one: the key
        // counts as handled and the focus stays where it is.
        return true;
    }

public:
    bool holdsWidget(const QWidget* widget) const {
        return m_dialog && (widget == m_dialog || m_dialog->isAncestorOf(widget));
    }
    // Focus on the dialog itself, from where Tab reaches its first control: nothing behind keeps keys.
    void takeFocus() {
        // Focus already inside the dialog is left alone, so calling this after every change of the
        // stack does not take the user out of a field.
        if (m_dialog && !holdsWidget(window()->focusWidget())) {
            m_dialog->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    // Read from the dialog widget only; the property set on a widget inside the dialog has no
    // effect.
    bool busy() const { return m_dialog && m_dialog->property(kBusyProperty).toBool(); }
    // The dialog's visible button with the mark; one hidden with its part of the dialog does not count.
    QAbstractButton* marked(const char* property) const {
        for (auto* button : m_dialog->findChildren<QAbstractButton*>()) {
            if (button->property(property).toBool() && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }
    QPushButton* defaultButton() const {
        for (auto* button : m_dialog->findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }

    QPointer<QWidget> m_dialog;
    bool m_dismissible;
};

void fadeIn(QWidget* widget) {
    // The widget owns the effect and the effect owns the animation, so a page deleted in the
    // middle of its transition takes both along.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(kPageTransitionMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(widget);
    // The widget is the context of both the connection and the queued call, so neither runs once
    // it is gone. Without the effect the page is painted directly again.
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

// Where the focus was when a dialog opened: the control, and, for when that is rebuilt while the dialog
// is open, its ancestors up to the route (nearest first) with the way down from each of them to it.
struct FocusPlace {
    // One level of the way down. Class, name and position are kept as values, because after a
    // rebuild the old widgets are gone and only these can find the counterpart.
    struct Step {
        QByteArray className;
        QString objectName;
        // Among the parent's shown children of the same class and name.
        int index = 0;
    };

    QPointer<QWidget> control;
    std::vector<QPointer<QWidget>> ancestors;
    // steps[i] leads from ancestors[i] one level down towards the control.
    std::vector<Step> steps;

    // Hidden children do not count: content being replaced, as in WidthSwitch, stays a hidden
    // child until its deferred deletion and would otherwise shift the index of the new one.
    static bool sameKind(const QWidget* w, const Step& step) {
        return !w->isWindow() && !w->isHidden() && step.className == w->metaObject()->className() &&
               w->objectName() == step.objectName;
    }

    static std::shared_ptr<FocusPlace> of(QWidget* control, const QWidget* route) {
        // The climb below ends only at `route`, so a control outside it must be refused here. When
        // the control is the route itself there are no steps, and target() can give only that
        // control.
        if (control == nullptr || route == nullptr || (control != route && !route->isAncestorOf(control))) {
            return nullptr;
        }
        auto place = std::make_shared<FocusPlace>();
        place->control = control;
        for (QWidget* w = control; w != route; w = w->parentWidget()) {
            QWidget* parent = w->parentWidget();
            Step step{w->metaObject()->className(), w->objectName(), 0};
            // Counts the like siblings that come before the control: the third of three shown
            // buttons with the same class and name gets index 2.
            for (QObject* child : parent->children()) {
                if (child == w) {
                    break;
                }
                if (auto* sibling = qobject_cast<QWidget*>(child); sibling != nullptr && sameKind(sibling, step)) {
                    ++step.index;
                }
            }
            place->ancestors.emplace_back(parent);
            place->steps.push_back(std::move(step));
        }
        return place;
    }

    // The control, else its counterpart in the rebuilt content, else the first control of the nearest
    // ancestor still shown; none outside `route`.
    QWidget* target(const QWidget* route) const {
        const auto inRoute = [route](const QWidget* w) { return w == route || route->isAncestorOf(w); };
        if (control && inRoute(control) && control->isVisible() && control->isEnabled()) {
            return control;
        }
        // From the nearest ancestor outwards, so that the focus lands as close as possible to its
        // old place. Ancestors that were deleted or hidden, or that lie outside the route, are
        // skipped.
        for (std::size_t i = 0; i < ancestors.size(); ++i) {
            QWidget* ancestor = ancestors[i];
            if (ancestor == nullptr || !ancestor->isVisible() || !inRoute(ancestor)) {
                continue;
            }
            // A counterpart that is disabled or takes no Tab focus is not used; the first control
            // of the same ancestor is tried next.
            if (QWidget* same = follow(ancestor, i); same != nullptr && same->isEnabled() &&
                                                     (same->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                return same;
            }
            if (QWidget* first = firstControl(ancestor)) {
                return first;
            }
        }
        return nullptr;
    }

private:
    // Takes the steps in reverse, since they were recorded upwards: from ancestors[2] it goes by
    // steps[2], steps[1] and steps[0]. A level without a matching child ends the walk with null.
    QWidget* follow(QWidget* from, std::size_t level) const {
        QWidget* w = from;
        for (std::size_t i = level + 1; i-- > 0 && w != nullptr;) {
            const Step& step = steps[i];
            QWidget* next = nullptr;
            int index = 0;
            for (QObject* child : w->children()) {
                auto* candidate = qobject_cast<QWidget*>(child);
                // The index goes up only for children of the same kind, because the test before it
                // cuts the expression short; with step.index 2 the third such child is taken.
                if (candidate != nullptr && sameKind(candidate, step) && index++ == step.index) {
                    next = candidate;
                    break;
                }
            }
            w = next;
        }
        return w != nullptr && w->isVisible() ? w : nullptr;
    }

    static QWidget* firstControl(QWidget* within) {
        // Goes round the window's focus ring once, starting at `within`, and so finds the first
        // control in Tab order; null when there is none inside.
        for (QWidget* w = within->nextInFocusChain(); w != within; w = w->nextInFocusChain()) {
            if (within->isAncestorOf(w) && takesTabFocus(w)) {
                return w;
            }
        }
        return nullptr;
    }
};

// For a page `container` is the page itself, for a dialog it is the barrier around it. Geometry,
// visibility and stacking go by the container, the Page hooks and the name by `widget`.
struct Navigator::Route {
    QString name;
    RouteKind kind;
    QPointer<QWidget> widget;
    QPointer<QWidget> container;
    bool barrierDismissible;
    RouteResult result;
    // Where the focus was when a dialog opened; it goes back there when the dialog closes.
    std::shared_ptr<FocusPlace> focusBefore = {};
};

// Before the route ends this refers to one shared invalid value, so the reference can be used at
// any time.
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
        // Moving the focus emits this signal again; by then the focus is inside the dialog and
        // takeFocus does nothing, so it does not go round in circles.
        connect(application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && isAncestorOf(now)) {
                keepFocusInTopDialog();
            }
        });
    }
}

Navigator::~Navigator() {
    // The child widgets are deleted only after this body, in the QWidget destructor, so the pages
    // can still be told here.
    for (auto& route : m_routes) {
        if (auto* page = qobject_cast<Page*>(route.widget.data())) {
            page->closed();
        }
    }
}

// The context itself counts as well. The walk uses QObject parents, so an object that is not a
// widget can be a context; null gives null.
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

// Climbs from the widget to a child of the navigator that is a route's container. Since remove()
// detaches the container, a widget of a closed route no longer counts, even before its deletion.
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
    // Taken before the route is moved into insert, for the caller to wait on.
    const RouteResult result = route.result;
    insert(std::move(route));
    finishChange({});
    return result;
}

void Navigator::replaceTop(QWidget* widget, RouteKind kind) {
    std::vector<std::pair<RouteResult, QVariant>> ended;
    Route route{routeNameOf(widget), kind, widget, widget, true, RouteResult()};
    insert(std::move(route));
    // The new route is already on top, so the one to replace is the second from the end: [A, B]
    // became [A, B, C] and index 1, B, goes. On an empty stack there is nothing to remove.
    if (m_routes.size() >= 2) {
        remove(m_routes.size() - 2, {}, ended);
    }
    finishChange(std::move(ended));
}

void Navigator::replaceAll(QWidget* widget, RouteKind kind) {
    std::vector<std::pair<RouteResult, QVariant>> ended;
    Route route{routeNameOf(widget), kind, widget, widget, true, RouteResult()};
    insert(std::move(route));
    // Removes what lies directly under the new top until only that is left: [A, B, C, new] loses
    // C, then B, then A, and their results complete in that order.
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
        // Read now, because finishChange moves the focus into the new dialog.
        QWidget* focus = window()->focusWidget();
        // Finds the route that holds the focus, from the top down. With a dialog opened from a
        // dialog, that is the lower dialog's barrier, so the focus returns there.
        for (auto it = m_routes.rbegin(); it != m_routes.rend() && focus != nullptr; ++it) {
            if (it->container && (it->container == focus || it->container->isAncestorOf(focus))) {
                route.focusBefore = FocusPlace::of(focus, it->container);
                break;
            }
        }
        route.container = new DialogBarrier(route.widget, route.barrierDismissible, this);
    } else {
        route.widget->setParent(this);
    }
    route.container->setGeometry(rect());
    // The stack gets a copy and the lines below use the local one: opened() can itself change the
    // stack, which would invalidate a reference into m_routes.
    m_routes.push_back(route);
    route.container->show();
    route.container->raise();
    if (auto* page = qobject_cast<Page*>(route.widget.data())) {
        page->opened();
    }
    // The first route appears without a fade. A page that replaces the only route does fade,
    // because the old one is still in the stack at this point.
    if (route.kind == RouteKind::page && m_routes.size() > 1) {
        fadeIn(route.container);
    }
}

void Navigator::remove(std::size_t index, QVariant result,
                       std::vector<std::pair<RouteResult, QVariant>>& ended) {
    // Copied out and erased first, so closed() already sees the stack without this route.
    Route route = m_routes[index];
    m_routes.erase(m_routes.begin() + static_cast<std::ptrdiff_t>(index));
    // Has to come before the container is hidden, since hiding takes the focus away. Only a dialog
    // that held the focus at its end gives it back.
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
    // The result is only collected here. Its callbacks may change the stack again and must wait
    // until finishChange has settled this change.
    ended.emplace_back(route.result, std::move(result));
}

void Navigator::finishChange(std::vector<std::pair<RouteResult, QVariant>> ended) {
    updateVisibility();
    // Cleared before it is used, so that a change set off by the new focus or by a callback does
    // not restore the same place again.
    const auto restore = std::exchange(m_restoreFocus, nullptr);
    if (restore && !m_routes.empty() && m_routes.back().container) {
        // The place is looked up only inside the route now on top; a place in a route that was
        // removed as well gives null, and the focus is not set from it.
        if (QWidget* target = restore->target(m_routes.back().container)) {
            target->setFocus(Qt::OtherFocusReason);
        }
    }
    // For a dialog just opened this brings the focus in; for one uncovered by a pop it steps in
    // when no place was restored.
    keepFocusInTopDialog();
    Q_EMIT routesChanged();
    // Last, so that a callback finds the new stack, visibility and focus in place and can push or
    // pop by itself.
    for (auto& [routeResult, value] : ended) {
        routeResult.complete(std::move(value));
    }
}

void Navigator::keepFocusInTopDialog() {
    if (!m_routes.empty() && m_routes.back().kind == RouteKind::dialog) {
        // The cast holds because insert gives every route of kind dialog a DialogBarrier as its
        // container.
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
    // Looks for the topmost route that is not a dialog: for [page, page, dialog, dialog]
    // firstVisible is 1, so the lower page is hidden. A stack of dialogs alone keeps 0 and shows
    // them all.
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
                // Raised from the bottom up, which makes the order of the sibling widgets the same
                // as that of the stack.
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

// "hc::HomePage" gives "HomePage". The name comes from the meta-object, so a class without
// Q_OBJECT gets the name of its nearest base that has one.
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
    // Differs from replacePage only in the kind: insert fades in routes of kind page and shows an
    // instant one at once.
    requireNavigator(context).replaceTop(page, RouteKind::instant);
}

void replacePage(const QObject* context, QWidget* page) {
    reportUsageEvent();
    requireNavigator(context).replaceTop(page, RouteKind::page);
}

// The context serves only to find the navigator. What ends is the top route, even when the context
// lies in a lower one, and nothing is popped when just one route is left.
void navigateBack(const QObject* context, QVariant result) {
    reportNamedUsageEvent("back_navigation");
    requireNavigator(context).pop(std::move(result));
}

RouteResult showAppDialog(const QObject* context, QWidget* dialog, bool barrierDismissible) {
    return requireNavigator(context).push(dialog, RouteKind::dialog, barrierDismissible);
}

void markDialogCloseButton(QAbstractButton* button) {
    button->setProperty(kCloseButtonProperty, true);
}

void setDialogBusy(QWidget* dialog, bool busy) {
    dialog->setProperty(kBusyProperty, busy);
}

// The QPointer covers a widget already destroyed; the look into the navigator covers one whose
// route was closed but whose deletion is still to come.
bool isMounted(const QPointer<QWidget>& context) {
    if (!context) {
        return false;
    }
    Navigator* navigator = Navigator::of(context);
    return navigator != nullptr && navigator->holds(context);
}

} // namespace hc
