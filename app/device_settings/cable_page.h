#pragma once
// The cable length tester's page in the device-settings dialog: unit, offset, the selected cable and the
// predefined and custom cable lists, built once per shape of the custom cable controller's state and set
// from it on every other change; and the cable information dialog.
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "app/device_settings/custom_cable_controller.h"
#include "app/device_settings/settings_page_parts.h"

class QComboBox;
class QLabel;
class QTabBar;

namespace hc {

class CablePage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit CablePage(QWidget* parent = nullptr);
    // An offset typed but not yet finished is written as the page goes, as leaving the field would.
    ~CablePage() override;
    int selectedTab() const { return m_selectedTab; }

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    // The cable list of a tab with its information button (and delete button for the custom list).
    QWidget* cableList(CableTab kind, QComboBox*& box);
    void showTab(int index);
    bool m_form = false;
    ReloadingViews m_views;
    int m_selectedTab = 0;
    QComboBox* m_units = nullptr;
    QPointer<QLineEdit> m_offset;
    QWidget* m_offsetRow = nullptr;
    QLabel* m_selected = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_predefinedTab = nullptr;
    QWidget* m_customTab = nullptr;
    QComboBox* m_types = nullptr;
    QComboBox* m_predefined = nullptr;
    QComboBox* m_custom = nullptr;
    QPointer<CustomCableController> m_controller;
};

// "Name: <Name>\nType: <Type>\nVoP: <VoP with two decimals>".
QString cableDetailsText(const QObject* context, const CableModel& cable);

// Shows the information of the cable last asked for, of the predefined or the custom list.
class CableInfoDialog : public QFrame {
    Q_OBJECT
public:
    explicit CableInfoDialog(CableTab kind, QWidget* parent = nullptr);

private:
    void refresh();
    CableTab m_kind;
    QWidget* m_loading;
    QLabel* m_text;
};

} // namespace hc
