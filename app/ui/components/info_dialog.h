#pragma once
// A two-text alert: the title above the message, each 20 % of the window wide, and one Close button
// that closes the dialog through navigateBack. Callers open it as a modal dialog (showAppDialog).
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace hc {

class AppLocalizations;

class InfoDialog : public QFrame {
    Q_OBJECT
public:
    // A text of the catalog; none for an empty message.
    using Message = QString (AppLocalizations::*)() const;

    // Texts that follow the language.
    InfoDialog(Message title, Message message, QWidget* parent = nullptr);
    // Texts given once (the close button still follows the language).
    InfoDialog(QString title, QString message, QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    InfoDialog(Message title, Message message, QString titleText, QString messageText, QWidget* parent);
    void applyTexts();
    void fitWidths();

    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_close;
    Message m_titleMessage;
    Message m_messageMessage;
};

} // namespace hc
