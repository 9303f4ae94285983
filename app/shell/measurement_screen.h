#pragma once
// The measuring page: above 600 of width the list of live recordings, one card each, with the add
// button; below it an empty page. Opening it asks the controller to prompt for a new recording, and
// the new-recording dialog opens whenever the prompt is set while the list is empty and the stored
// recordings have been read.
#include <QPointer>
#include <vector>

#include "app/ui/navigation.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace hc {

class MeasurementCard;
class LiveMeasurementController;

class MeasurementScreen : public Page {
    Q_OBJECT
public:
    explicit MeasurementScreen(QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_add; }
    const std::vector<MeasurementCard*>& cards() const { return m_cards; }
    // The scrolling list of cards; none while the list is empty.
    QScrollArea* listArea() const { return m_scroll && !m_cards.empty() ? m_scroll.data() : nullptr; }
    // True while the new-recording dialog is open.
    bool newMeasurementDialogOpen() const { return m_dialogOpen; }
    void openNewMeasurementDialog();

protected:
    void opened() override;

private:
    void buildList(QWidget* list);
    // Sets the cards from the controller's state.
    void sync();
    void promptIfEmpty();

    LiveMeasurementController& m_controller;
    QPointer<QWidget> m_list;
    QPointer<QPushButton> m_add;
    QPointer<QScrollArea> m_scroll;
    QPointer<QVBoxLayout> m_column;
    QPointer<QHBoxLayout> m_row;
    std::vector<MeasurementCard*> m_cards;
    bool m_dialogOpen = false;
    bool m_prompted = false;
};

} // namespace hc
