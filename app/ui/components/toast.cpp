/*
 * Shows short messages stacked in one layer over the navigator. showToast creates the layer on
 * first need, starts the toast's timer and queues the toast for the layer, which then rebuilds its
 * labels and places itself. Expiry takes two steps: the timer just marks the toast, and the
 * layer's periodic sweep removes marked ones. Toasts are shared between caller and layer, while
 * callbacks hold them weakly.
 */
#include "app/ui/components/toast.h"

#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/errors.h"
#include "app/ui/navigation.h"

namespace hc {
namespace {

constexpr int kEdgeMargin = 10;
constexpr int kToastSpacing = 8;

// A QPointer turns null when the layer is destroyed with its overlay, so the next showToast
// creates a new layer instead of using a dangling pointer.
QPointer<ToastLayer>& layerSlot() {
    static QPointer<ToastLayer> layer;
    return layer;
}

} // namespace

void Toast::replaceText(const QString& text) {
    // Unset until addToast has run.
    if (!m_rebuild) {
        return;
    }
    // The layer keeps the toast alive while it is shown; the rebuild captures it weakly.
    auto rebuild = m_rebuild;
    // The text is changed inside the action so that nothing happens once the toast or the layer is
    // gone.
    rebuild([this, text] { m_text = text; });
}

void restartToastTimer(const std::shared_ptr<Toast>& toast) {
    // The earlier timer must be cancelled, or it would expire the toast too soon: started at 0 ms
    // and restarted at 2000 ms, the toast is marked at 5000 ms, not at 3000.
    if (toast->m_timer) {
        toast->m_timer->cancel();
    }
    std::weak_ptr<Toast> weak = toast;
    toast->m_timer = Scheduler::instance().singleShot(kToastDisplayTime, [weak] {
        if (auto shown = weak.lock()) {
            shown->m_expired = true;
        }
    });
}

std::shared_ptr<Toast> showToast(const QString& text) {
    ToastLayer* layer = ToastLayer::instance();
    if (layer == nullptr) {
        Navigator* navigator = GlobalKeys::navigator();
        if (navigator == nullptr) {
            throw StateError("showToast needs the application's navigator");
        }
        layer = new ToastLayer(navigator);
    }
    auto toast = std::make_shared<Toast>(text);
    restartToastTimer(toast);
    // Joins the layer after the current frame.
    QPointer<ToastLayer> target(layer);
    // The queued call runs from the event loop after showToast has returned. Until then the
    // lambda's shared pointer keeps the toast alive, even if the caller drops the result.
    QMetaObject::invokeMethod(
        layer,
        [target, toast] {
            if (target) {
                target->addToast(toast);
            }
        },
        Qt::QueuedConnection);
    return toast;
}

ToastLayer::ToastLayer(QWidget* overlay) : QWidget(overlay), m_column(new QVBoxLayout(this)) {
    layerSlot() = this;
    setAttribute(Qt::WA_TranslucentBackground);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    overlay->installEventFilter(this);
    if (auto* navigator = qobject_cast<Navigator*>(overlay)) {
        // Puts the layer back on top when the routes change, so that a page's widgets do not cover
        // it.
        connect(navigator, &Navigator::routesChanged, this, [this] { raise(); });
    }
    m_sweep = Scheduler::instance().periodic(kToastSweepPeriod, [this] { sweep(); });
    place();
    show();
}

ToastLayer* ToastLayer::instance() {
    return layerSlot().data();
}

void ToastLayer::addToast(const std::shared_ptr<Toast>& toast) {
    std::weak_ptr<Toast> weak = toast;
    QPointer<ToastLayer> self(this);
    // This function is stored in the toast itself, so capturing the toast by shared pointer would
    // form a cycle and never free it.
    toast->m_rebuild = [weak, self](const std::function<void()>& action) {
        auto shown = weak.lock();
        if (!shown || !self) {
            return;
        }
        action();
        restartToastTimer(shown);
        self->rebuild();
    };
    m_toasts.push_back(toast);
    rebuild();
}

QStringList ToastLayer::shownTexts() const {
    QStringList texts;
    for (const QLabel* box : m_boxes) {
        texts << box->text();
    }
    return texts;
}

void ToastLayer::sweep() {
    const auto before = m_toasts.size();
    std::erase_if(m_toasts, [](const std::shared_ptr<Toast>& toast) { return toast->expired(); });
    // Skips the relayout on the sweeps that remove nothing.
    if (m_toasts.size() != before) {
        rebuild();
    }
}

// Boxes belong to positions, not to toasts: box i shows toast i. When A expires out of A, B, C,
// the last box is deleted and the other two are given the texts B and C. m_holders and m_boxes
// must therefore grow and shrink together.
void ToastLayer::rebuild() {
    while (m_boxes.size() > m_toasts.size()) {
        // Deletes the box too, since it is the holder's child.
        delete m_holders.back();
        m_holders.pop_back();
        m_boxes.pop_back();
    }
    while (m_boxes.size() < m_toasts.size()) {
        auto* box = new QLabel(this);
        box->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(0, 0, 0, 128); color: white;"
                                          " border-radius: 10px; font-size: 16px; padding: 8px 12px; }"));
        box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* holder = new QWidget(this);
        auto* holderLayout = new QVBoxLayout(holder);
        // The gap is part of each holder, below its box, so the lowest box ends 8 + 10 = 18 above
        // the overlay's bottom edge.
        holderLayout->setContentsMargins(0, 0, 0, kToastSpacing);
        holderLayout->addWidget(box, 0, Qt::AlignRight);
        m_column->addWidget(holder, 0, Qt::AlignRight);
        holder->show();
        m_holders.push_back(holder);
        m_boxes.push_back(box);
    }
    for (std::size_t i = 0; i < m_toasts.size(); ++i) {
        m_boxes[i]->setText(m_toasts[i]->text());
    }
    place();
}

void ToastLayer::place() {
    QWidget* overlay = parentWidget();
    if (overlay == nullptr) {
        return;
    }
    // Shown first: a hidden layer's layout leaves its toasts out of the size.
    setVisible(!m_toasts.empty());
    // Recomputes the layout now, so that sizeHint() reflects boxes just added, removed or given
    // new text.
    m_column->activate();
    const QSize wanted = m_toasts.empty() ? QSize(0, 0) : sizeHint();
    // Keeps the margin on all sides: in an 800 x 600 overlay the limit is 780 x 580, and a layer
    // of 200 x 48 lands at (590, 542).
    const QSize fitted = wanted.boundedTo(overlay->size() - QSize(2 * kEdgeMargin, 2 * kEdgeMargin));
    setGeometry(overlay->width() - kEdgeMargin - fitted.width(),
                overlay->height() - kEdgeMargin - fitted.height(), fitted.width(), fitted.height());
    raise();
}

bool ToastLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // The resize is observed, not consumed, so the overlay still handles it.
    return QWidget::eventFilter(watched, event);
}

} // namespace hc
