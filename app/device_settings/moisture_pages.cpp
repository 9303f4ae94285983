/*
 * Builds the two moisture pages, one for the measurement settings and one for the material, on top
 * of a shared MoistureSettingsController. A choice or an edit is turned into an event for the
 * controller, and refresh copies the resulting state back into the widgets; the widgets themselves
 * decide nothing about the instrument. Both forms keep one shape for the page's life, so build has
 * to create every widget that refresh later touches, including those that are hidden at times. The
 * helpers at the top translate between the keys held in the state and the names shown in the
 * lists.
 */
#include "app/device_settings/moisture_pages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/device_settings/decimal_input.h"
#include "app/device_settings/moisture_settings_controller.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/drivers/value_maps.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/focus_keeping.h"
#include "app/ui/components/form_rows.h"

namespace hc {
namespace {

using Entries = std::vector<std::pair<std::string, QString>>;

// The lookup compares the whole key, so a key respelled here alone would no longer be found.
// Several keys differ from the catalog method beside them, such as "willoTree" and "robina". A key
// without an entry is shown as it is.
QString materialName(const AppLocalizations& l, const std::string& key) {
    // Holds pointers to the catalog methods, not their texts, so one table serves every language
    // and a later call with another catalog gives that catalog's names.
    static const std::map<std::string, QString (AppLocalizations::*)() const> names = {
        {"cypress", &AppLocalizations::cypress},
        {"larch", &AppLocalizations::larch},
        {"fir", &AppLocalizations::fir},
        {"europeanSpruce", &AppLocalizations::europeanSpruce},
        {"canadianSpruce", &AppLocalizations::canadianSpruce},
        {"commonSpruce", &AppLocalizations::commonSpruce},
        {"douglasFir", &AppLocalizations::douglasFir},
        {"pine", &AppLocalizations::pine},
        {"willoTree", &AppLocalizations::willowTree},
        {"elm", &AppLocalizations::elm},
        {"europeanPlane", &AppLocalizations::europeanPlane},
        {"poplar", &AppLocalizations::poplar},
        {"americanMahogamy", &AppLocalizations::americanMahogany},
        {"robina", &AppLocalizations::robinia},
        {"falseAcacia", &AppLocalizations::falseAcacia},
        {"walnut", &AppLocalizations::walnut},
        {"cherry", &AppLocalizations::cherry},
        {"alder", &AppLocalizations::alder},
        {"blackAlder", &AppLocalizations::blackAlder},
        {"plum", &AppLocalizations::plum},
        {"damsonPlum", &AppLocalizations::damsonPlum},
        {"blackBirch", &AppLocalizations::blackBirch},
        {"sweetBirch", &AppLocalizations::sweetBirch},
        {"sweetChesnut", &AppLocalizations::sweetChestnut},
        {"birch", &AppLocalizations::birch},
        {"silverBirch", &AppLocalizations::silverBirch},
        {"ash", &AppLocalizations::ash},
        {"balsa", &AppLocalizations::balsa},
        {"europeanBeech", &AppLocalizations::europeanBeech},
        {"beech", &AppLocalizations::beech},
        {"goldenBirch", &AppLocalizations::goldenBirch},
        {"yellowBirch", &AppLocalizations::yellowBirch},
        {"teak", &AppLocalizations::teak},
        {"hornBeam", &AppLocalizations::hornbeam},
        {"europeanHornbeam", &AppLocalizations::europeanHornbeam},
        {"stoneBeech", &AppLocalizations::stoneBeech},
        {"whiteBeech", &AppLocalizations::whiteBeech},
        {"sipo", &AppLocalizations::sipo},
        {"europeanOak", &AppLocalizations::europeanOak},
        {"sessileOak", &AppLocalizations::sessileOak},
        {"maple", &AppLocalizations::maple},
        {"greatMaple", &AppLocalizations::greatMaple},
        {"harewood", &AppLocalizations::harewood},
        {"chipboard", &AppLocalizations::chipboard},
        {"woodFiberBoard", &AppLocalizations::woodFiberBoard},
        {"buildingMoisture", &AppLocalizations::buildingMoisture},
        {"customMaterial1", &AppLocalizations::customMaterial1},
        {"customMaterial2", &AppLocalizations::customMaterial2},
        {"customMaterial3", &AppLocalizations::customMaterial3}};
    const auto found = names.find(key);
    return found == names.end() ? QString::fromStdString(key) : (l.*found->second)();
}

// The keys of a value map's entries.
QStringList materialKeys(const valuemaps::TextCodeMap& map) {
    // The order of the map's entries becomes the order of the drop-down.
    QStringList keys;
    for (const auto& entry : map.entries()) {
        keys.push_back(QString::fromStdString(entry.value));
    }
    return keys;
}

// A drop-down over the keys of the entries, each shown by its text.
SelectionControl* keyedList(const QString& name, const Entries& entries,
                            std::function<void(std::string)> chosen) {
    QStringList keys;
    for (const auto& entry : entries) {
        keys.push_back(QString::fromStdString(entry.first));
    }
    // The control deals in keys throughout and uses the second function only for display, so
    // choosing the text for manual mode passes on "Manual" in any language. Both functions own
    // their data by copy or move, because the control outlives this call and the caller's list.
    return new SelectionControl(
        name, keys, [chosen = std::move(chosen)](const QString& key) { chosen(key.toStdString()); },
        [entries](const QString& key) {
            for (const auto& entry : entries) {
                if (QString::fromStdString(entry.first) == key) {
                    return entry.second;
                }
            }
            // A value from the state that is not among the entries shows as its own key.
            return key;
        });
}

// A scrolling column of rows to fill.
QScrollArea* scrollingRows(QVBoxLayout*& rows) {
    // The reference parameter hands the empty column back to the caller, who fills it after this
    // function has returned.
    auto* list = new QWidget;
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 10, 8, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the list follow the width of the viewport. With the horizontal bar switched off, a list
    // of fixed width could be cut off with no way to reach the rest.
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the list. The layout is already in place by now, as
    // QScrollArea requires of a widget handed to it.
    scroll->setWidget(list);
    return scroll;
}

MoistureSettingsController& moistureOf(const QObject* context) {
    return provided<MoistureSettingsController>(context);
}

// Sends the event built from the state current then, while the controller still exists.
template <class Make> std::function<void(std::string)> sendMoisture(const QObject* context, Make make) {
    // The guarded pointer lets the widgets keep this function longer than the controller lives; a
    // choice made after that is dropped.
    QPointer<MoistureSettingsController> target(&moistureOf(context));
    return [target, make](std::string value) {
        if (target) {
            // The device is read at the moment of the choice, not when the form is built, because
            // one form serves the page for its whole life while the device in the state may
            // change. With no device in the state a default DeviceModel is passed.
            target->add(make(target->state().device.value_or(DeviceModel()), std::move(value)));
        }
    };
}

} // namespace

MoistureMeasurementPage::MoistureMeasurementPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(moistureOf(this));
}

