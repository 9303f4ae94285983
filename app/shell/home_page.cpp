#include "app/shell/home_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/base/launch.h"
#include "app/base/scheduler.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/edition_artwork.h"
#include "app/shell/panel_layout_controller.h"
#include "app/ui/theme.h"
#include "app/updates/app_update.h"

namespace hc {
namespace {

QCoro::Task<> delayedAppUpdateCheck() {
    auto pause = Scheduler::instance().delay(Millis(2000));
    co_await std::move(pause);
    auto checking = runAppUpdateCheck();
    co_await std::move(checking);
}

} // namespace

HomePage::HomePage(QWidget* parent)
    : Page(parent), m_background(new PageBackground(this)), m_title(new QLabel) {
    const auto& theme = currentTheme();
    m_title->setFont(theme.font(theme.text.headlineSmall));
    m_title->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    m_background->lower();
}

void HomePage::opened() {
    applyTexts();
    if (auto* scope = LocalizationScope::of(this)) {
        connect(scope, &LocalizationScope::languageChanged, this, [this] { applyTexts(); });
    }
    launch(delayedAppUpdateCheck(), "Application update check");
    provided<PanelLayoutController>(this).add(WindowEnlargeRequested{});
}

void HomePage::applyTexts() {
    m_title->setText(localizationsOf(this).dashboard());
}

void HomePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    m_background->setGeometry(rect());
}

} // namespace hc
