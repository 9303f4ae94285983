#include "app/shell/measurement_screen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/account/auth_status_controller.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_card.h"
#include "app/live/measurement_channel_panel.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/split_panel_layout.h"

namespace hc {

MeasurementScreen::MeasurementScreen(QWidget* parent)
    : Page(parent), m_controller(provided<LiveMeasurementController>(this)) {
    setObjectName(QStringLiteral("MeasurementScreen"));
    auto* switcher = new WidthSwitch([] { return new QWidget; },
                                     [this] {
                                         auto* list = new QWidget;
                                         m_list = list;
                                         QMetaObject::invokeMethod(
                                             this, [this] { rebuild(); }, Qt::QueuedConnection);
                                         return list;
                                     });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitPanelLayout(switcher, this));

    connect(&m_controller, &StateControllerBase::stateChanged, this, [this] {
        rebuild();
        const LiveMeasurementState& state = m_controller.state();
        if (state.newMeasurementPrompt && state.measurements.empty()) {
            openNewMeasurementDialog();
        }
    });
    connect(&provided<AuthStatusController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
}

void MeasurementScreen::opened() {
    // Asked once the page is on the stack, so the dialog opens above it; the page is opened again each
    // time a dialog over it closes.
    if (!m_prompted) {
        m_prompted = true;
        // After the navigator has finished putting the page on the stack.
        QMetaObject::invokeMethod(
            this, [this] { m_controller.add(NewMeasurementPromptChanged{true}); }, Qt::QueuedConnection);
    }
}

void MeasurementScreen::openNewMeasurementDialog() {
    if (m_dialogOpen) {
        return;
    }
    m_dialogOpen = true;
    QPointer<MeasurementScreen> self(this);
    hc::openNewMeasurementDialog(this, m_controller, false, [self] {
        if (self) {
            self->m_dialogOpen = false;
        }
    });
}

void MeasurementScreen::rebuild() {
    if (!m_list) {
        return;
    }
    const LiveMeasurementState& state = m_controller.state();
    const bool signedIn =
        provided<AuthStatusController>(this).state().status == AuthenticationStatus::authenticated;
    // New points arrive with every poll: when only they changed, the cards follow in place.
    if (m_cards.size() == state.measurements.size() && !m_cards.empty()) {
        bool refreshed = true;
        for (std::size_t i = 0; i < m_cards.size() && refreshed; ++i) {
            refreshed = m_cards[i]->refresh(state, static_cast<int>(i), signedIn);
        }
        if (refreshed) {
            return;
        }
    }
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    m_cards.clear();
    m_scroll = nullptr;
    delete m_list->layout();
    for (QWidget* child : m_list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    auto* row = new QHBoxLayout(m_list);
    if (!state.measurements.empty()) {
        m_scroll = new QScrollArea(m_list);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        auto* cards = new QWidget(m_scroll);
        auto* column = new QVBoxLayout(cards);
        for (std::size_t i = 0; i < state.measurements.size(); ++i) {
            auto* card = new MeasurementCard(state, static_cast<int>(i), m_controller, signedIn, cards);
            column->addWidget(card);
            m_cards.push_back(card);
        }
        column->addStretch(1);
        m_scroll->setWidget(cards);
        row->addWidget(m_scroll, 1);
        // A card that changed its form keeps the list where the user had it.
        QPointer<QScrollArea> scroll(m_scroll);
        QMetaObject::invokeMethod(
            this,
            [scroll, scrolled] {
                if (scroll) {
                    scroll->verticalScrollBar()->setValue(scrolled);
                }
            },
            Qt::QueuedConnection);
    }
    m_add = new QPushButton(QStringLiteral("+"), m_list);
    m_add->setObjectName(QStringLiteral("addMeasurement"));
    m_add->setStyleSheet(outlinedButtonStyle(this));
    connect(m_add, &QPushButton::clicked, this, [this] { openNewMeasurementDialog(); });
    row->addWidget(m_add, 0, Qt::AlignTop | Qt::AlignLeft);
    if (state.measurements.empty()) {
        row->addStretch(1);
    }
}

} // namespace hc
