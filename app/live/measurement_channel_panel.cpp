/*
 * Builds the dialog in which the user names a new live recording, sets its reading interval and
 * picks a connected device, and hands the result to the measurement controller. The device list
 * comes from the device manager's state; showDevices rebuilds the device area from it and from
 * m_chosen, so choosing, clearing and a changed list go through that one function. Pressing start
 * repeats the checks, builds the model and closes the dialog with it as the result.
 * openNewMeasurementDialog receives that result and turns it into controller events; a narrow
 * window gets a notice instead of the form.
 */
#include "app/live/measurement_channel_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <limits>

#include "app/base/errors.h"
#include "app/l10n/localization_scope.h"
#include "app/link/device_manager_controller.h"
#include "app/live/customer_dropdown.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/new_live_measurement.h"
#include "app/protocol/startup_assets.h"
#include "app/ui/app_scope.h"
#include "app/ui/clear_layout.h"
#include "app/ui/components/device_info_rows.h"
#include "app/ui/components/expansion_tile.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QString kMeasuringIcon = QStringLiteral("assets/icons/Norvell-Icons_Measuring-Active.svg");
constexpr int kHeadingIconSize = 35;
constexpr int kEntryIconSize = 24;
constexpr int kListMaxHeight = 150;
constexpr double kNoDevicesHeightPercent = 40;
// The unit box is filled in this order and its index is used to look up the unit here, so the
// order of the two must stay the same.
const char* const kTimeUnits[] = {"s", "min", "h"};
// The polling timer's longest period.
constexpr std::int64_t kLongestPeriodMs = std::numeric_limits<std::int32_t>::max();

// Starts hidden: the label takes up no room in the form until a check fails and shows it.
QLabel* messageLabel() {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setVisible(false);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, currentTheme().scheme.error);
    label->setPalette(colours);
    return label;
}

// The name on at most two lines.
QLabel* nameLabel(const DeviceModel& device) {
    auto* label = new QLabel(QString::fromStdString(device.name()));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2);
    // A name that needs more than two lines is cut by the height limit above, so the tooltip
    // carries the full text.
    label->setToolTip(label->text());
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

// The checks run from cheap to costly: empty text is missing, text that is not a whole positive
// number is invalid, and only then is the number converted with its unit and held against the
// timer's limit. Both the message under the field and start() rely on this answer.
IntervalProblem intervalProblem(const QString& text, const std::string& timeUnit) {
    if (text.isEmpty()) {
        return IntervalProblem::missing;
    }
    const std::string digits = text.toStdString();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The parse must consume the whole text: "12a" stops at the "a" and is invalid, as are "0" and
    // a number too large for 64 bits, while "007" reads as 7.
    if (error != std::errc() || end != digits.data() + digits.size() || value <= 0) {
        return IntervalProblem::invalid;
    }
    // The limit depends on the unit as well as the number. It is 2,147,483,647 ms, a little under
    // 25 days, so 596 hours (2,145,600,000 ms) fit and 597 hours (2,149,200,000 ms) do not. A
    // conversion that throws RangeError counts as invalid too, which keeps the exception out of
    // the signal handlers that call this.
    try {
        if (readingIntervalOf(value, timeUnit).intervalMs > kLongestPeriodMs) {
            return IntervalProblem::invalid;
        }
    } catch (const RangeError&) {
        return IntervalProblem::invalid;
    }
    return IntervalProblem::none;
}

// Works by exclusion: a device whose model is not known counts as supported, and only a model on
// the unsupported list is refused.
bool supportsLiveMeasurement(const DeviceModel& device) {
    const std::optional<Device> model = device.device();
    const auto& unsupported = liveMeasurementUnsupportedModels();
    return !model || std::find(unsupported.begin(), unsupported.end(), *model) == unsupported.end();
}

