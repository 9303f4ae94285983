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

class QAbstractButton;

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

struct FocusPlace;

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
    std::shared_ptr<FocusPlace> m_restoreFocus;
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
//
// The navigator gives every dialog the keys of a desktop dialog. Escape clicks the dialog's close button
// (see markDialogCloseButton) where it has one, and otherwise closes the dialog as its barrier would, so
// never a dialog that neither would close. Return clicks the focused push button, else the dialog's
// default push button (QPushButton::setDefault). While the dialog is busy neither key, nor the barrier,
// closes it. When a dialog closes, the focus goes back to the control it came from; when that control
// was rebuilt meanwhile, to the control in the same place of the rebuilt content, else to the first
// control of the nearest part of the page that is still there.
RouteResult showAppDialog(const QObject* context, QWidget* dialog, bool barrierDismissible = true);

// The button that closes its dialog, which Escape clicks.
void markDialogCloseButton(QAbstractButton* button);
// While a dialog guards a running action, neither its barrier nor Escape closes it. `dialog` is the
// widget shown through showAppDialog.
void setDialogBusy(QWidget* dialog, bool busy);

// False once the context's page or dialog has left the navigator (or was destroyed).
bool isMounted(const QPointer<QWidget>& context);

} // namespace hc
