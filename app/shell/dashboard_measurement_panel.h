#pragma once
// The dashboard's measurement panel, by the dashboard's panel size: small, a card with the size button
// and the measuring icon with the activity dot; medium, a card 21 % of the window wide with the size
// button and the head row (icon, title, activity dot, expand button, panel menu); large, the same with
// the recording list filling the rest of the height. A view of the panel layout and of the live
// recordings: every action is an event of their controllers, the start/stop call or a navigation.
#include <QFrame>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/records/live_measurement_model.h"
#include "app/shell/panel_layout_controller.h"

class QAbstractButton;
class QLabel;

namespace hc {

class DashboardCard;
class DashboardPanelMenu;
class LiveMeasurementController;
class SvgIconButton;

// A small filled circle in one colour.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QColor colour, int diameter, QWidget* parent = nullptr);
    const QColor& colour() const { return m_colour; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    int m_diameter;
};

// One recording of the panel's list: a row with its status dot, title and expand toggle; expanded, an
// outline, the device line and its buttons (details, stop and reset while it runs; else details, delete
// and export).
class DashboardRecordingCard : public QFrame {
    Q_OBJECT
public:
    DashboardRecordingCard(const LiveMeasurementModel& recording, LiveMeasurementController& controller,
                           QWidget* parent = nullptr);

    // The recording the buttons act on, when only its points changed.
    void setRecording(const LiveMeasurementModel& recording);

    StatusDot* statusDot() const { return m_dot; }
    QLabel* titleLabel() const { return m_title; }
    SvgIconButton* expandToggle() const { return m_toggle; }
    // None while collapsed.
    QLabel* deviceLine() const { return m_device; }
    // Each none while collapsed or where the recording's state does not offer it.
    SvgIconButton* detailsButton() const { return m_details; }
    SvgIconButton* stopButton() const { return m_stop; }
    SvgIconButton* resetButton() const { return m_reset; }
    SvgIconButton* deleteButton() const { return m_delete; }
    SvgIconButton* exportButton() const { return m_export; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LiveMeasurementModel m_recording;
    LiveMeasurementController& m_controller;
    StatusDot* m_dot;
    QLabel* m_title;
    SvgIconButton* m_toggle;
    QLabel* m_device = nullptr;
    SvgIconButton* m_details = nullptr;
    SvgIconButton* m_stop = nullptr;
    SvgIconButton* m_reset = nullptr;
    SvgIconButton* m_delete = nullptr;
    SvgIconButton* m_export = nullptr;
};

class DashboardMeasurementPanel : public QWidget {
    Q_OBJECT
public:
    explicit DashboardMeasurementPanel(QWidget* parent = nullptr);

    SvgIconButton* sizeButton() const { return m_sizeButton; }
    // None in small size.
    SvgIconButton* expandButton() const { return m_expandButton; }
    DashboardPanelMenu* panelMenu() const { return m_menu; }
    // Shown only while a recording is active.
    StatusDot* activityDot() const { return m_activity; }
    // In large size: the cards, or the no-recordings message when there are none.
    const std::vector<DashboardRecordingCard*>& recordingCards() const { return m_cards; }
    QLabel* emptyMessage() const { return m_empty; }

    // The panel menu's first entry: the new-recording dialog, which a tap outside closes.
    void openNewMeasurementDialog();
    QSize sizeHint() const override;

private:
    void rebuild();
    QWidget* buildHeadRow(bool active);
    QWidget* buildRecordingList();

    LiveMeasurementController& m_controller;
    DashboardCard* m_card = nullptr;
    SvgIconButton* m_sizeButton = nullptr;
    SvgIconButton* m_expandButton = nullptr;
    DashboardPanelMenu* m_menu = nullptr;
    StatusDot* m_activity = nullptr;
    QLabel* m_empty = nullptr;
    std::vector<DashboardRecordingCard*> m_cards;
    // What the panel was built from: its size and the recordings without their points.
    PanelSize m_shownSize = PanelSize::small;
    std::optional<std::vector<LiveMeasurementModel>> m_shownRecordings;
    bool m_dialogOpen = false;
};

} // namespace hc
