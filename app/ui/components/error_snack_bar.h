#pragma once
// A floating red bar with a centred error text over the lower part of the page, for 4 s; a new one on
// the same page replaces the one shown at once. The success bar is the same in green.
#include <QColor>
#include <QLabel>
#include <QString>
#include <memory>

#include "app/base/scheduler.h"

namespace hc {

inline constexpr Millis kErrorSnackBarTime{4000};

class ErrorSnackBar : public QLabel {
    Q_OBJECT
public:
    ErrorSnackBar(const QString& text, QWidget* page, const QColor& background = QColor(244, 67, 54));

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    std::unique_ptr<TimerHandle> m_timer;
};

// Shows the bar on the page that holds the context (the context's window when it is on no page).
ErrorSnackBar* showErrorSnackBar(QWidget* context, const QString& text);
ErrorSnackBar* showSuccessSnackBar(QWidget* context, const QString& text);

} // namespace hc
