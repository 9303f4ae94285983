/*
 * Shows the start condition, stop condition and sampling rate from a controller's state and sends
 * the user's choices to it as events. The first showEvent hands rebuild to followLanguage; later
 * state changes rebuild the rows unless they differ just in the data of a limit or duration
 * condition or in the write status. m_startForm and m_stopForm point to the limit fields of the
 * last built rows, so that save can validate them. save then launches a coroutine that awaits the
 * controller's saving and closes the dialog when it succeeds.
 */
#include "app/records_screens/data_logger_sampling_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/base/launch.h"
#include "app/base/semantic_version.h"
#include "app/l10n/localization_scope.h"
#include "app/records_screens/data_logger_dialog_parts.h"
#include "app/ui/clear_layout.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kSaveButtonWidth = 150;

// Paired by index with both code lists in samplingRateTable, so a rate added here needs a code at
// the same place in each of them.
const std::vector<int> kRates = {5, 10, 20, 50, 60, 100, 400, 1200, 2400, 4800, 7200};

// The state less the texts typed into the limit and duration fields, which need no new rows, and less a
// refusal's report.
DataLoggerSamplingState layoutOf(DataLoggerSamplingState state) {
    for (auto* condition : {&state.startCondition, &state.stopCondition}) {
        // An absent condition is left alone. The mode stays in the comparison, so switching it
        // rebuilds, and so does a new date and time, which the button has to show. A limit going
        // from 5 to 50 compares equal and keeps its field.
        if (*condition &&
            ((*condition)->mode == DataLoggerMode::limit || (*condition)->mode == DataLoggerMode::duration)) {
            (*condition)->additionalData = std::monostate{};
        }
    }
    state.writeStatus = ProcessStatus::initial;
    return state;
}

// The limit field's first text: the condition's text, else its number with two decimals; empty for a
// limit the gauge did not give.
QString initialLimitText(const LoggingCondition& condition) {
    if (const auto* text = std::get_if<std::string>(&condition.additionalData)) {
        return QString::fromStdString(*text);
    }
    // 12.5 becomes "12.50" and 3.14159 becomes "3.14". Data that is neither text nor a number,
    // such as a date and time, gives an empty text.
    const auto* number = std::get_if<double>(&condition.additionalData);
    return number ? QString::number(*number, 'f', 2) : QString();
}

} // namespace

std::vector<SamplingRateCode> samplingRateTable(const std::string& firmware) {
    static const std::vector<int> laterCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    static const std::vector<int> earlierCodes = {1, 2, 4, 5, 6, 7, 8, 9, 16, 17, 18};
    // Strictly newer: 1.9.9 itself still takes the earlier codes and 2.0.0 takes the later ones.
    // The rate 60, at index 4, has code 6 in the earlier list and code 4 in the later one.
    const bool later = SemanticVersion::parse(firmware).isNewerThan(SemanticVersion{1, 9, 9});
    const auto& codes = later ? laterCodes : earlierCodes;
    std::vector<SamplingRateCode> table;
    for (std::size_t i = 0; i < kRates.size(); ++i) {
        table.push_back({kRates[i], codes[i]});
    }
    return table;
}

DataLoggerSamplingDialog::DataLoggerSamplingDialog(std::unique_ptr<DataLoggerSamplingController> controller,
                                                   QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("dataLoggerSamplingDialog"));
    setAutoFillBackground(true);
    connect(m_controller.get(), &StateControllerBase::stateChanged, this, [this] {
        // Nothing is lost by returning, since the first rebuild reads the state as it is then.
        if (!m_built) {
            return;
        }
        if (m_controller->state().writeStatus == ProcessStatus::failure) {
            showErrorSnackBar(this, localizationsOf(this).errorCheckDeviceConnection());
        }
        // An edited limit goes to the controller and comes back here as a state change. Rebuilding
        // for it would replace the field the user is typing in.
        if (layoutOf(m_controller->state()) != m_shown) {
            rebuild();
        }
    });
}

DataLoggerSamplingDialog::~DataLoggerSamplingDialog() {
    m_controller->close();
}

RouteResult DataLoggerSamplingDialog::open(const QObject* context, ConnectionServiceHolder& holder,
                                           const DeviceModel& device) {
    auto controller = std::make_unique<DataLoggerSamplingController>(holder);
    controller->add(DataLoggerSamplingRequested{device});
    return showAppDialog(context, new DataLoggerSamplingDialog(std::move(controller)));
}

void DataLoggerSamplingDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show registers with followLanguage; showing the dialog again keeps the rows
    // it has.
    if (!m_built) {
        m_built = true;
        followLanguage(this, [this] { rebuild(); });
    }
}

