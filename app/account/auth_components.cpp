/*
 * Supplies the building blocks of the account forms: fields that check themselves, checkboxes and
 * a submit button that follow a LoginController, and AuthFormPage, which owns such a controller
 * and ties a form together. Typed text reaches the controller as events, and the widgets that show
 * its state refresh on stateChanged. AuthFormPage::submit(), which the Return key also triggers,
 * validates the whole form and calls sendRequest() only when it passes.
 */
#include "app/account/auth_components.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/account/login_controller.h"
#include "app/cloud/auth_status_repository.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/edition_artwork.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr double kLogoHeightPercent = 16;
constexpr double kColumnWidthFraction = 0.75;
constexpr int kInfoButtonSize = 20;
constexpr const char* kInfoIcon = "assets/icons/Norvell-Icons_Information-No_active.svg";

} // namespace

// Looked up in the QWizard context, so an installed Qt translation can supply the word; without
// one, translate() returns the source text.
QString backLabel() {
    return QCoreApplication::translate("QWizard", "Back");
}

// The accent colour is written into the string at the time of the call, so a style set earlier
// keeps its colour until the caller asks again.
QString linkButtonStyle(bool underlined) {
    return QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                          " text-decoration: %2; padding: 0px; }")
        .arg(currentTheme().accent().name(),
             underlined ? QStringLiteral("underline") : QStringLiteral("none"));
}

EyeButton::EyeButton(QWidget* parent) : QToolButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // A click leaves the focus and the cursor in the text field, and Tab passes the eye by.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
}

void EyeButton::setShowsHidden(bool hidden) {
    m_hidden = hidden;
    update();
}

void EyeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(iconTint(this), 1.6);
    painter.setPen(pen);
    // In a button 24 by 24 the box is 16 wide and 10 high, centred at 12, 12. The control points
    // lie 6 above and below the box, at heights 1 and 23; a quadratic curve goes half the way
    // towards its control point, so the lids peak at 6.5 and 17.5. The pupil's radius is 3.5.
    const QRectF box = QRectF(rect()).adjusted(4, 7, -4, -7);
    QPainterPath eye;
    eye.moveTo(box.left(), box.center().y());
    eye.quadTo(box.center().x(), box.top() - box.height() * 0.6, box.right(), box.center().y());
    eye.quadTo(box.center().x(), box.bottom() + box.height() * 0.6, box.left(), box.center().y());
    painter.drawPath(eye);
    const double radius = box.height() * 0.35;
    painter.drawEllipse(box.center(), radius, radius);
    if (m_hidden) {
        painter.drawLine(QPointF(box.left() + 1, box.bottom() + 4), QPointF(box.right() - 1, box.top() - 4));
    }
}

CheckedTextField::CheckedTextField(bool withEye, QWidget* parent)
    : QWidget(parent), m_label(new QLabel), m_field(new QLineEdit), m_message(new QLabel) {
    // Label and message are hidden explicitly, so showing the parent does not show them; they
    // appear once they have text.
    m_label->setVisible(false);
    m_message->setVisible(false);
    m_message->setWordWrap(true);
    followTheme(m_message, [this] {
        QPalette colours = m_message->palette();
        colours.setColor(QPalette::WindowText, currentTheme().scheme.error);
        m_message->setPalette(colours);
        m_message->setFont(currentTheme().font(currentTheme().text.bodySmall));
    });
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_field, 1);
    if (withEye) {
        m_eye = new EyeButton;
        row->addWidget(m_eye);
        // Comes after m_eye is set, so that the echo mode and the drawn eye agree from the start.
        // A field without an eye keeps its plain echo mode.
        setTextHidden(true);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_label);
    column->addLayout(row);
    column->addWidget(m_message);
}

void CheckedTextField::setLabelText(const QString& text) {
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

void CheckedTextField::setTextHidden(bool hidden) {
    m_field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    if (m_eye != nullptr) {
        m_eye->setShowsHidden(hidden);
    }
}

// A field without a check counts as valid. Typing does not run the check, so a message that is
// showing stays until the next validation.
bool CheckedTextField::validate() {
    const QString problem = m_check ? m_check(m_field->text()) : QString();
    m_message->setText(problem);
    m_message->setVisible(!problem.isEmpty());
    return problem.isEmpty();
}

bool AuthForm::validate() const {
    bool valid = true;
    for (auto* field : m_fields) {
        // Calling validate() first keeps && from skipping fields after a failure, so all problems
        // show at once. A form with no fields is valid.
        valid = field->validate() && valid;
    }
    return valid;
}

AuthPageHeader::AuthPageHeader(QWidget* parent) : QWidget(parent), m_title(new QLabel) {
    m_title->setAlignment(Qt::AlignCenter);
    followTheme(m_title,
                [this] { m_title->setFont(currentTheme().font(currentTheme().text.headlineSmall)); });
    followLanguage(this, [this] { m_title->setText(localizationsOf(this).welcomeTo()); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_title);
    const QString logo = editionLogoAsset();
    // Without a valid asset m_logo stays null, which fitLogo() checks.
    if (svgAssetValid(logo)) {
        m_logo = new SvgIcon(logo, svgAssetSize(logo), false);
        column->addWidget(m_logo, 0, Qt::AlignHCenter);
    }
}

void AuthPageHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitLogo();
}

void AuthPageHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLogo();
}

