/*
 * Carries out requests on the host window as coroutines and routes its close events through an
 * event filter. Start-up sequences suspend on a ready flag and are resumed by the host or, with a
 * failure, by the destructor. Limits and resizability are stored here and written to the widget
 * together, since a fixed size overwrites the widget's own limits. Deletion goes through the event
 * queue, and a flag marks it as decided.
 */
#include "plugins/window_manager/qt_window_manager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/base/errors.h"

namespace hc {

// Turns the window's close requests into listener calls while a listener is registered.
class QtWindowManager::CloseFilter : public QObject {
public:
    explicit CloseFilter(QtWindowManager& owner) : m_owner(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched == m_owner.m_window) {
            if (!m_owner.closeRequested()) {
                // A close event starts out accepted, so stopping it here is not enough: unless it
                // is also ignored, Qt goes on and hides the window.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QtWindowManager& m_owner;
};

// Passes straight through when the ready flag is already set; otherwise the handle is parked until
// setReadyToShow or the destructor resumes it, and the check on resuming tells the two apart.
struct QtWindowManager::ReadyAwaiter {
    QtWindowManager& owner;
    bool await_ready() const noexcept { return owner.m_ready; }
    void await_suspend(std::coroutine_handle<> handle) { owner.m_readyWaiters.push_back(handle); }
    void await_resume() const {
        if (owner.m_ended) {
            throw StateError("The window manager ended before the window was ready to show");
        }
    }
};

namespace {

// Deletes the window on the next turn of the event loop, whatever the loop level the request came from.
void deleteSoon(QWidget* window) {
    // The guarded pointer turns null if the window dies before the queued call runs, and deleting
    // null does nothing, so two queued deletions are harmless too.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [window = QPointer<QWidget>(window)] { delete window.data(); },
        Qt::QueuedConnection);
}

} // namespace

QtWindowManager::QtWindowManager(QWidget* window)
    : m_window(window), m_filter(std::make_unique<CloseFilter>(*this)) {
    if (m_window) {
        m_window->installEventFilter(m_filter.get());
        m_minimum = {m_window->minimumWidth(), m_window->minimumHeight()};
        m_maximum = {m_window->maximumWidth(), m_window->maximumHeight()};
    }
}

QtWindowManager::~QtWindowManager() {
    if (m_window) {
        m_window->removeEventFilter(m_filter.get());
    }
    // A window setup still waiting (a start-up that failed before its content came) ends with a failure
    // instead of waiting for ever.
    m_ended = true;
    // The ended flag must be set before this point, because a resumed sequence reads it at once
    // and throws instead of touching the window.
    auto waiters = std::exchange(m_readyWaiters, {});
    for (auto handle : waiters) {
        handle.resume();
    }
}

QWidget& QtWindowManager::window() const {
    if (!m_window) {
        throw StateError("The host window does not exist");
    }
    return *m_window;
}

void QtWindowManager::setReadyToShow(bool ready) {
    m_ready = ready;
    if (!ready) {
        return;
    }
    // Taken out before resuming, because a resumed sequence may wait again and add to the member
    // list during the loop.
    auto waiters = std::move(m_readyWaiters);
    m_readyWaiters.clear();
    for (auto handle : waiters) {
        handle.resume();
    }
}

QCoro::Task<> QtWindowManager::ensureInitialized() {
    window();
    co_return;
}

QCoro::Task<> QtWindowManager::waitUntilReadyToShow(WindowOptions options,
                                                    std::function<QCoro::Task<>()> callback) {
    ReadyAwaiter ready{*this};
    co_await ready;
    // Looked up only after the wait, since the window can be destroyed while the sequence is
    // suspended.
    auto& w = window();
    const auto state = w.windowState();
    if (state & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) {
        w.setWindowState(state & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    }
    if (options.size) {
        auto resizing = setSize(*options.size);
        co_await std::move(resizing);
    }
    if (options.center) {
        auto centering = center();
        co_await std::move(centering);
    }
    if (options.minimumSize) {
        auto limiting = setMinimumSize(*options.minimumSize);
        co_await std::move(limiting);
    }
    if (options.maximumSize) {
        auto limiting = setMaximumSize(*options.maximumSize);
        co_await std::move(limiting);
    }
    if (options.title) {
        auto titling = setTitle(*options.title);
        co_await std::move(titling);
    }
    if (callback) {
        auto calling = callback();
        co_await std::move(calling);
    }
}

QCoro::Task<> QtWindowManager::show() {
    auto& w = window();
    if (w.isMinimized()) {
        w.showNormal();
    } else {
        w.show();
    }
    w.raise();
    w.activateWindow();
    co_return;
}

QCoro::Task<> QtWindowManager::hide() {
    window().hide();
    co_return;
}

QCoro::Task<> QtWindowManager::focus() {
    auto& w = window();
    w.activateWindow();
    w.setFocus(Qt::ActiveWindowFocusReason);
    co_return;
}

void QtWindowManager::applyLimits() {
    auto& w = window();
    if (m_resizable) {
        w.setMinimumSize(m_minimum.width, m_minimum.height);
        w.setMaximumSize(m_maximum.width, m_maximum.height);
    } else {
        // A fixed window keeps its current size, within the limits asked for.
        const int width = std::clamp(w.width(), m_minimum.width, std::max(m_minimum.width, m_maximum.width));
        // Raising the upper bound to the minimum keeps clamp's bounds in order when the limits
        // cross: minimum 400, maximum 300 and height 500 give 400.
        const int height =
            std::clamp(w.height(), m_minimum.height, std::max(m_minimum.height, m_maximum.height));
        w.setFixedSize(width, height);
    }
}

QCoro::Task<> QtWindowManager::setResizable(bool resizable) {
    window();
    m_resizable = resizable;
    applyLimits();
    co_return;
}

static int limited(int value) {
    return std::clamp(value, 0, QWIDGETSIZE_MAX);
}

QCoro::Task<> QtWindowManager::setMinimumSize(WindowSize size) {
    window();
    m_minimum = {limited(size.width), limited(size.height)};
    applyLimits();
    co_return;
}

QCoro::Task<> QtWindowManager::setMaximumSize(WindowSize size) {
    window();
    m_maximum = {limited(size.width), limited(size.height)};
    applyLimits();
    co_return;
}

QCoro::Task<> QtWindowManager::setSize(WindowSize size) {
    auto& w = window();
    if (m_resizable) {
        w.resize(limited(size.width), limited(size.height));
    } else {
        // A fixed window's minimum equals its maximum, so resize could not change it; the fixed
        // size is replaced while the stored limits stay.
        w.setFixedSize(limited(size.width), limited(size.height));
    }
    co_return;
}

QCoro::Task<> QtWindowManager::center() {
    auto& w = window();
    auto* screen = w.screen();
    if (!screen) {
        co_return;
    }
    // A top-level widget's position is its frame's, so the frame is what gets centred.
    w.winId();
    // Asking for winId first makes Qt create the native window; before that there may be no handle
    // to read margins from.
    const QMargins margins = w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
    const QSize frame = w.size().grownBy(margins);
    const QRect area = screen->availableGeometry();
    // The area's origin counts because a screen may start elsewhere: x 1920, width 1920 and a
    // frame 800 wide give 2480.
    w.move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    co_return;
}

QCoro::Task<> QtWindowManager::setTitle(std::string title) {
    window().setWindowTitle(QString::fromStdString(title));
    co_return;
}

QCoro::Task<> QtWindowManager::destroy() {
    auto& w = window();
    // Set before closing so that the filter lets the close through without asking listeners, and
    // closeRequested does not queue a second deletion.
    m_destroying = true;
    w.close();
    deleteSoon(&w);
    co_return;
}

bool QtWindowManager::closeRequested() {
    if (m_destroying || m_listeners.empty()) {
        if (!m_destroying && m_window) {
            // Nobody decides about the close: it destroys the window.
            m_destroying = true;
            deleteSoon(m_window);
        }
        return true;
    }
    // Listeners may add or remove others while being called, so the loop walks a copy and skips
    // those removed meanwhile; ones added wait for the next request.
    const auto listeners = m_listeners;
    for (auto* listener : listeners) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            listener->onWindowClose();
        }
    }
    return false;
}

void QtWindowManager::addListener(WindowListener* listener) {
    // Null and repeated registrations are dropped, so one removal is enough. The pointers are not
    // owned: a listener must be removed before it is destroyed.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void QtWindowManager::removeListener(WindowListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

} // namespace hc