void DataLoggerSamplingDialog::rebuild() {
    const auto& l10n = localizationsOf(this);
    clearLayout(m_layout);
    m_layout->addWidget(loggerTitleRow(this, l10n));
    const auto& state = m_controller->state();
    // Stored ahead of the early returns below, so the loading and failure views are compared with
    // later states too.
    m_shown = layoutOf(state);
    if (state.status == ProcessStatus::loading) {
        auto* box = new QWidget;
        // The indicator alone would make a very low dialog, so the box reserves a fifth of the
        // screen height for it.
        box->setFixedSize(kLoggerContentWidth, static_cast<int>(percentOfScreenHeight(this, 20)));
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(new LoadingIndicator, 0, Qt::AlignCenter);
        m_layout->addWidget(box, 0, Qt::AlignHCenter);
        return;
    }
    if (state.status == ProcessStatus::failure) {
        // Loading and saving report the same failure status. The flag, which save sets and which
        // stays set, chooses the message.
        auto* text = new QLabel(m_saving ? l10n.savingDataFailed() : l10n.loadingDataLoggerSettingsFailed());
        text->setObjectName(QStringLiteral("failureText"));
        text->setWordWrap(true);
        text->setFixedWidth(kLoggerContentWidth);
        m_layout->addWidget(text, 0, Qt::AlignHCenter);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = rows(l10n);
    column->setFixedWidth(kLoggerContentWidth);
    scroll->setWidget(column);
    // The column keeps its own size instead of being fitted to the scroll area, so a column taller
    // than the area scrolls.
    scroll->setWidgetResizable(false);
    scroll->setFixedWidth(kLoggerContentWidth + 2);
    // A short column is shown whole, and a tall one asks for at most 70 percent of the screen
    // height. With 700 pixels as that share, a column of 400 gives 400 and one of 900 gives 700.
    scroll->setMinimumHeight(
        std::min(column->sizeHint().height(), static_cast<int>(percentOfScreenHeight(this, 70))));
    m_layout->addWidget(scroll, 1, Qt::AlignHCenter);
}

QWidget* DataLoggerSamplingDialog::rows(const AppLocalizations& l10n) {
    const auto& state = m_controller->state();
    auto* controller = m_controller.get();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // details sets these only for a limit condition. Without the reset, save could still validate
    // a field from before the mode was changed.
    m_startForm = nullptr;
    m_stopForm = nullptr;

    // A condition the state does not have is shown as manual.
    const DataLoggerMode startMode =
        state.startCondition ? state.startCondition->mode : DataLoggerMode::manual;
    auto* start = modeDropdown(
        l10n, {DataLoggerMode::manual, DataLoggerMode::dateAndTime, DataLoggerMode::limit}, startMode,
        [controller](DataLoggerMode mode) { controller->add(LoggingStartModeSelected{mode}); });
    start->setObjectName(QStringLiteral("startModeDropdown"));
    layout->addWidget(labelledRow(l10n.startConditionText(), start));
    if (auto* part = details(DataLoggerCondition::start, l10n, m_startForm)) {
        part->setObjectName(QStringLiteral("startDetails"));
        layout->addWidget(part);
    }

    const DataLoggerMode stopMode = state.stopCondition ? state.stopCondition->mode : DataLoggerMode::manual;
    auto* stop = modeDropdown(
        l10n, {DataLoggerMode::manual, DataLoggerMode::dateAndTime, DataLoggerMode::limit}, stopMode,
        [controller](DataLoggerMode mode) { controller->add(LoggingStopModeSelected{mode}); });
    stop->setObjectName(QStringLiteral("stopModeDropdown"));
    layout->addWidget(labelledRow(l10n.stopConditionText(), stop));
    if (auto* part = details(DataLoggerCondition::stop, l10n, m_stopForm)) {
        part->setObjectName(QStringLiteral("stopDetails"));
        layout->addWidget(part);
    }

    layout->addWidget(rateRow(l10n));

    auto* save = new QPushButton(l10n.save());
    save->setObjectName(QStringLiteral("saveButton"));
    save->setFixedWidth(kSaveButtonWidth);
    save->setStyleSheet(filledButtonStyle(save));
    // The local button hides the member function of the same name, so the call has to go through
    // this.
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    layout->addSpacing(8);
    layout->addWidget(save, 0, Qt::AlignHCenter);
    return column;
}

QWidget* DataLoggerSamplingDialog::details(DataLoggerCondition which, const AppLocalizations& l10n,
                                           QPointer<NumberField>& form) {
    const auto& state = m_controller->state();
    const auto& slot = which == DataLoggerCondition::start ? state.startCondition : state.stopCondition;
    const LoggingCondition condition = slot.value_or(LoggingCondition{});
    auto* controller = m_controller.get();
    switch (condition.mode) {
    case DataLoggerMode::manual:
        return nullptr;
    case DataLoggerMode::dateAndTime: {
        const auto* date = std::get_if<DateTime>(&condition.additionalData);
        // Without a date in the condition the button starts from the current time. That time is
        // only shown; the controller gets a value once the user has gone through both pickers.
        return rightPart(
            new DateTimeButton(date ? *date : DateTime::now(), [controller, which](const DateTime& chosen) {
                controller->add(LoggingDateTimeSelected{chosen, which});
            }));
    }
    case DataLoggerMode::limit: {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // The empty edited action means that only complete texts reach the controller. While the
        // field shows "-", the state still holds the last complete limit, which is why save
        // validates the field itself.
        form = new NumberField(initialLimitText(condition), QString::fromLatin1(kLimitPattern),
                               l10n.enterValidValue(), {}, [controller, which](const QString& text) {
                                   bool ok = false;
                                   const double limit = QString(text).replace(',', '.').toDouble(&ok);
                                   if (ok) {
                                       controller->add(LoggingLimitEdited{limit, which});
                                   }
                               });
        form->setObjectName(QStringLiteral("limitField"));
        // The condition comes from the controller's state, not from the reduced copy of layoutOf,
        // so no data here means that the state has no limit to show.
        if (std::holds_alternative<std::monostate>(condition.additionalData)) {
            form->edit()->setPlaceholderText(l10n.notAvailable());
        }
        layout->addWidget(form, 1, Qt::AlignTop);
        auto* unit = new QLabel(QString::fromStdString(state.unit));
        unit->setObjectName(QStringLiteral("limitUnit"));
        // Level with the field, not with its invalid-number text.
        unit->setMinimumHeight(form->edit()->sizeHint().height());
        unit->setAlignment(Qt::AlignVCenter);
        layout->addWidget(unit, 0, Qt::AlignTop);
        return rightPart(row);
    }
    // Neither drop-down offers duration, so this mode comes from the state. The drop-down then has
    // no selection, and this text takes the place of a field.
    case DataLoggerMode::duration: {
        auto* text = new QLabel(l10n.notSupported());
        text->setObjectName(QStringLiteral("conditionNotSupported"));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().scheme.error.name()));
        return rightPart(text);
    }
    }
    return nullptr;
}