bool MoistureMeasurementPage::sameShape() {
    // One form for the page's life, as on the material page: a reload shows the progress indicator over it.
    return true;
}

void MoistureMeasurementPage::build(QVBoxLayout* page) {
    QVBoxLayout* column = nullptr;
    // The column is null until scrollingRows sets it while this call's arguments are evaluated, so
    // rows can be added only from here on.
    m_views.build(page, QStringLiteral("moistureFailure"), scrollingRows(column));
    const auto& l = localizationsOf(this);
    // The same two keys serve the compensation and the single-measurement list; refresh compares
    // the compensation with "Manual", so that key must stay in step.
    const Entries modes = {{"Automatic", l.automatic()}, {"Manual", l.manually()}};
    // For the units the key and the shown text are the same string, which is why refresh can also
    // put the state's unit straight into the temperature label.
    m_unit = keyedList(QStringLiteral("temperatureUnitList"),
                       {{"°F", QStringLiteral("°F")}, {"°C", QStringLiteral("°C")}},
                       sendMoisture(this, [](const DeviceModel& device, std::string unit) {
                           return MoistureTemperatureUnitSelected{device, std::move(unit)};
                       }));
    column->addWidget(settingsRow(l.temperatureUnitsText(), m_unit));
    m_moistureType = keyedList(
        QStringLiteral("moistureTypeList"),
        {{"Material moisture", l.materialMoisture()}, {"Material water content", l.materialWaterContent()}},
        sendMoisture(this, [](const DeviceModel& device, std::string type) {
            return MoistureTypeSelected{device, std::move(type)};
        }));
    column->addWidget(settingsRow(l.moisture(), m_moistureType));
    m_compensation = keyedList(QStringLiteral("compensationList"), modes,
                               sendMoisture(this, [](const DeviceModel& device, std::string mode) {
                                   return CompensationModeSelected{device, std::move(mode)};
                               }));
    column->addWidget(settingsRow(l.temperatureCompensation(), m_compensation));
    {
        m_temperature = new QLineEdit;
        m_temperature->setObjectName(QStringLiteral("manualTemperatureField"));
        m_temperature->setValidator(decimalInputValidator(m_temperature));
        auto* message = new QLabel(l.pleaseEnterValue());
        message->setObjectName(QStringLiteral("manualTemperatureMessage"));
        message->hide();
        auto* fieldBox = new QWidget;
        auto* fieldColumn = new QVBoxLayout(fieldBox);
        fieldColumn->setContentsMargins(0, 0, 0, 0);
        fieldColumn->addWidget(m_temperature);
        fieldColumn->addWidget(message);
        // Every edit goes into the state, not just the finished value, because the save button
        // reads the temperature from there and not from the field.
        const auto edited = sendMoisture(this, [](const DeviceModel&, std::string text) {
            return ManualCompensationTemperatureEdited{"Manual", std::move(text)};
        });
        // textEdited fires for the user's typing but not for setText, so refresh can fill the
        // field without sending the text back as a new edit.
        connect(m_temperature, &QLineEdit::textEdited, this, [message, edited](const QString& text) {
            message->setVisible(text.isEmpty());
            edited(text.toStdString());
        });
        // The label starts empty because it contains the unit, which refresh fills in.
        m_temperatureRow = settingsRow(QString(), fieldBox);
        column->addWidget(m_temperatureRow);
        auto* save = new QPushButton(l.save());
        save->setObjectName(QStringLiteral("manualTemperatureSave"));
        const auto saved = sendMoisture(this, [](const DeviceModel& device, std::string) {
            return ManualCompensationSaveRequested{device};
        });
        // A temperature that is no number yet is asked for, not sent.
        connect(save, &QPushButton::clicked, this, [this, message, saved] {
            const bool missing = isIncompleteNumber(
                QString::fromStdString(moistureOf(this).state().manualCompensationTemperature));
            // Set in both directions, so a complete number also takes away a message left by an
            // earlier attempt.
            message->setVisible(missing);
            if (!missing) {
                // The event carries only the device, hence the empty argument; the temperature is
                // already in the state through the edits.
                saved({});
            }
        });
        // The button is a separate item of the column, not part of the temperature row, so refresh
        // has to show and hide the two individually.
        column->addWidget(save, 0, Qt::AlignRight);
        m_temperatureSave = save;
    }
    m_saveSingle = keyedList(QStringLiteral("saveSingleList"), modes,
                             sendMoisture(this, [](const DeviceModel& device, std::string mode) {
                                 return SaveSingleMeasurementSelected{device, std::move(mode)};
                             }));
    column->addWidget(settingsRow(l.save(), m_saveSingle));
    // Takes up the spare height, which keeps the rows together at the top.
    column->addStretch(1);
}

