/*
 * Shows a short message as a child of the page, where it floats over the content without taking
 * part in a layout. Showing one first removes the bars already on that page; the new bar then
 * places itself, follows the page's size through an event filter and deletes itself when its timer
 * fires. Callers need not keep the returned pointer, and must not rely on it after that.
 */
#include "app/ui/components/error_snack_bar.h"

#include <QEvent>

#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kMargin = 16;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;

// The search begins with the context itself and takes the nearest page above it. The context must
// not be null, since its window is the fallback.
QWidget* pageOf(QWidget* context) {
    for (QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<Page*>(w) != nullptr) {
            return w;
        }
    }
    return context->window();
}

} // namespace

ErrorSnackBar::ErrorSnackBar(const QString& text, QWidget* page, const QColor& background)
    : QLabel(text, page) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: white; border-radius: 4px; }")
                      .arg(background.name()));
    setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    setFont(currentTheme().font(currentTheme().text.bodyMedium));
    page->installEventFilter(this);
    // The guarded pointer becomes null if the page deletes the bar before the time is up, and the
    // callback then does nothing.
    QPointer<ErrorSnackBar> self(this);
    m_timer = Scheduler::instance().singleShot(kErrorSnackBarTime, [self] {
        if (self) {
            self->hide();
            self->deleteLater();
        }
    });
    place();
    show();
    raise();
}

// Fixes the width first, then measures the wrapped text for the height. On a page of 400 x 600 the
// bar is 368 wide and wraps at 336; text 40 high makes it 64 high, with its top at 520.
void ErrorSnackBar::place() {
    QWidget* page = parentWidget();
    const int width = std::max(0, page->width() - 2 * kMargin);
    const QRect textArea = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - 2 * kPaddingX), 100000),
                                                      Qt::TextWordWrap | Qt::AlignCenter, text());
    const int height = textArea.height() + 2 * kPaddingY;
    setGeometry(kMargin, page->height() - kMargin - height, width, height);
}

bool ErrorSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QLabel::eventFilter(watched, event);
}

namespace {

ErrorSnackBar* showSnackBar(QWidget* context, const QString& text, const QColor& background) {
    QWidget* page = pageOf(context);
    for (auto* shown : page->findChildren<ErrorSnackBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        // deleteLater() waits for the event loop, so hiding is what removes the old bar at once.
        shown->hide();
        shown->deleteLater();
    }
    return new ErrorSnackBar(text, page, background);
}

} // namespace

ErrorSnackBar* showErrorSnackBar(QWidget* context, const QString& text) {
    return showSnackBar(context, text, QColor(244, 67, 54));
}

ErrorSnackBar* showSuccessSnackBar(QWidget* context, const QString& text) {
    return showSnackBar(context, text, QColor(76, 175, 80));
}

} // namespace hc
