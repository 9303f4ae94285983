#include "app/shell/placeholder_screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/split_panel_layout.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr double kPanelWidthPercent = 21;
constexpr int kPanelHeight = 80;

} // namespace

PlaceholderDialog::PlaceholderDialog(const TitleText& title, QWidget* parent)
    : InfoDialog(title(parent), localizationsOf(parent).functionNotAvailableYet(), parent) {}

PlaceholderPage::PlaceholderPage(PlaceholderDialog::TitleText title, QWidget* parent) : Page(parent) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* heading = new QLabel;
    auto* note = new QLabel;
    column->addWidget(heading);
    column->addWidget(note);
    column->addStretch(1);
    followTheme(heading,
                [heading] { heading->setFont(currentTheme().font(currentTheme().text.headlineSmall)); });
    followLanguage(this, [this, heading, note, title = std::move(title)] {
        heading->setText(title(this));
        note->setText(localizationsOf(this).functionNotAvailableYet());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitPanelLayout(content, this));
}

DeviceInformationPage::DeviceInformationPage(QWidget* parent)
    : PlaceholderPage([](const QObject* context) { return localizationsOf(context).device(); }, parent) {}

RecordsScreen::RecordsScreen(QWidget* parent)
    : PlaceholderPage([](const QObject* context) { return localizationsOf(context).data(); }, parent) {}

QString dashboardPanelTitle(const QObject* context, DashboardPanel panel) {
    const auto& l10n = localizationsOf(context);
    return panel == DashboardPanel::connection ? l10n.connectDevice() : l10n.measurements();
}

DashboardPanelPlaceholder::DashboardPanelPlaceholder(DashboardPanel panel, QWidget* parent)
    : QFrame(parent), m_panel(panel), m_title(new QLabel) {
    m_title->setTextFormat(Qt::PlainText);
    followTheme(m_title, [this] { m_title->setFont(currentTheme().font(currentTheme().text.titleMedium)); });
    followLanguage(this, [this] { m_title->setText(dashboardPanelTitle(this, m_panel)); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 10);
    layout->addWidget(m_title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DashboardPanelPlaceholder::sizeHint() const {
    return {static_cast<int>(percentOfScreenWidth(this, kPanelWidthPercent)), kPanelHeight};
}

void DashboardPanelPlaceholder::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    cardBorder(this).paint(painter, QRectF(rect()).adjusted(2, 2, -2, -2));
}

DeviceConnectionPanel::DeviceConnectionPanel(QWidget* parent)
    : DashboardPanelPlaceholder(DashboardPanel::connection, parent) {}

DashboardMeasurementPanel::DashboardMeasurementPanel(QWidget* parent)
    : DashboardPanelPlaceholder(DashboardPanel::measurement, parent) {}

} // namespace hc
