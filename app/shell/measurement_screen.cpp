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
#include "app/ui/clear_layout.h"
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
    // Every text of the cards is the catalog's: a change of language builds them anew.
    if (auto* scope = LocalizationScope::of(this)) {
        connect(scope, &LocalizationScope::languageChanged, this, [this] {
            m_languageChanged = true;
            rebuild();
        });
    }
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
    // The same recordings in the same order: each card follows its own. New points arrive with every
    // poll and update a card in place; a card whose form changed is replaced by itself alone.
    const bool sameRecordings =
        m_column && !m_cards.empty() && m_cards.size() == state.measurements.size() &&
        std::ranges::equal(m_cards, state.measurements, {},
                           [](const MeasurementCard* card) -> const std::string& { return card->uuid(); },
                           [](const LiveMeasurementModel& m) -> const std::string& { return m.uuid; });
    if (sameRecordings && !m_languageChanged) {
        for (std::size_t i = 0; i < m_cards.size(); ++i) {
            const int position = static_cast<int>(i);
            if (!m_cards[i]->refresh(state, position, signedIn)) {
                // The old card may be what sent the event that led here (its close, expand or save
                // button, a tile's close): it goes once that event has been handled.
                MeasurementCard* old = m_cards[i];
                auto* card = MeasurementCard::replacing(*old, state, position, m_controller, signedIn,
                                                        old->parentWidget());
                delete m_column->replaceWidget(old, card);
                // Shown at once (not on the next loop turn), so the list keeps its height and scroll.
                if (card->parentWidget()->isVisible()) {
                    card->show();
                }
                old->hide();
                old->deleteLater();
                m_cards[i] = card;
            }
        }
        return;
    }
    m_languageChanged = false;
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    m_cards.clear();
    m_scroll = nullptr;
    m_column = nullptr;
    // As above: the old widgets may be in the middle of their own event.
    if (QLayout* old = m_list->layout()) {
        clearLayout(old);
        delete old;
    }
    auto* row = new QHBoxLayout(m_list);
    if (!state.measurements.empty()) {
        m_scroll = new QScrollArea(m_list);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        auto* cards = new QWidget(m_scroll);
        m_column = new QVBoxLayout(cards);
        for (std::size_t i = 0; i < state.measurements.size(); ++i) {
            auto* card = new MeasurementCard(state, static_cast<int>(i), m_controller, signedIn, cards);
            m_column->addWidget(card);
            m_cards.push_back(card);
        }
        m_column->addStretch(1);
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
