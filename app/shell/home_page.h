#pragma once
// Placeholder of the home page until the dashboard lands: the page background with the dashboard's
// title. On opening it schedules the application-update check 2 s later and asks the panel layout to
// enlarge the window (once per start or sign-in).
#include "app/ui/navigation.h"

class QLabel;

namespace hc {

class PageBackground;

class HomePage : public Page {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);

protected:
    void opened() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();

    PageBackground* m_background;
    QLabel* m_title;
};

} // namespace hc
