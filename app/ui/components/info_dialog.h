#pragma once
// A two-text alert: the title above the message, each 20 % of the window wide, and one Close button
// that closes the dialog through navigateBack. Callers open it as a modal dialog (showAppDialog).
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace hc {

class InfoDialog : public QFrame {
    Q_OBJECT
public:
    InfoDialog(QString title, QString message, QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTexts();
    void fitWidths();

    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_close;
};

} // namespace hc
