/*
 * Builds a themed question box with two buttons and shows it over a page. The constructor lays out
 * the widgets and hands styling and texts to followTheme and followLanguage callbacks. confirmThen
 * wires the buttons itself, because its handlers need the finished dialog in order to close it.
 */
#include "app/ui/components/confirmation_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {

namespace {

constexpr int kContentWidth = 250;
constexpr int kButtonGap = 10;

} // namespace

ConfirmationDialog::ConfirmationDialog(Text title, Text question, Text confirmLabel,
                                       std::function<void()> onRefuse, std::function<void()> onConfirm,
                                       QWidget* parent)
    : QFrame(parent), m_title(new QLabel), m_question(new QLabel), m_refuse(new QPushButton),
      m_confirm(new QPushButton) {
    setObjectName(QStringLiteral("ConfirmationDialog"));
    // Plain text keeps a name containing angle brackets from being read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_question->setAlignment(Qt::AlignCenter);
    followTheme(this, [this] {
        const auto& theme = currentTheme();
        // The selector names this object because QLabel is a QFrame too and would otherwise take
        // the background and corners as well.
        setStyleSheet(
            QStringLiteral("QFrame#ConfirmationDialog { background-color: %1; border-radius: %2px; }")
                .arg(theme.scheme.surface.name())
                .arg(theme.cornerRadius));
        m_title->setFont(theme.font(theme.text.titleLarge));
        m_question->setFont(theme.font(theme.text.bodyMedium));
        m_refuse->setStyleSheet(filledButtonStyle(this));
        m_confirm->setStyleSheet(stateButtonStyle(this));
    });
    // An empty handler is left unconnected; calling an empty std::function would throw.
    if (onRefuse) {
        connect(m_refuse, &QPushButton::clicked, this, std::move(onRefuse));
    }
    if (onConfirm) {
        connect(m_confirm, &QPushButton::clicked, this, std::move(onConfirm));
    }

    auto* content = new QWidget;
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(m_question);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonGap);
    // Equal stretch splits the 250 minus the gap into 120 for each button, as long as the labels
    // fit.
    buttons->addWidget(m_refuse, 1);
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);
    markDialogCloseButton(m_refuse);
    m_confirm->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    layout->addWidget(content, 0, Qt::AlignHCenter);

    // Comes after the layouts: they give the question label its parent, and making a label without
    // one visible would open it as a separate window.
    followLanguage(this, [this, title = std::move(title), question = std::move(question),
                          confirmLabel = std::move(confirmLabel)] {
        m_title->setText(title(this));
        m_question->setText(question(this));
        // A hidden label takes no space, so an empty question leaves no gap above the buttons.
        m_question->setVisible(!m_question->text().isEmpty());
        m_refuse->setText(localizationsOf(this).cancel());
        m_confirm->setText(confirmLabel(this));
    });
}

void confirmThen(const QObject* context, ConfirmationDialog::Text title, ConfirmationDialog::Text question,
                 ConfirmationDialog::Text confirmLabel, std::function<void()> action) {
    auto* dialog = new ConfirmationDialog(std::move(title), std::move(question), std::move(confirmLabel), {}, {});
    QObject::connect(dialog->refuseButton(), &QPushButton::clicked, dialog, [dialog] { navigateBack(dialog); });
    QObject::connect(dialog->confirmButton(), &QPushButton::clicked, dialog,
                     [dialog, action = std::move(action)] {
                         // Closing comes first, so a page or dialog the action opens is not the
                         // one closed here.
                         navigateBack(dialog);
                         action();
                     });
    showAppDialog(context, dialog);
}

} // namespace hc
