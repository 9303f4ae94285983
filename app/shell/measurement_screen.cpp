#include "app/shell/measurement_screen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/account/auth_status_controller.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_card.h"
#include "app/live/measurement_channel_panel.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/focus_keeping.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/split_panel_layout.h"

namespace hc {

MeasurementScreen::MeasurementScreen(QWidget* parent)
    : Page(parent), m_controller(provided<LiveMeasurementController>(this)) {
    setObjectName(QStringLiteral("MeasurementScreen"));
    // A removed card leaves the keyboard focus on the page, not on a control of the next card.
    markFocusHolder(this);
    auto* switcher = new WidthSwitch([] { return new QWidget; },
                                     [this] {
                                         auto* list = new QWidget;
                                         buildList(list);
                                         QMetaObject::invokeMethod(
                                             this, [this] { sync(); }, Qt::QueuedConnection);
                                         return list;
                                     });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitPanelLayout(switcher, this));

    connect(&m_controller, &StateControllerBase::stateChanged, this, [this] {
        sync();
        promptIfEmpty();
    });
    connect(&provided<AuthStatusController>(this), &StateControllerBase::stateChanged, this,
            [this] { sync(); });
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

void MeasurementScreen::promptIfEmpty() {
    // An empty list while the stored recordings are still being read says nothing yet: the dialog waits
    // for the read, and does not open at all when it brings recordings.
    const LiveMeasurementState& state = m_controller.state();
    if (state.newMeasurementPrompt && state.measurements.empty() && !state.readingStored) {
        openNewMeasurementDialog();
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

void MeasurementScreen::buildList(QWidget* list) {
    // The cards of a list the width switch replaced went with it.
    m_cards.clear();
    m_list = list;
    m_row = new QHBoxLayout(list);
    m_scroll = new QScrollArea(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget(m_scroll);
    m_column = new QVBoxLayout(cards);
    m_column->addStretch(1);
    m_scroll->setWidget(cards);
    m_row->addWidget(m_scroll, 1);
    m_add = new QPushButton(QStringLiteral("+"), list);
    m_add->setObjectName(QStringLiteral("addMeasurement"));
    m_add->setStyleSheet(outlinedButtonStyle(this));
    connect(m_add, &QPushButton::clicked, this, [this] { openNewMeasurementDialog(); });
    m_row->addWidget(m_add, 0, Qt::AlignTop | Qt::AlignLeft);
    m_row->addStretch(0);
}

void MeasurementScreen::sync() {
    if (!m_list || !m_column) {
        return;
    }
    const LiveMeasurementState& state = m_controller.state();
    const bool signedIn =
        provided<AuthStatusController>(this).state().status == AuthenticationStatus::authenticated;
    // Each recording keeps its card for as long as it is listed: a new one gets a card of its own, a
    // removed one loses its card, and the others are only set from the state.
    std::vector<MeasurementCard*> cards;
    cards.reserve(state.measurements.size());
    std::vector<MeasurementCard*> old = std::move(m_cards);
    for (std::size_t i = 0; i < state.measurements.size(); ++i) {
        const int position = static_cast<int>(i);
        const auto found = std::ranges::find_if(old, [&](const MeasurementCard* card) {
            return card != nullptr && card->uuid() == state.measurements[i].uuid;
        });
        if (found != old.end()) {
            MeasurementCard* card = *found;
            *found = nullptr;
            card->setState(state, position, signedIn);
            cards.push_back(card);
        } else {
            cards.push_back(new MeasurementCard(state, position, m_controller, signedIn, m_column->parentWidget()));
        }
    }
    for (MeasurementCard* gone : old) {
        if (gone != nullptr) {
            // It may be what sent the event that led here (its close): it goes once that is handled.
            m_column->removeWidget(gone);
            setVisibleKeepingFocus(gone, false);
            gone->deleteLater();
        }
    }
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const int index = static_cast<int>(i);
        QLayoutItem* item = m_column->itemAt(index);
        if (item == nullptr || item->widget() != cards[i]) {
            m_column->removeWidget(cards[i]);
            m_column->insertWidget(index, cards[i]);
            if (m_column->parentWidget()->isVisible()) {
                cards[i]->show();
            }
        }
    }
    m_cards = std::move(cards);
    const bool empty = m_cards.empty();
    setVisibleKeepingFocus(m_scroll, !empty);
    m_row->setStretch(m_row->indexOf(m_scroll), empty ? 0 : 1);
    m_row->setStretch(m_row->count() - 1, empty ? 1 : 0);
}

} // namespace hc
