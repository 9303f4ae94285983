#pragma once
// The cable length tester's page in the device-settings dialog: unit, offset, the selected cable and the
// predefined and custom cable lists, rebuilt from the custom cable controller's state; and the cable
// information dialog.
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/device_settings/custom_cable_controller.h"

namespace hc {

class CablePage : public QWidget {
    Q_OBJECT
public:
    explicit CablePage(QWidget* parent = nullptr);
    // An offset typed but not yet finished is written as the page goes, as leaving the field would.
    ~CablePage() override;
    int selectedTab() const { return m_selectedTab; }

private:
    // Rebuilds for a new state, except for the offset the user is typing.
    void follow();
    void rebuild();
    QWidget* m_content = nullptr;
    int m_selectedTab = 0;
    std::optional<CustomCableState> m_built;
    QPointer<QLineEdit> m_offsetField;
    QPointer<CustomCableController> m_controller;
};

// "Name: <Name>\nType: <Type>\nVoP: <VoP with two decimals>".
QString cableDetailsText(const QObject* context, const CableModel& cable);

class CableInfoDialog : public QFrame {
    Q_OBJECT
public:
    explicit CableInfoDialog(CableTab kind, QWidget* parent = nullptr);

private:
    void rebuild();
    CableTab m_kind;
    QWidget* m_content = nullptr;
};

} // namespace hc
