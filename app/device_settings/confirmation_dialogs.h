#pragma once
// The confirmations that guard destructive actions on an instrument: deleting every record it stores,
// resetting its settings, and deleting all custom cables of the cable tester. Both show a title, a question
// 250 wide and two buttons of equal width, refusal first.
#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace hc {

class ConfirmationDialog : public QFrame {
    Q_OBJECT
public:
    using Text = std::function<QString(const QObject* context)>;
    ConfirmationDialog(Text title, Text question, Text confirmLabel, std::function<void()> onRefuse,
                       std::function<void()> onConfirm, QWidget* parent = nullptr);

    QPushButton* refuseButton() const { return m_refuse; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    QLabel* m_title;
    QLabel* m_question;
    QPushButton* m_refuse;
    QPushButton* m_confirm;
};

// Refusal closes without a result; confirmation sends DeleteDeviceStorageRequested to the
// DeviceSettingsController, then closes.
class DeleteDeviceStorageDialog : public ConfirmationDialog {
    Q_OBJECT
public:
    explicit DeleteDeviceStorageDialog(QWidget* parent = nullptr);
};

// Refusal closes; confirmation sends ResetDeviceSettingsRequested to the DeviceSettingsController, then
// closes.
class ResetDeviceSettingsDialog : public ConfirmationDialog {
    Q_OBJECT
public:
    explicit ResetDeviceSettingsDialog(QWidget* parent = nullptr);
};

// Closes with false (refusal) or true (confirmation); the caller deletes on true only.
class DeleteAllCustomCablesDialog : public ConfirmationDialog {
    Q_OBJECT
public:
    explicit DeleteAllCustomCablesDialog(QWidget* parent = nullptr);
};

} // namespace hc