void AuthPageHeader::fitLogo() {
    if (m_logo == nullptr) {
        return;
    }
    const int height = std::max(1, static_cast<int>(percentOfScreenHeight(this, kLogoHeightPercent)));
    // Starts from the asset's own size each time, so rounding does not add up over resizes. If 16
    // percent of the screen height is 160 and the asset is 200 by 100, a header 600 wide gives 320
    // by 160, and one 240 wide gives 240 by 120.
    QSize size = svgAssetSize(m_logo->assetPath());
    size.scale(QSize(std::max(1, width()), height), Qt::KeepAspectRatio);
    m_logo->setFixedSize(size);
}

EmailField::EmailField(LoginController& controller, QWidget* parent) : CheckedTextField(false, parent) {
    field()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    setCheck([this](const QString& text) {
        const auto& l10n = localizationsOf(this);
        if (text.isEmpty()) {
            return l10n.pleaseEnterYourEmail();
        }
        return isSignInEmail(text) ? QString() : l10n.enterValidEmailAddress();
    });
    followLanguage(this, [this] {
        const auto& l10n = localizationsOf(this);
        setLabelText(l10n.emailAddress());
        field()->setPlaceholderText(l10n.emailHint());
    });
    connect(field(), &QLineEdit::textEdited, this,
            [&controller](const QString& text) { controller.add(EmailChanged{text.toStdString()}); });
}

PasswordField::PasswordField(LoginController& controller, QWidget* parent) : CheckedTextField(true, parent) {
    setCheck([this](const QString& text) {
        return text.isEmpty() ? localizationsOf(this).pleaseEnterYourPassword() : QString();
    });
    followLanguage(this, [this] {
        const QString password = localizationsOf(this).password();
        setLabelText(password);
        field()->setPlaceholderText(password);
    });
    // The hide flag is the field's own.
    connect(eyeButton(), &QToolButton::clicked, this, [this] { setTextHidden(!eyeButton()->showsHidden()); });
    connect(field(), &QLineEdit::textEdited, this,
            [&controller](const QString& text) { controller.add(PasswordChanged{text.toStdString()}); });
}

ConfirmPasswordField::ConfirmPasswordField(LoginController& controller, QWidget* parent)
    : CheckedTextField(true, parent) {
    // The comparison is with the password in the controller's state, put there by PasswordField's
    // edits, so both fields have to be built with the same controller.
    setCheck([this, &controller](const QString& text) {
        const auto& l10n = localizationsOf(this);
        if (text.isEmpty()) {
            return l10n.pleaseEnterYourPassword();
        }
        return text.toStdString() == controller.state().password ? QString() : l10n.passwordsDoNotMatch();
    });
    followLanguage(this, [this] { field()->setPlaceholderText(localizationsOf(this).confirmPassword()); });
    connect(eyeButton(), &QToolButton::clicked, this, [this] { setTextHidden(!eyeButton()->showsHidden()); });
    connect(field(), &QLineEdit::textEdited, this, [&controller](const QString& text) {
        controller.add(ConfirmPasswordChanged{text.toStdString()});
    });
}

// The text sits in a label of its own because a QCheckBox does not wrap its text.
AuthCheckbox::AuthCheckbox(QWidget* parent) : QWidget(parent), m_box(new QCheckBox), m_text(new QLabel) {
    m_text->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_box);
    row->addWidget(m_text, 1);
}

StayLoggedInCheckbox::StayLoggedInCheckbox(LoginController& controller, QWidget* parent)
    : AuthCheckbox(parent) {
    followLanguage(this, [this] { m_text->setText(localizationsOf(this).rememberMe()); });
    const auto show = [this, &controller] {
        // setChecked() emits toggled when the value changes, which would send StayLoggedInToggled
        // as if the user had clicked. The blocker lets the box follow the state without sending an
        // event back.
        const QSignalBlocker quiet(m_box);
        m_box->setChecked(controller.state().stayLoggedIn);
    };
    show();
    connect(&controller, &StateControllerBase::stateChanged, this, show);
    connect(m_box, &QCheckBox::toggled, this, [&controller] { controller.add(StayLoggedInToggled{}); });
}

