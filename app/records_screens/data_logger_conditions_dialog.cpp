/*
 * Builds the rows of a settings dialog from the controller's state and sends the user's choices
 * back to that controller as events. The first showEvent hands rebuild to followLanguage; a state
 * change before that is ignored. Later changes either rebuild all rows or, when just interval
 * texts, units or the write status differ, update the existing fields through showIntervals.
 * m_shown, the reduced state of the last build, decides between the two.
 */
#include "app/records_screens/data_logger_conditions_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/records_screens/data_logger_dialog_parts.h"
#include "app/ui/clear_layout.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kButtonIconSize = 20;

QPushButton* loggerButton(const QString& text, const char* iconAsset, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    // The icon is rendered to a pixmap in the theme colour of this moment, so another theme shows
    // on it only once the button is built again.
    button->setIcon(QIcon(
        QPixmap::fromImage(renderSvgAsset(QString::fromLatin1(iconAsset), {kButtonIconSize, kButtonIconSize},
                                          currentTheme().scheme.onSecondary))));
    button->setStyleSheet(filledButtonStyle(button));
    return button;
}

// The state as the rows are built for it: a refusal's report alone rebuilds nothing, and the interval
// texts and units are set on the rows they have.
DataLoggerConditionsState layoutOf(DataLoggerConditionsState state) {
    // The parameter is a copy, so the controller's state stays as it is. Two states that differ
    // just in the unit, "s" against "min", come out equal here and lead to showIntervals instead
    // of a rebuild.
    state.writeStatus = ProcessStatus::initial;
    state.samplingIntervalText = nullptr;
    state.timeIntervalText = nullptr;
    state.samplingIntervalUnit.clear();
    state.timeIntervalUnit.clear();
    return state;
}

constexpr const char* kShownIndex = "shownIndex";

// Every choice is written at once and the dialog shows it when the controller has it; until then, and
// for good when the instrument refuses it, the drop-down shows what the controller holds.
void keepShowingState(QComboBox* box) {
    // The index to return to is kept on the box itself, because showIntervals moves it when the
    // state brings another unit.
    box->setProperty(kShownIndex, box->currentIndex());
    // A box at "s" (index 0) on which the user picks "h" (index 2) first sends its event through
    // the handler unitDropdown connected earlier, then goes back to 0 here. showIntervals moves it
    // to 2 once the state holds "h". Setting the index in code does not emit activated, so this
    // handler does not call itself.
    QObject::connect(box, &QComboBox::activated, box,
                     [box] { box->setCurrentIndex(box->property(kShownIndex).toInt()); });
}

QString intervalPattern(const std::string& unit) {
    // Hours admit 1 to 12. The other units, and a unit text that is not known, admit 0 to 59.
    return QString::fromLatin1(unit == "h" ? kHoursPattern : kMinutesPattern);
}

} // namespace

DataLoggerConditionsDialog::DataLoggerConditionsDialog(
    std::unique_ptr<DataLoggerConditionsController> controller, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("dataLoggerConditionsDialog"));
    setAutoFillBackground(true);
    connect(m_controller.get(), &StateControllerBase::stateChanged, this, [this] {
        // There are no rows to update yet. The first rebuild reads the whole state, so a change
        // that arrives earlier is not lost.
        if (!m_built) {
            return;
        }
        if (m_controller->state().writeStatus == ProcessStatus::failure) {
            showErrorSnackBar(this, localizationsOf(this).errorCheckDeviceConnection());
        }
        // Reached after a refused write too: with an equal layout, showIntervals then brings the
        // fields and units back in line with the state.
        if (layoutOf(m_controller->state()) != m_shown) {
            rebuild();
        } else {
            showIntervals();
        }
    });
}

DataLoggerConditionsDialog::~DataLoggerConditionsDialog() {
    m_controller->close();
}

RouteResult DataLoggerConditionsDialog::open(const QObject* context, ConnectionServiceHolder& holder,
                                             const DeviceModel& device) {
    auto controller = std::make_unique<DataLoggerConditionsController>(holder);
    // The request goes out before the dialog exists. Whatever state the controller has reached by
    // the first show is what the first rebuild reads.
    controller->add(DataLoggerConditionsRequested{device});
    return showAppDialog(context, new DataLoggerConditionsDialog(std::move(controller)));
}

void DataLoggerConditionsDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown more than once; the flag keeps the language registration to a single
    // one.
    if (!m_built) {
        m_built = true;
        followLanguage(this, [this] { rebuild(); });
    }
}

void DataLoggerConditionsDialog::rebuild() {
    const auto& l10n = localizationsOf(this);
    clearLayout(m_layout);
    // The entries are raw pointers to fields that clearLayout has just taken away. They must go
    // before numberRow adds the new ones, or showIntervals would write to the old fields.
    m_numberRows.clear();
    m_layout->addWidget(loggerTitleRow(this, l10n));
    const auto& state = m_controller->state();
    // Taken from the same state the rows are built from, so the next change is compared with what
    // is on the screen.
    m_shown = layoutOf(state);
    QWidget* content = nullptr;
    if (state.status == ProcessStatus::loading) {
        content = new LoadingIndicator;
    } else if (state.status == ProcessStatus::failure) {
        auto* text = new QLabel(l10n.loadingDataLoggerSettingsFailed());
        text->setObjectName(QStringLiteral("failureText"));
        text->setWordWrap(true);
        content = text;
    } else {
        content = rows(l10n);
    }
    // The same width for the loading, failure and row content, so the dialog does not change width
    // between them.
    content->setFixedWidth(kLoggerContentWidth);
    m_content = content;
    m_layout->addWidget(content, 0, Qt::AlignHCenter);
}

QWidget* DataLoggerConditionsDialog::rows(const AppLocalizations& l10n) {
    const auto& state = m_controller->state();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks below hold this pointer without owning it. They belong to child widgets of the
    // dialog, which owns the controller.
    auto* controller = m_controller.get();

    // A start mode that is not offered here, such as limit, leaves the box without a selection,
    // and keepShowingState then returns it to that.
    auto* startMode =
        modeDropdown(l10n, {DataLoggerMode::manual, DataLoggerMode::dateAndTime}, state.startMode,
                     [controller](DataLoggerMode mode) { controller->add(StartModeSelected{mode}); });
    startMode->setObjectName(QStringLiteral("startModeDropdown"));
    keepShowingState(startMode);
    layout->addWidget(labelledRow(l10n.startConditionText(), startMode));
    if (auto* start = details(state.startMode, DataLoggerCondition::start, l10n)) {
        start->setObjectName(QStringLiteral("startDetails"));
        layout->addWidget(start);
    }

    auto* stopMode = modeDropdown(
        l10n, {DataLoggerMode::manual, DataLoggerMode::dateAndTime, DataLoggerMode::duration}, state.stopMode,
        [controller](DataLoggerMode mode) { controller->add(StopModeSelected{mode}); });
    stopMode->setObjectName(QStringLiteral("stopModeDropdown"));
    keepShowingState(stopMode);
    layout->addWidget(labelledRow(l10n.stopConditionText(), stopMode));
    if (auto* stop = details(state.stopMode, DataLoggerCondition::stop, l10n)) {
        stop->setObjectName(QStringLiteral("stopDetails"));
        layout->addWidget(stop);
    }

    auto* sampling = numberRow(InputField::interval, l10n);
    sampling->setObjectName(QStringLiteral("samplingIntervalRow"));
    layout->addWidget(labelledRow(l10n.interval(), sampling));
    layout->addWidget(buttons(l10n));
    return column;
}

QWidget* DataLoggerConditionsDialog::details(DataLoggerMode mode, DataLoggerCondition condition,
                                             const AppLocalizations& l10n) {
    const auto& state = m_controller->state();
    auto* controller = m_controller.get();
    switch (mode) {
    case DataLoggerMode::dateAndTime: {
        // Start and stop share the code. The captured condition tells the controller which of the
        // two times the chosen value replaces.
        const DateTime& value = condition == DataLoggerCondition::start ? state.startTime : state.stopTime;
        return rightPart(new DateTimeButton(value, [controller, condition](const DateTime& chosen) {
            controller->add(ConditionDateTimeSelected{chosen, condition});
        }));
    }
    case DataLoggerMode::duration:
        // The condition plays no part here: the state has one time interval, and of the two
        // drop-downs only the stop one offers duration.
        return rightPart(numberRow(InputField::duration, l10n));
    case DataLoggerMode::manual:
    case DataLoggerMode::limit:
        break;
    }
    return nullptr;
}

