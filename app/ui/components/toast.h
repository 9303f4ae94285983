#pragma once
// Transient messages at the lower right of the window. A toast is shown for 3 s from its last start; the
// toast layer (created by the first toast, kept for the rest of the run) sweeps expired toasts every
// 100 ms, so a toast vanishes between 3.0 and 3.1 s after its last start.
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/scheduler.h"

class QVBoxLayout;

namespace hc {

inline constexpr Millis kToastDisplayTime{3000};
inline constexpr Millis kToastSweepPeriod{100};

class Toast {
public:
    explicit Toast(QString text) : m_text(std::move(text)) {}

    const QString& text() const { return m_text; }
    bool expired() const { return m_expired; }
    // Replaces the text and restarts the display time; a toast not drawn yet is left unchanged.
    void replaceText(const QString& text);

private:
    friend void restartToastTimer(const std::shared_ptr<Toast>& toast);
    friend class ToastLayer;

    QString m_text;
    bool m_expired = false;
    std::unique_ptr<TimerHandle> m_timer;
    // Set when the toast's box is first built: applies an action, then redraws the box.
    std::function<void(const std::function<void()>&)> m_rebuild;
};

// Shows a new toast with the text; the caller may replace its text later. Needs the application's
// navigator (a StateError before the root component exists).
std::shared_ptr<Toast> showToast(const QString& text);
// Cancels the pending expiry and starts a new 3 s one.
void restartToastTimer(const std::shared_ptr<Toast>& toast);

// The one layer of toasts in the navigator's overlay; transparent, covering only its toasts.
class ToastLayer : public QWidget {
    Q_OBJECT
public:
    explicit ToastLayer(QWidget* overlay);

    // The layer of the application (the toast-layer key), or none before the first toast.
    static ToastLayer* instance();

    const std::vector<std::shared_ptr<Toast>>& toasts() const { return m_toasts; }
    // The texts the layer shows, top to bottom.
    QStringList shownTexts() const;
    void addToast(const std::shared_ptr<Toast>& toast);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sweep();
    void rebuild();
    void place();

    std::vector<std::shared_ptr<Toast>> m_toasts;
    std::vector<QWidget*> m_holders;
    std::vector<QLabel*> m_boxes;
    QVBoxLayout* m_column;
    std::unique_ptr<TimerHandle> m_sweep;
};

} // namespace hc