// Sets every control from the state on each change, whichever of them caused it, so a value that
// the controller puts back shows up here without further code.
void MoistureMeasurementPage::refresh() {
    const MoistureSettingsState& state = moistureOf(this).state();
    m_views.show(state.status, this);
    m_unit->setValue(QString::fromStdString(state.temperatureUnit));
    m_moistureType->setValue(QString::fromStdString(state.moistureType));
    m_compensation->setValue(QString::fromStdString(state.compensationMode));
    m_saveSingle->setValue(QString::fromStdString(state.saveSingleMeasurement));
    // A compensation chosen with the keyboard keeps it on its list while the row comes or goes.
    const bool manual = state.compensationMode == "Manual";
    // Any mode other than "Manual", including one not read yet, hides the row and its button. Both
    // name the compensation list as the place for the keyboard, so the focus does not land on a
    // widget that disappears.
    setVisibleKeepingFocus(m_temperatureRow, manual, m_compensation->box());
    setVisibleKeepingFocus(m_temperatureSave, manual, m_compensation->box());
    {
        // What is typed is in the state already: the field is set only for a text it does not show.
        const QString text = QString::fromStdString(state.manualCompensationTemperature);
        // Setting the same text again would still move the cursor to the end, so someone
        // correcting the first digit of "21.5" would be thrown behind the last one.
        if (m_temperature->text() != text) {
            m_temperature->setText(text);
        }
        // Rewritten on each refresh so that the label follows the unit; with °C chosen it ends in
        // "[°C]".
        setRowLabel(m_temperatureRow, localizationsOf(this).temperature() + QStringLiteral(" [") +
                                          QString::fromStdString(state.temperatureUnit) +
                                          QStringLiteral("]"));
    }
}

