#include "app/ui/components/width_switch.h"

#include <QResizeEvent>

namespace hc {

WidthSwitch::WidthSwitch(Builder narrow, Builder wide, QWidget* parent)
    : QWidget(parent), m_narrowBuilder(std::move(narrow)), m_wideBuilder(std::move(wide)) {
    build(width() > kWideLayoutThreshold);
}

QSize WidthSwitch::sizeHint() const {
    return m_current ? m_current->sizeHint() : QSize();
}

QSize WidthSwitch::minimumSizeHint() const {
    return m_current ? m_current->minimumSizeHint() : QSize();
}

void WidthSwitch::build(bool wide) {
    delete m_current;
    m_wide = wide;
    m_current = (wide ? m_wideBuilder : m_narrowBuilder)();
    if (m_current != nullptr) {
        m_current->setParent(this);
        m_current->setGeometry(rect());
        m_current->show();
    }
    updateGeometry();
}

void WidthSwitch::resizeEvent(QResizeEvent* event) {
    const bool wide = event->size().width() > kWideLayoutThreshold;
    if (wide != m_wide || m_current == nullptr) {
        build(wide);
    } else if (m_current != nullptr) {
        m_current->setGeometry(rect());
    }
}

} // namespace hc
