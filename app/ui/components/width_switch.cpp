/*
 * Shows one of two contents made by builder functions, picked by comparing a width with the
 * threshold. WidthSwitch goes by its own width at each resize and places its content by hand;
 * WindowWidthSwitch goes by its window's width, which it watches through an event filter, and
 * leaves the placing to a layout. In both, a change of form hides the old content, deletes it
 * later and runs the other builder, so state held only in the old widgets is lost.
 */
#include "app/ui/components/width_switch.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/ui/components/styles.h"

namespace hc {

WidthSwitch::WidthSwitch(Builder narrow, Builder wide, QWidget* parent)
    : QWidget(parent), m_narrowBuilder(std::move(narrow)), m_wideBuilder(std::move(wide)) {
    // A first choice from the width before any layout has run; resizeEvent switches when the real
    // width falls on the other side.
    build(width() > kWideLayoutThreshold);
}

QSize WidthSwitch::sizeHint() const {
    return m_current ? m_current->sizeHint() : QSize();
}

QSize WidthSwitch::minimumSizeHint() const {
    return m_current ? m_current->minimumSizeHint() : QSize();
}

void WidthSwitch::build(bool wide) {
    if (m_current != nullptr) {
        // A widget of the old form may be inside its own event (a click that resized the window).
        m_current->hide();
        m_current->deleteLater();
    }
    m_wide = wide;
    m_current = (wide ? m_wideBuilder : m_narrowBuilder)();
    if (m_current != nullptr) {
        m_current->setParent(this);
        m_current->setGeometry(rect());
        m_current->show();
    }
    // Both size hints come from the current content, so the parent's layout has to ask for them
    // again after a switch.
    updateGeometry();
}

void WidthSwitch::resizeEvent(QResizeEvent* event) {
    const bool wide = event->size().width() > kWideLayoutThreshold;
    // From 700 to 650 the content stays and is only fitted to the new rectangle; from 601 to 600
    // the narrow form is built. A builder that gave null is run again at the next resize.
    if (wide != m_wide || m_current == nullptr) {
        build(wide);
    } else if (m_current != nullptr) {
        m_current->setGeometry(rect());
    }
}

WindowWidthSwitch::WindowWidthSwitch(Builder narrow, Builder wide, QWidget* parent)
    : QWidget(parent), m_narrow(std::move(narrow)), m_wide_builder(std::move(wide)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build(percentOfScreenWidth(this, 100) > kWideLayoutThreshold);
}

void WindowWidthSwitch::build(bool wide) {
    // Every show and every resize of the window ends here, so without this return the content
    // would be rebuilt each time.
    if (m_current != nullptr && wide == m_wide) {
        return;
    }
    if (m_current != nullptr) {
        m_current->hide();
        layout()->removeWidget(m_current);
        m_current->deleteLater();
    }
    m_wide = wide;
    m_current = (wide ? m_wide_builder : m_narrow)();
    layout()->addWidget(m_current);
}

void WindowWidthSwitch::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Between two shows the widget can be moved into another window; the filter moves along with
    // it.
    if (m_window != window()) {
        if (m_window != nullptr) {
            m_window->removeEventFilter(this);
        }
        m_window = window();
        m_window->installEventFilter(this);
    }
    build(m_window->width() > kWideLayoutThreshold);
}

bool WindowWidthSwitch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        build(m_window->width() > kWideLayoutThreshold);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hc
