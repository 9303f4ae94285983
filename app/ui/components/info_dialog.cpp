/*
 * Shows a title, a message and a close button in one frame. The two public constructors lead to a
 * private one that takes both catalog entries and plain texts; a null entry means the plain text
 * stays. Texts are filled in once at construction and again on a language change, and the widths
 * are set at construction and at each show.
 */
#include "app/ui/components/info_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/styles.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {

InfoDialog::InfoDialog(Message title, Message message, QWidget* parent)
    : InfoDialog(title, message, {}, {}, parent) {}

InfoDialog::InfoDialog(QString title, QString message, QWidget* parent)
    : InfoDialog(nullptr, nullptr, std::move(title), std::move(message), parent) {}

InfoDialog::InfoDialog(Message title, Message message, QString titleText, QString messageText, QWidget* parent)
    : QFrame(parent), m_title(new QLabel(std::move(titleText))), m_message(new QLabel(std::move(messageText))),
      m_close(new QPushButton), m_titleMessage(title), m_messageMessage(message) {
    setObjectName(QStringLiteral("InfoDialog"));
    m_title->setWordWrap(true);
    m_message->setWordWrap(true);
    followTheme(this, [this] {
        const auto& theme = currentTheme();
        // QLabel is a QFrame as well, so the object name in the selector keeps this background and
        // rounding off the two labels.
        setStyleSheet(QStringLiteral("QFrame#InfoDialog { background-color: %1; border-radius: %2px; }")
                          .arg(theme.scheme.surface.name())
                          .arg(theme.cornerRadius));
        m_title->setFont(theme.font(theme.text.titleLarge));
        m_message->setFont(theme.font(theme.text.bodyMedium));
        m_close->setStyleSheet(filledButtonStyle(this));
    });
    connect(m_close, &QPushButton::clicked, this, [this] { navigateBack(this); });
    markDialogCloseButton(m_close);
    m_close->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    // Fills the texts even when no scope is found below; they then stay as set here.
    applyTexts();
    if (auto* scope = LocalizationScope::of(this)) {
        connect(scope, &LocalizationScope::languageChanged, this, [this] { applyTexts(); });
    }
    fitWidths();
}

// A null entry leaves its label with the text the constructor gave it, while the close button is
// translated on each call.
void InfoDialog::applyTexts() {
    const auto& l10n = localizationsOf(this);
    if (m_titleMessage != nullptr) {
        m_title->setText((l10n.*m_titleMessage)());
    }
    if (m_messageMessage != nullptr) {
        m_message->setText((l10n.*m_messageMessage)());
    }
    m_close->setText(l10n.close());
}

// The labels wrap, so their fixed width decides the dialog's height. A width of 0 or less leaves
// them as they are.
void InfoDialog::fitWidths() {
    const int width = static_cast<int>(percentOfScreenWidth(this, 20));
    if (width > 0) {
        m_title->setFixedWidth(width);
        m_message->setFixedWidth(width);
    }
}

void InfoDialog::showEvent(QShowEvent* event) {
    // The window's width may have changed since construction, so the labels are fitted again as
    // the dialog appears.
    fitWidths();
    QFrame::showEvent(event);
}

} // namespace hc
