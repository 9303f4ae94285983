#include "app/ui/components/focus_keeping.h"

#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

namespace hc {
namespace {

const char* const kFocusHolderProperty = "hcFocusHolder";

// The focus a holder took over from a control: a child of the control, so it goes with it. The control
// gets the focus back when it is usable again while the holder has the focus, or when the holder gets the
// focus back later (a dialog opened over it closed). The user moving the focus away forgets it.
class FocusReturn : public QObject {
public:
    FocusReturn(QWidget* control, QWidget* focused, QWidget* holder)
        : QObject(control), m_focused(focused), m_holder(holder) {
        holder->installEventFilter(this);
    }
    ~FocusReturn() override { forget(); }

    // False once spent or forgotten.
    bool waiting() const { return m_focused && m_holder; }

    // Hands the focus back if the holder has it and the control can take it.
    void tryNow() {
        if (!waiting() || m_holder->window()->focusWidget() != m_holder || !canTakeFocus(m_focused)) {
            return;
        }
        QWidget* focused = m_focused;
        forget();
        focused->setFocus(Qt::OtherFocusReason);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_holder) {
            return false;
        }
        if (event->type() == QEvent::FocusOut) {
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::MouseFocusReason:
            case Qt::ShortcutFocusReason:
                forget();
                deleteLater();
                break;
            default:
                break;
            }
        } else if (event->type() == QEvent::FocusIn) {
            // Once whoever gave the holder the focus is done with it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    tryNow();
                    if (!waiting()) {
                        deleteLater();
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }

    static bool canTakeFocus(const QWidget* widget) {
        return widget->isEnabled() && widget->isVisibleTo(widget->window());
    }

private:
    void forget() {
        if (m_holder) {
            m_holder->removeEventFilter(this);
        }
        m_holder = nullptr;
        m_focused = nullptr;
    }

    QPointer<QWidget> m_focused;
    QPointer<QWidget> m_holder;
};

FocusReturn* pendingReturn(const QWidget* control) {
    for (QObject* child : control->children()) {
        if (auto* found = dynamic_cast<FocusReturn*>(child)) {
            return found;
        }
    }
    return nullptr;
}

void handOver(QWidget* control, QWidget* holder) {
    QWidget* focused = control->window()->focusWidget();
    if (focused == nullptr || (focused != control && !control->isAncestorOf(focused))) {
        return;
    }
    for (QWidget* w = control->parentWidget(); holder == nullptr && w != nullptr; w = w->parentWidget()) {
        if (w->property(kFocusHolderProperty).toBool()) {
            holder = w;
        }
    }
    if (holder == nullptr || holder == control || control->isAncestorOf(holder) ||
        !FocusReturn::canTakeFocus(holder)) {
        return;
    }
    delete pendingReturn(control);
    new FocusReturn(control, focused, holder);
    holder->setFocus(Qt::OtherFocusReason);
}

void giveBack(QWidget* control) {
    FocusReturn* back = pendingReturn(control);
    if (back == nullptr) {
        return;
    }
    back->tryNow();
    if (!back->waiting()) {
        delete back;
    }
}

} // namespace

void markFocusHolder(QWidget* holder) {
    holder->setProperty(kFocusHolderProperty, true);
}

void setEnabledKeepingFocus(QWidget* widget, bool enabled, QWidget* holder) {
    if (!enabled && widget->isEnabled()) {
        handOver(widget, holder);
    }
    widget->setEnabled(enabled);
    if (enabled) {
        giveBack(widget);
    }
}

void setVisibleKeepingFocus(QWidget* widget, bool visible, QWidget* holder) {
    if (!visible && !widget->isHidden()) {
        handOver(widget, holder);
    }
    widget->setVisible(visible);
    if (visible) {
        giveBack(widget);
    }
}

} // namespace hc
