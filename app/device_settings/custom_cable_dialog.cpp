/*
 * Builds the form for a new custom cable and closes it with the finished cable or with nothing.
 * Input is checked in two stages: while typing, the validators let through whatever could still
 * become a value, and pressing the add button decides whether the text is one. Texts are set in
 * one function and theme colours and fonts in another, apart from the creation of the widgets, so
 * they can be set again without rebuilding the form.
 */
#include "app/device_settings/custom_cable_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QValidator>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kFormWidth = 300;
constexpr int kCableButtonGap = 10;
// The chooser's index is a position in this array, and applyTexts lists the translated names in
// the same order; all must change together.
constexpr CableType kTypeOrder[] = {CableType::communication, CableType::coax, CableType::installation};

bool matchesWhole(const QString& text, const QString& pattern) {
    // The match covers the whole text only because the patterns passed in carry their own ^ and $.
    const QRegularExpression expression(pattern);
    return expression.match(text).hasMatch();
}

// Refuses every change that leads to a text the rule does not allow; the text before it stays.
class RuleValidator : public QValidator {
public:
    RuleValidator(bool (*allowed)(const QString&), QObject* parent)
        : QValidator(parent), m_allowed(allowed) {}
    // Unfinished input such as "-" also counts as Acceptable, so acceptance by the field does not
    // mean the value is complete; add() makes that check.
    State validate(QString& input, int&) const override { return m_allowed(input) ? Acceptable : Invalid; }

private:
    bool (*m_allowed)(const QString&);
};

QLabel* hintMessage() {
    auto* message = new QLabel;
    message->setTextFormat(Qt::PlainText);
    message->setVisible(false);
    QPalette colours = message->palette();
    colours.setColor(QPalette::WindowText, currentTheme().scheme.error);
    message->setPalette(colours);
    return message;
}

} // namespace

bool cableVopInputAllowed(const QString& text) {
    // Every part is optional, so the field can be emptied and a number typed from its first
    // character. "-12.5" and "1234,56" pass; "12345" and "1.234" do not.
    return matchesWhole(text, QStringLiteral(R"(^-?\d{0,4}([.,]\d{0,2})?$)"));
}

bool cableNameInputAllowed(const QString& text) {
    return matchesWhole(text, QStringLiteral(R"(^[A-Za-z0-9 ,"!#%&\-_*()/.;:?]*$)"));
}

bool cableNameValid(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral("-") && name != QStringLiteral(".") &&
           name != QStringLiteral(",");
}

std::optional<double> cableVopValue(const QString& text) {
    QString number = text;
    // With the comma replaced, the C locale reads "66,5" as 66.5 whatever language or region the
    // user has set.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

CustomCableDialog::CustomCableDialog(QWidget* parent)
    : QFrame(parent), m_title(new QLabel), m_typeLabel(new QLabel), m_typeChooser(new QComboBox),
      m_vop(new QLineEdit), m_vopMessage(hintMessage()), m_name(new QLineEdit), m_nameCounter(new QLabel),
      m_nameMessage(hintMessage()), m_cancel(new QPushButton), m_add(new QPushButton) {
    // The style sheet below selects by this name. Without it the rule would also reach the labels,
    // since QLabel is a QFrame.
    setObjectName(QStringLiteral("CustomCableDialog"));
    followTheme(this, [this] {
        const auto& theme = currentTheme();
        setStyleSheet(
            QStringLiteral("QFrame#CustomCableDialog { background-color: %1; border-radius: %2px; }")
                .arg(theme.scheme.surface.name())
                .arg(theme.cornerRadius));
        m_title->setFont(theme.font(theme.text.titleLarge));
        QFont small = m_typeLabel->font();
        small.setPixelSize(11);
        m_typeLabel->setFont(small);
        m_nameCounter->setFont(small);
        m_cancel->setStyleSheet(filledButtonStyle(this));
        m_add->setStyleSheet(outlinedAccentButtonStyle(this));
    });

    for (const CableType type : kTypeOrder) {
        // The visible text stays empty until applyTexts fills it in; the item's data holds the
        // untranslated type name.
        m_typeChooser->addItem({}, QString::fromStdString(name(type)));
    }
    m_typeChooser->setCurrentIndex(0);
    m_typeChooser->view()->setMaximumHeight(static_cast<int>(percentOfScreenHeight(this, 30)));
    // The activated signal comes only from the user's choice, so setting the index in code does
    // not change m_type. The starting index 0 agrees with m_type's initial value.
    connect(m_typeChooser, &QComboBox::activated, this,
            [this](int index) { m_type = kTypeOrder[static_cast<std::size_t>(index)]; });

    m_vop->setPlaceholderText(QStringLiteral("VoP"));
    m_vop->setValidator(new RuleValidator(&cableVopInputAllowed, m_vop));
    m_name->setMaxLength(kCableNameMaxLength);
    m_name->setValidator(new RuleValidator(&cableNameInputAllowed, m_name));
    m_nameCounter->setAlignment(Qt::AlignRight);
    const auto count = [this] {
        m_nameCounter->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kCableNameMaxLength));
    };
    connect(m_name, &QLineEdit::textChanged, this, count);
    // An empty field has sent no change yet, so the counter needs this call to start at "0/10".
    count();

    connect(m_cancel, &QPushButton::clicked, this, [this] { navigateBack(this); });
    markDialogCloseButton(m_cancel);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, [this] { add(); });

    auto* form = new QWidget;
    form->setFixedWidth(kFormWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_typeLabel);
    column->addWidget(m_typeChooser);
    column->addSpacing(8);
    column->addWidget(m_vop);
    column->addWidget(m_vopMessage);
    column->addSpacing(8);
    column->addWidget(m_name);
    column->addWidget(m_nameCounter);
    column->addWidget(m_nameMessage);
    column->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kCableButtonGap);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_add, 1);
    column->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    layout->addWidget(form);

    // Comes after the chooser has its three items, because setItemText changes existing items and
    // adds none.
    followLanguage(this, [this] { applyTexts(); });
}

void CustomCableDialog::applyTexts() {
    const auto& l10n = localizationsOf(this);
    m_title->setText(l10n.addCable());
    m_typeLabel->setText(l10n.cableType());
    // Same order as kTypeOrder; a swap here would label one type with another's name.
    const QString names[] = {l10n.communication(), l10n.coaxial(), l10n.installation()};
    for (int i = 0; i < 3; ++i) {
        m_typeChooser->setItemText(i, names[i]);
    }
    m_name->setPlaceholderText(l10n.name());
    m_vopMessage->setText(l10n.pleaseEnterValue());
    m_nameMessage->setText(l10n.pleaseEnterValue());
    m_cancel->setText(l10n.cancel());
    m_add->setText(l10n.addCable());
}

void CustomCableDialog::add() {
    const auto vop = cableVopValue(m_vop->text());
    const bool nameValid = cableNameValid(m_name->text());
    // Both messages are set on every press, so a corrected field loses its message while the other
    // one keeps its own.
    m_vopMessage->setVisible(!vop.has_value());
    m_nameMessage->setVisible(!nameValid);
    if (!vop || !nameValid) {
        return;
    }
    // With coax chosen, "66,5" and "Lab 1" the result holds the name "Lab 1", the untranslated
    // name of the coax type and the VoP 66.5.
    navigateBack(this, QVariant::fromValue(CableModel{m_name->text().toStdString(), name(m_type), *vop}));
}

} // namespace hc
