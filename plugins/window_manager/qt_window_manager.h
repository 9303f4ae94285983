#pragma once
// The window manager over the host's Qt top-level window. The host holds the ready-to-show sequence back
// until the application has built its first content, so the window never shows empty.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <coroutine>
#include <memory>
#include <vector>

#include "plugins/window_manager/window_manager.h"

namespace hc {

class QtWindowManager : public WindowManager {
public:
    explicit QtWindowManager(QWidget* window);
    ~QtWindowManager() override;

    // The host says whether the window has content to show; waiting sequences resume when it has.
    void setReadyToShow(bool ready);
    bool readyToShow() const { return m_ready; }

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options,
                                       std::function<QCoro::Task<>()> callback) override;
    QCoro::Task<> show() override;
    QCoro::Task<> hide() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> setResizable(bool resizable) override;
    QCoro::Task<> setMinimumSize(WindowSize size) override;
    QCoro::Task<> setMaximumSize(WindowSize size) override;
    QCoro::Task<> setSize(WindowSize size) override;
    QCoro::Task<> center() override;
    QCoro::Task<> setTitle(std::string title) override;
    QCoro::Task<> destroy() override;
    void addListener(WindowListener* listener) override;
    void removeListener(WindowListener* listener) override;

private:
    class CloseFilter;
    struct ReadyAwaiter;

    QWidget& window() const;
    void applyLimits();
    bool closeRequested();

    QPointer<QWidget> m_window;
    std::unique_ptr<CloseFilter> m_filter;
    std::vector<WindowListener*> m_listeners;
    std::vector<std::coroutine_handle<>> m_readyWaiters;
    bool m_ready = true;
    bool m_ended = false;
    bool m_resizable = true;
    bool m_destroying = false;
    WindowSize m_minimum{0, 0};
    WindowSize m_maximum{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};

} // namespace hc