SaveDataToCloudCheckbox::SaveDataToCloudCheckbox(LoginController& controller, QWidget* parent)
    : AuthCheckbox(parent), m_info(new QToolButton) {
    m_info->setAutoRaise(true);
    m_info->setFixedSize(kInfoButtonSize, kInfoButtonSize);
    m_info->setIconSize(QSize(kInfoButtonSize - 4, kInfoButtonSize - 4));
    followTheme(m_info, [this] {
        // Rendered in device pixels: the icon is 16 by 16, so a ratio of 2 asks for 32 by 32. The
        // tint is part of the image, so a theme change needs a new one.
        m_info->setIcon(QIcon(QPixmap::fromImage(
            renderSvgAsset(kInfoIcon, m_info->iconSize() * devicePixelRatio(), iconTint(this)))));
    });
    auto* row = qobject_cast<QHBoxLayout*>(layout());
    // AuthCheckbox gave the text the spare width. Adding it again without a stretch puts the info
    // button next to it and leaves the spare width to the end of the row.
    row->removeWidget(m_text);
    row->addWidget(m_text);
    row->addWidget(m_info);
    row->addStretch(1);
    followLanguage(this, [this] { m_text->setText(localizationsOf(this).saveDataToCloudText()); });
    const auto show = [this, &controller] {
        const QSignalBlocker quiet(m_box);
        m_box->setChecked(controller.state().saveDataToCloud);
    };
    show();
    connect(&controller, &StateControllerBase::stateChanged, this, show);
    connect(m_box, &QCheckBox::toggled, this,
            [&controller](bool checked) { controller.add(SaveDataToCloudSelected{checked}); });
    connect(m_info, &QToolButton::clicked, this, [this] {
        showAppDialog(this, new InfoDialog(&AppLocalizations::saveDataToCloudText, &AppLocalizations::cloudStorageInfo));
    });
}

AuthSubmitButton::AuthSubmitButton(LoginController& controller, std::function<QString()> label,
                                   std::function<void()> submit, QWidget* parent)
    : QWidget(parent), m_stack(new QStackedWidget), m_button(new QPushButton),
      m_indicator(new LoadingIndicator) {
    followTheme(m_button, [this] { m_button->setStyleSheet(filledButtonStyle(this)); });
    followLanguage(this, [this, label = std::move(label)] { m_button->setText(label()); });
    // Page 0 is the button and page 1 the indicator. A stack's size hint covers its larger page,
    // so swapping them does not shift the form, and the button cannot be clicked while loading.
    m_stack->addWidget(m_button);
    auto* indicatorBox = new QWidget;
    auto* centre = new QHBoxLayout(indicatorBox);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(m_indicator, 0, Qt::AlignCenter);
    m_stack->addWidget(indicatorBox);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    const auto show = [this, &controller] {
        m_stack->setCurrentIndex(controller.state().status == ProcessStatus::loading ? 1 : 0);
    };
    show();
    connect(&controller, &StateControllerBase::stateChanged, this, show);
    connect(m_button, &QPushButton::clicked, this, [submit = std::move(submit)] { submit(); });
}

AuthBackButton::AuthBackButton(QWidget* parent) : QPushButton(parent) {
    followTheme(this, [this] { setStyleSheet(filledButtonStyle(this)); });
    setText(backLabel());
    connect(this, &QPushButton::clicked, this, [this] { navigateBack(this); });
}

// Each page has a LoginController of its own, unlike the account dialogs with their shared
// controller. Strong focus lets the page itself hold the focus, which opened() and submit() rely
// on.
AuthFormPage::AuthFormPage(QWidget* parent)
    : Page(parent), m_controller(std::make_unique<LoginController>(provided<AuthStatusRepository>(parent))) {
    setFocusPolicy(Qt::StrongFocus);
}

// Defined here, where login_controller.h is included, because destroying the unique_ptr needs the
// complete LoginController type.
AuthFormPage::~AuthFormPage() = default;

// The equal stretches keep the column centred. Unlike AccountDialog::finish(), this does not call
// stateChanged() itself, so a page hears of the state from the first change on.
void AuthFormPage::finish(QWidget* content) {
    m_column = content;
    auto* layout = new QHBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(content);
    layout->addStretch(1);
    connect(m_controller.get(), &StateControllerBase::stateChanged, this, [this] { stateChanged(); });
}

void AuthFormPage::opened() {
    setFocus(Qt::OtherFocusReason);
}

void AuthFormPage::submit() {
    // Moves the focus from a widget inside the page to the page itself. A focus elsewhere, or
    // already on the page, is left alone, since isAncestorOf() is false for it.
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused)) {
        setFocus(Qt::OtherFocusReason);
    }
    if (m_form.validate()) {
        sendRequest();
    }
}

void AuthFormPage::keyPressEvent(QKeyEvent* event) {
    // A QLineEdit does not keep Return to itself, so the key also arrives here from the fields.
    // The keypad's Enter is a different key in Qt and goes on to Page.
    if (event->key() == Qt::Key_Return && !event->modifiers().testFlag(Qt::KeypadModifier)) {
        submit();
        return;
    }
    Page::keyPressEvent(event);
}

void AuthFormPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPageBackground(painter, rect());
}

void AuthFormPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // A resize can come before finish() has set the column. The cast drops the fraction: 0.75 of
    // 801 is 600.75 and gives 600.
    if (m_column != nullptr) {
        m_column->setFixedWidth(static_cast<int>(width() * kColumnWidthFraction));
    }
}

} // namespace hc
