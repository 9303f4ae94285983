#pragma once
// A confirmation before a destructive action: a title, a question 250 wide and two buttons of equal
// width, refusal first.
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

// Opens a confirmation over the context's page; the action runs after confirmation only, once the dialog
// has closed. Refusal closes it.
void confirmThen(const QObject* context, ConfirmationDialog::Text title, ConfirmationDialog::Text question,
                 ConfirmationDialog::Text confirmLabel, std::function<void()> action);

} // namespace hc
