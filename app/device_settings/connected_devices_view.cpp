/*
 * Shows the device manager's state as one of four bodies: the search, an error, the list of
 * instruments or a line saying there are none. Each state change runs showState, which compares
 * the parts it displays with those the present body was built from and replaces the whole body
 * only when they differ. The message and item pointers refer to widgets inside that body, so they
 * are good only until the next rebuild. The page wraps the view in a switch between a wide and a
 * narrow form.
 */
#include "app/device_settings/connected_devices_view.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/device_settings/device_list_item.h"
#include "app/l10n/localization_scope.h"
#include "app/link/device_manager_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/split_panel_layout.h"

namespace hc {
namespace {

constexpr int kListInset = 15;
constexpr int kProgressGap = 15;

// A text of the catalog, in the language of the moment.
QLabel* centredText(std::function<QString(const AppLocalizations&)> text) {
    auto* label = new QLabel;
    // An error text comes from outside the catalog; as plain text, any markup in it is shown
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    followLanguage(label, [label, text = std::move(text)] { label->setText(text(localizationsOf(label))); });
    return label;
}

} // namespace

ConnectedDevicesView::ConnectedDevicesView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConnectedDevicesView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&provided<DeviceManagerController>(this), &StateControllerBase::stateChanged, this,
            [this] { showState(); });
    // m_shown is still empty here and equals no value, so this first call always builds a body.
    showState();
}

void ConnectedDevicesView::showState() {
    const DeviceState& state = provided<DeviceManagerController>(this).state();
    Shown shown{state.showProgress, state.error, state.devices};
    if (m_shown == shown) {
        return;
    }
    m_shown = std::move(shown);
    if (m_body != nullptr) {
        // An item's menu may be what sent the event that led here.
        m_body->hide();
        // Deletion waits for the event loop, so a widget of the old body that is still handling
        // its signal can finish.
        m_body->deleteLater();
    }
    // Both point into the body being discarded and must not be handed out any longer.
    m_message = nullptr;
    m_items.clear();
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    // The order of the branches is the precedence: with an error set and two devices present, only
    // the error is shown.
    if (state.showProgress) {
        m_content = Content::progress;
        column->addStretch(1);
        column->addWidget(centredText([](const AppLocalizations& l10n) { return l10n.searchingForDevices(); }));
        column->addSpacing(kProgressGap);
        column->addWidget(new LoadingIndicator, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (state.error) {
        m_content = Content::error;
        // The error is copied into the function, so a change of language translates the prefix
        // again and leaves the error's own text alone.
        m_message = centredText([error = QString::fromStdString(state.error->text)](const AppLocalizations& l10n) {
            return l10n.error() + QStringLiteral(": ") + error;
        });
        column->addWidget(m_message);
    } else if (!state.devices.empty()) {
        m_content = Content::list;
        column->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget;
        auto* items = new QVBoxLayout(list);
        items->setContentsMargins(kListInset, kListInset, kListInset, kListInset);
        for (const DeviceModel& device : state.devices) {
            auto* item = new DeviceListItem(device, true, false, false);
            items->addWidget(item);
            m_items.push_back(item);
        }
        // Takes up the spare height, so a few entries stay at the top instead of spreading out.
        items->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll);
    } else {
        m_content = Content::none;
        m_message = centredText([](const AppLocalizations& l10n) { return l10n.noConnectedDevices(); });
        column->addWidget(m_message);
    }
    layout()->addWidget(m_body);
}

DeviceInformationPage::DeviceInformationPage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("DeviceInformationPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each form gets a view of its own from its factory, which is why view() searches for it
    // instead of keeping a pointer.
    layout->addWidget(new WidthSwitch([] { return new ConnectedDevicesView; },
                                      [] { return new SplitPanelLayout(new ConnectedDevicesView); }));
}

ConnectedDevicesView* DeviceInformationPage::view() const {
    return findChild<ConnectedDevicesView*>();
}

} // namespace hc
