#pragma once
// The dialog that adds a custom cable to the cable tester: cable type, velocity of propagation (VoP) and
// name, checked when the add button is pressed. It closes with the new CableModel as its result, or
// without a result when cancelled.
#include <QFrame>
#include <QMetaType>
#include <QString>
#include <optional>

#include "app/drivers/setting_types.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

Q_DECLARE_METATYPE(hc::CableModel)

namespace hc {

// What the fields let through while typing: an optional minus, up to four digits, optionally a point or
// a comma and up to two decimals; a name of the letters A to Z and a to z, digits, the blank and
// ! # % & - _ * ( ) / . ; : ? " , (the length is limited by the field).
bool cableVopInputAllowed(const QString& text);
bool cableNameInputAllowed(const QString& text);
inline constexpr int kCableNameMaxLength = 10;

// The checks of the add button: a name is missing when empty or exactly "-", "." or ","; a VoP is read
// with "," as "." and is missing when it is no number ("", "-", ".", ",", "-.", "-,").
bool cableNameValid(const QString& name);
std::optional<double> cableVopValue(const QString& text);

class CustomCableDialog : public QFrame {
    Q_OBJECT
public:
    explicit CustomCableDialog(QWidget* parent = nullptr);

    CableType cableType() const { return m_type; }
    QComboBox* typeChooser() const { return m_typeChooser; }
    QLineEdit* vopField() const { return m_vop; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* addButton() const { return m_add; }
    // The message under each field; shown only after a failed check.
    QLabel* vopMessage() const { return m_vopMessage; }
    QLabel* nameMessage() const { return m_nameMessage; }

private:
    void applyTexts();
    void add();

    CableType m_type = CableType::communication;
    QLabel* m_title;
    QLabel* m_typeLabel;
    QComboBox* m_typeChooser;
    QLineEdit* m_vop;
    QLabel* m_vopMessage;
    QLineEdit* m_name;
    QLabel* m_nameCounter;
    QLabel* m_nameMessage;
    QPushButton* m_cancel;
    QPushButton* m_add;
};

} // namespace hc