QWidget* DataLoggerSamplingDialog::rateRow(const AppLocalizations& l10n) {
    const auto& state = m_controller->state();
    std::vector<SamplingRateCode> table;
    // A firmware text that cannot be parsed costs only this row: a label replaces the drop-down
    // and the rest of the dialog is built as usual.
    try {
        table = samplingRateTable(state.device ? state.device->firmware() : std::string());
    } catch (const FormatException&) {
        auto* unavailable = new QLabel(l10n.notAvailable());
        unavailable->setObjectName(QStringLiteral("rateNotAvailable"));
        return labelledRow(l10n.samplingRateText(), unavailable);
    }
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("rateDropdown"));
    box->setStyleSheet(arrowStyle());
    // Lets the open list take about 30 percent of the screen height, counting the font height plus
    // 8 pixels for an entry. With 300 pixels and a font height of 16 that is 300 / 24, so 12
    // entries. The inner limit keeps the divisor above zero, the outer one keeps at least one
    // entry.
    box->setMaxVisibleItems(std::max(1, static_cast<int>(percentOfScreenHeight(this, 30)) /
                                            std::max(1, box->fontMetrics().height() + 8)));
    // Stays -1, which selects nothing, when the state's rate is not in the table.
    int current = -1;
    for (const auto& entry : table) {
        if (entry.rate == state.samplingRate) {
            current = box->count();
        }
        // The entry carries the rate in hertz, not the firmware's code, and the event below passes
        // on that rate.
        box->addItem(QString::number(entry.rate) + " Hz", entry.rate);
    }
    box->setCurrentIndex(current);
    auto* controller = m_controller.get();
    connect(box, &QComboBox::activated, box, [box, controller](int index) {
        controller->add(SamplingRateSelected{box->itemData(index).toInt()});
    });
    return labelledRow(l10n.samplingRateText(), box);
}

void DataLoggerSamplingDialog::save() {
    for (const auto& form : {m_startForm, m_stopForm}) {
        // A pointer is null when its condition has no limit field. The first incomplete field ends
        // the save and shows its invalid-number text; the stop field is looked at only when the
        // start field passes.
        if (form && !form->validate()) {
            return;
        }
    }
    // The fields were checked as texts; this looks at the state as a whole. It comes before the
    // flag is set, so a save that ends here does not change the failure message.
    if (!acceptsConditions(m_controller->state())) {
        return;
    }
    // Set before the launch, because the coroutine starts running at once and a failure it causes
    // may rebuild the dialog, which reads the flag.
    m_saving = true;
    // The dialog and the controller are passed as parameters, since a capture would not outlive
    // this call while the coroutine waits.
    auto saving = [](QPointer<DataLoggerSamplingDialog> self,
                     DataLoggerSamplingController* controller) -> QCoro::Task<> {
        auto savingTask = controller->saveLoggingConditions();
        const bool saved = co_await std::move(savingTask);
        // The user may have closed the dialog during the wait, so the guarded pointer is tested
        // before navigating. When saving did not succeed, the dialog stays open.
        if (saved && self) {
            navigateBack(self);
        }
    };
    launch(saving(this, m_controller.get()), "Saving the data logger conditions");
}

} // namespace hc