MoistureMaterialPage::MoistureMaterialPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(moistureOf(this));
}

bool MoistureMaterialPage::sameShape() {
    // One form for the page's life: a material chosen reloads with the progress indicator over it, then
    // the same form comes back with the keyboard on the list it was chosen from.
    return true;
}

void MoistureMaterialPage::build(QVBoxLayout* page) {
    // Both lists hold plain pointers to widgets that the form owns. They start empty so that
    // refresh walks only over widgets of the form being built.
    m_lists.clear();
    m_points.clear();
    const auto& l = localizationsOf(this);
    QVBoxLayout* column = nullptr;
    m_views.build(page, QStringLiteral("moistureFailure"), scrollingRows(column));

    const auto standard = sendMoisture(this, [](const DeviceModel& device, std::string key) {
        return MoistureMaterialSelected{device, std::move(key)};
    });
    // Asks for the catalog at each call and does not keep the reference taken above, since the
    // controls go on using this function after build has ended.
    const auto name = [this](const QString& key) {
        return materialName(localizationsOf(this), key.toStdString());
    };
    // Captures the locals by reference, which is fine because it is called only inside build; what
    // outlives build is moved or copied into the control.
    const auto list = [&](const QString& label, const char* objectName, const QStringList& keys,
                          std::function<void(const QString&)> chosen) {
        auto* control = new SelectionControl(QString::fromLatin1(objectName), keys, std::move(chosen), name);
        // Collecting the controls lets refresh give the selected key to all of them without
        // knowing which list contains it.
        m_lists.push_back(control);
        column->addWidget(settingsRow(label, control));
    };
    const auto chooseStandard = [standard](const QString& key) { standard(key.toStdString()); };
    // The three standard lists send the same event, and the key alone tells the materials apart,
    // so it does not matter which list a key was chosen from.
    list(l.hardwoods(), "hardwoodList", materialKeys(valuemaps::moisture::hardwoods()), chooseStandard);
    list(l.softwoods(), "softwoodList", materialKeys(valuemaps::moisture::softwoods()), chooseStandard);
    list(l.buildingMaterials(), "buildingMaterialList",
         materialKeys(valuemaps::moisture::buildingMaterials()), chooseStandard);
    QStringList custom;
    for (const auto& key : customMaterialKeys()) {
        custom.push_back(QString::fromStdString(key));
    }
    // This event has no place for a device, so it is sent directly instead of through
    // sendMoisture, with the same guard against a controller that no longer exists.
    QPointer<MoistureSettingsController> target(&moistureOf(this));
    list(l.customMaterial(), "customMaterialList", custom, [target](const QString& key) {
        if (target) {
            target->add(CustomMaterialSelected{key.toStdString()});
        }
    });

    // A custom material's name, registration and calibration, shown while one is selected.
    m_customPart = new QWidget;
    auto* customColumn = new QVBoxLayout(m_customPart);
    customColumn->setContentsMargins(0, 0, 0, 0);
    // These fields only display what refresh puts in them; read-only rather than disabled, they
    // still let the text be selected and copied.
    const auto readOnly = [](const QString& objectName) {
        auto* field = new QLineEdit;
        field->setReadOnly(true);
        field->setObjectName(objectName);
        return field;
    };
    m_name = readOnly(QStringLiteral("customMaterialName"));
    m_registered = readOnly(QStringLiteral("customMaterialRegistered"));
    customColumn->addWidget(settingsRow(l.name(), m_name));
    customColumn->addWidget(settingsRow(l.registered(), m_registered));
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("calibrationTable"));
    // Row 0 holds the headings, so the calibration points that refresh adds start at row 1.
    m_table = new QGridLayout(table);
    m_table->addWidget(new QLabel(QStringLiteral("Point")), 0, 0);
    m_table->addWidget(new QLabel(QStringLiteral("x [MΩ]")), 0, 1);
    m_table->addWidget(new QLabel(QStringLiteral("y [%]")), 0, 2);
    customColumn->addWidget(table);
    column->addWidget(m_customPart);
    column->addStretch(1);
}