MeasurementChannelPanel::MeasurementChannelPanel(QWidget* parent)
    : QFrame(parent), m_heading(new QLabel), m_noDevices(new QLabel), m_form(new QWidget),
      m_title(new QLineEdit), m_titleMessage(messageLabel()), m_interval(new QLineEdit(QStringLiteral("1"))),
      m_intervalMessage(messageLabel()), m_unit(new QComboBox),
      m_customer(new CustomerDropdown(std::nullopt,
                                      [this](const CustomerEntry& entry) { m_customerEntry = entry; })),
      m_devicesArea(new QWidget), m_cancel(new QPushButton), m_start(new QPushButton) {
    // The style sheet below selects the panel by this name, so the background and rounded corners
    // apply to the panel and not to the frames inside it. The two must be changed together.
    setObjectName(QStringLiteral("MeasurementChannelPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 16, 20);
    layout->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->addWidget(new SvgIcon(kMeasuringIcon, QSize(kHeadingIconSize, kHeadingIconSize), true));
    m_heading->setTextFormat(Qt::PlainText);
    heading->addWidget(m_heading);
    heading->addStretch(1);
    auto* close = new CloseIconButton([this] { navigateBack(this); });
    markDialogCloseButton(close);
    heading->addWidget(close);
    layout->addLayout(heading);

    m_noDevices->setTextFormat(Qt::PlainText);
    m_noDevices->setAlignment(Qt::AlignCenter);
    m_noDevices->setFixedSize(kNoticeContentWidth,
                              static_cast<int>(percentOfScreenHeight(this, kNoDevicesHeightPercent)));
    layout->addWidget(m_noDevices, 0, Qt::AlignHCenter);

    m_form->setFixedWidth(kNoticeContentWidth);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_title);
    column->addWidget(m_titleMessage);
    auto* intervalRow = new QHBoxLayout;
    auto* intervalColumn = new QVBoxLayout;
    intervalColumn->addWidget(m_interval);
    intervalColumn->addWidget(m_intervalMessage);
    intervalRow->addLayout(intervalColumn, 3);
    intervalRow->addSpacing(10);
    // Aligned to the top so that the unit box stays level with the interval field when the message
    // appears under the field.
    intervalRow->addWidget(m_unit, 1, Qt::AlignTop);
    column->addLayout(intervalRow);
    // Held in the form but not offered: its customers are samples, so a new recording has none.
    m_customer->setVisible(false);
    column->addWidget(m_customer);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // showDevices casts this area's layout back to QVBoxLayout without a check, so the type must
    // not change here alone.
    auto* devicesColumn = new QVBoxLayout(m_devicesArea);
    devicesColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_devicesArea);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel, 1);
    buttons->addSpacing(10);
    buttons->addWidget(m_start, 1);
    column->addSpacing(6);
    column->addLayout(buttons);
    layout->addWidget(m_form, 0, Qt::AlignHCenter);

    // Only digits can be typed.
    m_interval->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_interval));
    // Only a hint for on-screen keyboards; the validator is what restricts the typing. Neither
    // limits the length, so a number can still be too large and intervalProblem has to catch it.
    m_interval->setInputMethodHints(Qt::ImhDigitsOnly);
    for (const char* unit : kTimeUnits) {
        m_unit->addItem(QString::fromLatin1(unit));
    }
    // The signal comes only from a choice by the user, not from a change made in code. The
    // interval is checked again because the same number can fit one unit and exceed the limit in
    // another.
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        m_timeUnit = kTimeUnits[index];
        checkInterval();
    });
    connect(m_interval, &QLineEdit::textChanged, this, [this] { checkInterval(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { navigateBack(this); });
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });

    followTheme(this, [this] {
        const auto& theme = currentTheme();
        setStyleSheet(
            QStringLiteral("QFrame#MeasurementChannelPanel { background-color: %1; border-radius: %2px; }")
                .arg(theme.scheme.surface.name())
                .arg(theme.cornerRadius));
        m_heading->setFont(theme.font(theme.text.titleLarge));
        m_cancel->setStyleSheet(filledButtonStyle(this));
        // The start button's look depends on the choice as well as the theme, so showDevices sets
        // the same style whenever the choice may have changed.
        m_start->setStyleSheet(m_chosen ? outlinedAccentButtonStyle(this) : outlinedButtonStyle(this));
    });
    followLanguage(this, [this] { applyTexts(); });
    connect(&provided<DeviceManagerController>(this), &StateControllerBase::stateChanged, this, [this] {
        // The manager's state can change without its device list changing. Rebuilding only on a
        // real difference from the list last shown keeps the entries, their scroll position and
        // the focus in place otherwise.
        if (m_shownDevices != provided<DeviceManagerController>(this).state().devices) {
            showDevices();
        }
    });
}

void MeasurementChannelPanel::applyTexts() {
    const auto& l10n = localizationsOf(this);
    m_heading->setText(l10n.newMeasurement());
    m_noDevices->setText(l10n.noConnectedDevices());
    m_title->setPlaceholderText(l10n.title());
    m_titleMessage->setText(l10n.pleaseEnterTitle());
    m_interval->setPlaceholderText(l10n.interval());
    m_interval->setToolTip(l10n.interval());
    m_cancel->setText(l10n.cancel());
    m_start->setText(l10n.start());
    // The interval message and the device area take their texts from the catalog when they are
    // filled, so both are filled again here to follow the language.
    checkInterval();
    showDevices();
}

