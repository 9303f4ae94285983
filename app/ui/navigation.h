#pragma once
// Every change of page goes through the five navigation operations on the navigator that encloses the
// calling screen. The navigator keeps a stack of routes: pages (with the standard transition, or
// instant) and modal dialogs shown over a dimmed barrier. A route is named after its page's type.
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/completion.h"

namespace hc {

// A screen that does something when it is first inserted into the navigator (once per instance) and when
// it is removed for good.
class Page : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    friend class Navigator;
    virtual void opened() {}
    virtual void closed() {}
};

enum class RouteKind {
    page,    // the standard page transition
    instant, // shown at once, without a transition
    dialog,  // modal, over a dimmed barrier
};

// The value a route hands back when it is popped (invalid when none); awaitable.
class RouteResult {
public:
    bool isCompleted() const { return m_completion.isSet(); }
    // The result; invalid until the route ends.
    const QVariant& value() const;
    // Runs the callback with the result when the route ends (at once when it has ended).
    void then(std::function<void(const QVariant&)> callback) const;

    auto operator co_await() const { return m_completion.operator co_await(); }

private:
    friend class Navigator;
    void complete(QVariant value) const { m_completion.succeed(std::move(value)); }

    Completion<QVariant> m_completion;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    struct RouteInfo {
        QString name;
        RouteKind kind;
        QWidget* widget;
        bool barrierDismissible;
    };

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator enclosing the context, or none.
    static Navigator* of(const QObject* context);

    std::vector<RouteInfo> routes() const;
    QStringList routeNames() const;
    QWidget* topWidget() const;
    // True while the widget, or the page or dialog holding it, is a route of this navigator.
    bool holds(const QWidget* widget) const;

    // The stack operations; the navigator takes the widget. `push` returns the route's result.
    RouteResult push(QWidget* widget, RouteKind kind, bool barrierDismissible = true);
    void replaceTop(QWidget* widget, RouteKind kind);
    void replaceAll(QWidget* widget, RouteKind kind);
    // Pops the top route with the result; the last route stays (the window never goes blank).
    bool pop(QVariant result = {});

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Route;
    void insert(Route route);
    void remove(std::size_t index, QVariant result, std::vector<std::pair<RouteResult, QVariant>>& ended);
    void finishChange(std::vector<std::pair<RouteResult, QVariant>> ended);
    void layoutRoutes();
    void updateVisibility();
    // Moves the focus into the top route when that is a dialog and the focus is not inside it.
    void keepFocusInTopDialog();

    std::vector<Route> m_routes;
    QPointer<QWidget> m_restoreFocus;
};

// The process-wide navigator of the application frame (set by the root component), through which toasts
// and dialogs reach the window without a screen context.
class GlobalKeys {
public:
    static Navigator* navigator();
    static void setNavigator(Navigator* navigator);
};

// The route name of a page: its type's name without namespace ("HomePage").
QString routeNameOf(const QWidget* page);

// The five operations; a context without a navigator above it is a programming error (StateError).
void pushPage(const QObject* context, QWidget* page);
void replaceStackWithPage(const QObject* context, QWidget* page);
void switchToPage(const QObject* context, QWidget* page);
void replacePage(const QObject* context, QWidget* page);
void navigateBack(const QObject* context, QVariant result = {});

// Opens a modal dialog over the current page; a click on the barrier closes it (with no result) only
// when `barrierDismissible`.
RouteResult showAppDialog(const QObject* context, QWidget* dialog, bool barrierDismissible = true);

// False once the context's page or dialog has left the navigator (or was destroyed).
bool isMounted(const QPointer<QWidget>& context);

} // namespace hc