void MoistureMaterialPage::refresh() {
    const MoistureSettingsState& state = moistureOf(this).state();
    m_views.show(state.status, this);
    // One selection is spread over four lists. Each gets the key, also those that do not offer it,
    // so that none goes on holding an earlier choice of its own.
    for (SelectionControl* list : m_lists) {
        list->setValue(QString::fromStdString(state.selectedMaterial));
    }
    const bool custom = !state.standardMaterialSelected;
    // If the keyboard is inside the part being hidden, the page itself is named as the place for
    // it.
    setVisibleKeepingFocus(m_customPart, custom, this);
    // The hidden fields and rows keep their last content; the next refresh with a custom material
    // overwrites them before they matter.
    if (!custom) {
        return;
    }
    // A name or registration that is missing clears the field, so nothing of the material shown
    // before remains.
    m_name->setText(QString::fromStdString(state.customMaterialName.value_or(std::string())));
    m_registered->setText(QString::fromStdString(state.customMaterialRegistered.value_or(std::string())));
    std::vector<std::pair<double, double>> curve;
    // Without a selected custom material the curve stays empty, and the loop below then removes
    // all the point rows.
    if (state.selectedCustomMaterial) {
        curve.assign(state.selectedCustomMaterial->calibrationCurve.begin(),
                     state.selectedCustomMaterial->calibrationCurve.end());
    }
    // A row per calibration point; another material may have another number of them.
    while (m_points.size() > curve.size()) {
        // Deleting a QLabel also takes it out of the grid and its parent, so no separate removal
        // is needed. Rows go from the end, which keeps the remaining ones numbered from 1 without
        // a gap.
        for (QLabel* label : m_points.back()) {
            delete label;
        }
        m_points.pop_back();
    }
    while (m_points.size() < curve.size()) {
        // Serves as the shown point number and as the grid row: with two points present the next
        // is number 3 in row 3, below the headings in row 0.
        const int number = static_cast<int>(m_points.size()) + 1;
        m_points.push_back({new QLabel(QString::number(number)), new QLabel, new QLabel});
        for (int column = 0; column < 3; ++column) {
            // Adding a label to the grid makes the table widget its parent, which then owns it;
            // m_points only refers to it.
            m_table->addWidget(m_points.back()[static_cast<std::size_t>(column)], number, column);
        }
    }
    // The two loops above have made both sizes equal, so the index is valid in each. Label 0 keeps
    // its point number; only the values change, with five decimals for x and two for y, so 0.5
    // reads "0.50000" as x and "0.50" as y.
    for (std::size_t at = 0; at < curve.size(); ++at) {
        m_points[at][1]->setText(QString::number(curve[at].first, 'f', 5));
        m_points[at][2]->setText(QString::number(curve[at].second, 'f', 2));
    }
}

} // namespace hc