QWidget* DataLoggerConditionsDialog::numberRow(InputField kind, const AppLocalizations& l10n) {
    const auto& state = m_controller->state();
    auto* controller = m_controller.get();
    const bool sampling = kind == InputField::interval;
    // The model must not be null at this point, as its text is read right away for the field.
    const EditableTextModel model = sampling ? state.samplingIntervalText : state.timeIntervalText;
    const std::string& unit = sampling ? state.samplingIntervalUnit : state.timeIntervalUnit;

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The field edits the state's current model in place; the controller reads it when it writes.
    auto* field = new NumberField(
        QString::fromStdString(model->text), intervalPattern(unit), l10n.enterValidValue(),
        [controller, sampling](const QString& text) {
            // Looked up at each edit instead of being captured, so the text goes to the model the
            // state holds now, even after the state has taken another one.
            const auto& current = controller->state();
            (sampling ? current.samplingIntervalText : current.timeIntervalText)->text = text.toStdString();
        },
        [controller, sampling](const QString&) {
            // Runs after the text is stored, and for a complete text only. When the user deletes
            // "15" in one go and types "20", the empty text is stored without an event, then "2"
            // and "20" send one each.
            if (sampling) {
                controller->add(SamplingIntervalEdited{});
            } else {
                controller->add(TimeIntervalEdited{});
            }
        });
    layout->addWidget(field, 3, Qt::AlignTop);
    auto* units = unitDropdown(unit, [controller, sampling](const std::string& chosen) {
        if (sampling) {
            controller->add(SamplingIntervalUnitSelected{chosen});
        } else {
            controller->add(TimeIntervalUnitSelected{chosen});
        }
    });
    units->setObjectName(QStringLiteral("unitDropdown"));
    keepShowingState(units);
    layout->addWidget(units, 2, Qt::AlignTop);
    m_numberRows.push_back({sampling, field, units});
    return row;
}

void DataLoggerConditionsDialog::showIntervals() {
    const auto& state = m_controller->state();
    for (const NumberRow& row : m_numberRows) {
        const auto& model = row.sampling ? state.samplingIntervalText : state.timeIntervalText;
        const std::string& unit = row.sampling ? state.samplingIntervalUnit : state.timeIntervalUnit;
        row.field->setPattern(intervalPattern(unit));
        const QString text = QString::fromStdString(model->text);
        // setText moves the cursor to the end. A text that comes back unchanged is left alone, so
        // the user can go on typing in the middle of it.
        if (row.field->edit()->text() != text) {
            const QSignalBlocker quiet(row.field->edit());
            row.field->edit()->setText(text);
            // NumberField listens to textEdited, which setText does not emit, so the
            // invalid-number text has to be refreshed by hand.
            row.field->validate();
        }
        const QSignalBlocker quiet(row.units);
        // A unit the box does not list gives -1, which clears the selection.
        row.units->setCurrentIndex(row.units->findText(QString::fromStdString(unit)));
        // Must follow the new index, or the next choice would send the box back to the former
        // unit.
        row.units->setProperty(kShownIndex, row.units->currentIndex());
    }
}

QWidget* DataLoggerConditionsDialog::buttons(const AppLocalizations& l10n) {
    // The status is part of what layoutOf keeps, so a logger that starts or stops gets its new
    // button through a rebuild.
    const DataLoggerStatus status = m_controller->state().loggerStatus;
    auto* controller = m_controller.get();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addStretch(1);
    if (status == DataLoggerStatus::running) {
        auto* stop = loggerButton(l10n.stopDataLoggerText(), kStopIconAsset, "stopLoggerButton");
        // With the controller as context, the connection ends when the controller is destroyed.
        connect(stop, &QPushButton::clicked, controller,
                [controller] { controller->add(DataLoggerStopRequested{}); });
        layout->addWidget(stop);
    }
    // Excludes the running status above, so at most one button appears. A status in neither test
    // leaves the row with its stretch alone.
    if (status == DataLoggerStatus::ready || status == DataLoggerStatus::triggered ||
        status == DataLoggerStatus::stopped) {
        auto* start = loggerButton(l10n.startDataLoggerText(), kPlayIconAsset, "startLoggerButton");
        connect(start, &QPushButton::clicked, controller,
                [controller] { controller->add(DataLoggerStartRequested{}); });
        layout->addWidget(start);
    }
    return row;
}

} // namespace hc