// Only updates the message and blocks nothing; start() asks intervalProblem itself before it goes
// on.
void MeasurementChannelPanel::checkInterval() {
    const auto& l10n = localizationsOf(this);
    switch (intervalProblem(m_interval->text(), m_timeUnit)) {
    case IntervalProblem::none:
        m_intervalMessage->setVisible(false);
        return;
    case IntervalProblem::missing:
        m_intervalMessage->setText(l10n.pleaseEnterValue());
        break;
    case IntervalProblem::invalid:
        m_intervalMessage->setText(l10n.enterValidValue());
        break;
    }
    m_intervalMessage->setVisible(true);
}

// Rebuilds the whole device area: the chosen device with its details on top, then the expandable
// list of the others. With no device connected the notice replaces the form, but the title,
// interval and choice stay in their members and are there again when a device returns.
void MeasurementChannelPanel::showDevices() {
    const auto& l10n = localizationsOf(this);
    const std::vector<DeviceModel>& connected = provided<DeviceManagerController>(this).state().devices;
    m_shownDevices = connected;
    m_noDevices->setVisible(connected.empty());
    m_form->setVisible(!connected.empty());

    // Must be read before the layout is cleared, since the old list tile goes with it. The new
    // tile gets the same state, so an open list stays open when a device comes or goes.
    const bool wasExpanded = m_listTile != nullptr && m_listTile->isExpanded();
    auto* column = static_cast<QVBoxLayout*>(m_devicesArea->layout());
    clearLayout(column);
    // These point at widgets that were just cleared away. The chosen tile and its button are made
    // again only when there is a choice, so without the reset they would be left dangling.
    m_chosenTile = nullptr;
    m_clearChoice = nullptr;
    m_entries.clear();

    if (m_chosen) {
        auto* head = new QWidget;
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(nameLabel(*m_chosen), 1);
        m_clearChoice = new SvgIconButton(QString::fromLatin1(kRemoveIconAsset), kEntryIconSize,
                                          [this] { clearChoice(); });
        // A chosen device that is not available only gets a differently drawn icon. The button
        // stays enabled, so the choice can still be taken back.
        if (!m_chosen->isAvailable()) {
            m_clearChoice->setIcon(QIcon(QPixmap::fromImage(renderSvgAsset(
                QString::fromLatin1(kRemoveIconAsset), QSize(kEntryIconSize, kEntryIconSize)))));
        }
        m_clearChoice->setToolTip(l10n.removeSelection());
        row->addWidget(m_clearChoice);
        m_chosenTile = new ExpansionTile(head, buildDeviceInfoRows(*m_chosen));
        m_chosenTile->setObjectName(QStringLiteral("chosenDevice"));
        column->addWidget(m_chosenTile);
    }

    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    for (const DeviceModel& device : connected) {
        if (m_chosen && *m_chosen == device) {
            continue;
        }
        const bool supported = supportsLiveMeasurement(device);
        // Both conditions are needed, but only a missing support is explained by a subtitle; a
        // supported device that is not available is just shown disabled.
        const bool enabled = supported && device.isAvailable();
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("deviceEntry"));
        auto* entryRow = new QHBoxLayout(entry);
        entryRow->setContentsMargins(4, 2, 0, 2);
        auto* texts = new QVBoxLayout;
        texts->addWidget(nameLabel(device));
        if (!supported) {
            auto* subtitle = new QLabel(l10n.liveMeasurementNotSupportedText());
            subtitle->setObjectName(QStringLiteral("subtitle"));
            subtitle->setWordWrap(true);
            texts->addWidget(subtitle);
        }
        entryRow->addLayout(texts, 1);
        // The callback holds its own copy of the device, so it does not depend on the controller's
        // list, which may have changed by the time of the click.
        auto* add = new SvgIconButton(QString::fromLatin1(kAddIconAsset), kEntryIconSize,
                                      [this, device] { choose(device); });
        add->setObjectName(QStringLiteral("addButton"));
        add->setToolTip(l10n.selectDevice());
        add->setEnabled(enabled);
        entryRow->addWidget(add);
        entry->setEnabled(enabled);
        listColumn->addWidget(entry);
        m_entries.push_back(entry);
    }
    // Takes up the spare height, so a few entries stay together at the top instead of being spread
    // over the scroll area.
    listColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setMaximumHeight(kListMaxHeight);

    m_listTitle = new QLabel;
    m_listTitle->setTextFormat(Qt::PlainText);
    if (!m_chosen) {
        m_listTitle->setText(l10n.selectDevice());
    } else {
        // The count includes the chosen device: with one connected device the title says there is
        // no other, with two it offers a change.
        m_listTitle->setText(connected.size() == 1 ? l10n.noOtherDeviceAvailable() : l10n.changeDevice());
    }
    m_listTile = new ExpansionTile(m_listTitle, scroll);
    m_listTile->setObjectName(QStringLiteral("deviceList"));
    m_listTile->setExpanded(wasExpanded);
    column->addWidget(m_listTile);

    m_start->setEnabled(m_chosen.has_value());
    m_start->setStyleSheet(m_chosen ? outlinedAccentButtonStyle(this) : outlinedButtonStyle(this));

    // Controls made now would come last in the Tab order: they go between the interval and the buttons,
    // where they are on screen.
    QWidget* previous = m_unit;
    for (QWidget* control : m_devicesArea->findChildren<QWidget*>()) {
        // Tests the whole flag because focus policies are bit combinations: a strong focus policy
        // contains the Tab bit, a click-only one does not.
        if ((control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    // Closes the chain from the unit box over the device controls to cancel and start. If no
    // control was found, `previous` is still the unit box and cancel follows it directly.
    QWidget::setTabOrder(previous, m_cancel);
    QWidget::setTabOrder(m_cancel, m_start);
}

void MeasurementChannelPanel::choose(const DeviceModel& device) {
    // Copied before the rebuild: `device` refers to the copy inside the pressed entry's callback,
    // and the rebuild clears that entry away.
    m_chosen = device;
    showDevices();
}

void MeasurementChannelPanel::clearChoice() {
    m_chosen.reset();
    showDevices();
}

// Runs the title and interval checks before returning, so a user with both fields wrong sees both
// messages at once. The title message is updated only here, so it does not show while the form is
// still being filled in.
void MeasurementChannelPanel::start() {
    const bool titleValid = !m_title->text().isEmpty();
    m_titleMessage->setVisible(!titleValid);
    checkInterval();
    if (!titleValid || intervalProblem(m_interval->text(), m_timeUnit) != IntervalProblem::none ||
        !m_chosen) {
        return;
    }
    // The check above has already parsed this text and converted it with the same unit, so the
    // number is in range here and the conversion's result is within the timer's limit.
    const ReadingInterval interval = readingIntervalOf(m_interval->text().toLongLong(), m_timeUnit);
    LiveMeasurementModel model = newLiveMeasurement(DateTime::now(), m_title->text().toStdString(),
                                                    m_customerEntry, *m_chosen, interval);
    // Closing with a value is what marks success: the cancel and close buttons navigate back
    // without one, and openNewMeasurementDialog tells the cases apart by that.
    navigateBack(this, QVariant::fromValue(model));
}

NewMeasurementNarrowPanel::NewMeasurementNarrowPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("NewMeasurementNarrowPanel"));
    followTheme(this, [this] {
        setStyleSheet(
            QStringLiteral("QFrame#NewMeasurementNarrowPanel { background-color: %1; border-radius: %2px; }")
                .arg(currentTheme().scheme.surface.name())
                .arg(currentTheme().cornerRadius));
    });
    auto* text = new QLabel;
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedWidth(kNoticeContentWidth);
    followLanguage(text, [text] { text->setText(localizationsOf(text).functionNotAvailableYet()); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(text, 0, Qt::AlignCenter);
}

NewMeasurementDialog::NewMeasurementDialog(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WindowWidthSwitch([] { return new NewMeasurementNarrowPanel; },
                                            [] { return new MeasurementChannelPanel; }));
}

// Searches the children on each call instead of keeping a pointer, because the width switch
// decides which panel exists. The result is null while there is no measuring panel, so callers
// must check it.
MeasurementChannelPanel* NewMeasurementDialog::panel() const {
    return findChild<MeasurementChannelPanel*>();
}

void openNewMeasurementDialog(QWidget* from, LiveMeasurementController& controller, bool barrierDismissible,
                              std::function<void()> closed) {
    // The dialog finishes later, when the controller may already be gone. The guarded pointer
    // becomes null in that case, and the events are then skipped.
    QPointer<LiveMeasurementController> target(&controller);
    showAppDialog(from, new NewMeasurementDialog, barrierDismissible)
        .then([target, closed = std::move(closed)](const QVariant& result) {
            // Runs first and whatever the outcome, so the caller learns of the closing even when
            // the dialog was cancelled or the controller no longer exists.
            if (closed) {
                closed();
            }
            if (!target) {
                return;
            }
            // Sent for a cancelled dialog too, so the prompt does not stay marked as open in the
            // controller. The recording follows as a second event, and only when the result holds
            // a model; an empty result does not convert to one.
            target->add(NewMeasurementPromptChanged{false});
            if (result.canConvert<LiveMeasurementModel>()) {
                target->add(MeasurementAdded{result.value<LiveMeasurementModel>()});
            }
        });
}

} // namespace hc
