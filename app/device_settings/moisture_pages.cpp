#include "app/device_settings/moisture_pages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <utility>
#include <vector>

#include "app/device_settings/decimal_input.h"
#include "app/device_settings/moisture_settings_controller.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/drivers/value_maps.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/follow_language.h"

namespace hc {
namespace {

using Entries = std::vector<std::pair<std::string, QString>>;

QString materialName(const AppLocalizations& l, const std::string& key) {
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

Entries materialEntries(const AppLocalizations& l, const valuemaps::TextCodeMap& map) {
    Entries entries;
    for (const auto& entry : map.entries()) {
        entries.emplace_back(entry.value, materialName(l, entry.value));
    }
    return entries;
}

// A drop-down over keys showing the entry of `value`, none when it has no such key.
QComboBox* keyList(const Entries& entries, const std::string& value,
                   std::function<void(std::string)> chosen) {
    auto* box = new QComboBox;
    int current = -1;
    for (const auto& [key, text] : entries) {
        if (key == value) {
            current = box->count();
        }
        box->addItem(text, QString::fromStdString(key));
    }
    box->setCurrentIndex(current);
    // The list goes on showing the state's entry: a choice shows once the controller has it, and one the
    // instrument refused never does.
    QObject::connect(box, &QComboBox::activated, box, [box, current, chosen = std::move(chosen)](int index) {
        const QPointer<QComboBox> shown(box);
        chosen(box->itemData(index).toString().toStdString());
        if (shown) {
            shown->setCurrentIndex(current);
        }
    });
    return box;
}

QWidget* row(const QString& label, QWidget* control, const QString& name = {}) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->addWidget(new ElidedLabel(label, nullptr, kSettingsLabelLines), 2);
    layout->addWidget(control, 3);
    if (!name.isEmpty()) {
        control->setObjectName(name);
    }
    return line;
}

// The loading and failure views, or a scrolling column to fill; none for those two. `focused` names the
// field that had the focus, for restoreFocus.
QVBoxLayout* startPage(QWidget* page, QWidget*& content, ProcessStatus status, FocusedField& focused) {
    focused = noteFocus(content);
    if (content != nullptr) {
        content->hide();
        page->layout()->removeWidget(content);
        content->deleteLater();
    }
    if (status == ProcessStatus::loading) {
        content = new LoadingIndicator;
        page->layout()->addWidget(content);
        return nullptr;
    }
    if (status == ProcessStatus::failure) {
        auto* message = new QLabel(localizationsOf(page).failedToLoadData());
        message->setObjectName(QStringLiteral("moistureFailure"));
        message->setAlignment(Qt::AlignCenter);
        content = message;
        page->layout()->addWidget(content);
        return nullptr;
    }
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 10, 8, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    content = scroll;
    page->layout()->addWidget(content);
    return column;
}

QVBoxLayout* plainLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

MoistureMeasurementPage::MoistureMeasurementPage(QWidget* parent) : QWidget(parent) {
    plainLayout(this);
    connect(&provided<MoistureSettingsController>(this), &StateControllerBase::stateChanged, this,
            [this] { follow(); });
    followLanguage(this, [this] { rebuild(); });
}

void MoistureMeasurementPage::follow() {
    const MoistureSettingsState& state = provided<MoistureSettingsController>(this).state();
    if (m_built && m_temperatureField &&
        m_temperatureField->text().toStdString() == state.manualCompensationTemperature) {
        MoistureSettingsState typed = *m_built;
        typed.manualCompensationTemperature = state.manualCompensationTemperature;
        if (typed == state) {
            m_built = state;
            return;
        }
    }
    rebuild();
}

void MoistureMeasurementPage::rebuild() {
    auto& controller = provided<MoistureSettingsController>(this);
    const MoistureSettingsState& state = controller.state();
    m_built = state;
    m_temperatureField = nullptr;
    FocusedField focused;
    QVBoxLayout* column = startPage(this, m_content, state.status, focused);
    if (column == nullptr) {
        return;
    }
    const auto& l = localizationsOf(this);
    const DeviceModel device = state.device.value_or(DeviceModel());
    QPointer<MoistureSettingsController> target(&controller);
    const auto send = [target](auto event) {
        if (target) {
            target->add(std::move(event));
        }
    };
    const Entries modes = {{"Automatic", l.automatic()}, {"Manual", l.manually()}};
    column->addWidget(
        row(l.temperatureUnitsText(),
            keyList({{"°F", QStringLiteral("°F")}, {"°C", QStringLiteral("°C")}}, state.temperatureUnit,
                    [=](std::string unit) {
                        send(MoistureTemperatureUnitSelected{device, unit});
                    }),
            QStringLiteral("temperatureUnitList")));
    column->addWidget(row(l.moisture(),
                          keyList({{"Material moisture", l.materialMoisture()},
                                   {"Material water content", l.materialWaterContent()}},
                                  state.moistureType,
                                  [=](std::string type) {
                                      send(MoistureTypeSelected{device, type});
                                  }),
                          QStringLiteral("moistureTypeList")));
    column->addWidget(row(l.temperatureCompensation(),
                          keyList(modes, state.compensationMode,
                                  [=](std::string mode) {
                                      send(CompensationModeSelected{device, mode});
                                  }),
                          QStringLiteral("compensationList")));
    if (state.compensationMode == "Manual") {
        auto* field = new QLineEdit(m_typed);
        field->setObjectName(QStringLiteral("manualTemperatureField"));
        m_temperatureField = field;
        auto* message = new QLabel(l.pleaseEnterValue());
        message->setObjectName(QStringLiteral("manualTemperatureMessage"));
        message->hide();
        auto* fieldBox = new QWidget;
        auto* fieldColumn = new QVBoxLayout(fieldBox);
        fieldColumn->setContentsMargins(0, 0, 0, 0);
        fieldColumn->addWidget(field);
        fieldColumn->addWidget(message);
        field->setValidator(decimalInputValidator(field));
        connect(field, &QLineEdit::textEdited, this, [this, message, send](const QString& text) {
            m_typed = text;
            message->setVisible(text.isEmpty());
            send(ManualCompensationTemperatureEdited{"Manual", text.toStdString()});
        });
        column->addWidget(row(l.temperature() + QStringLiteral(" [") +
                                  QString::fromStdString(state.temperatureUnit) + QStringLiteral("]"),
                              fieldBox));
        auto* save = new QPushButton(l.save());
        save->setObjectName(QStringLiteral("manualTemperatureSave"));
        // A temperature that is no number yet is asked for, not sent.
        connect(save, &QPushButton::clicked, this, [this, message, send, device] {
            const bool missing = isIncompleteNumber(m_typed);
            message->setVisible(missing);
            if (!missing) {
                send(ManualCompensationSaveRequested{device});
            }
        });
        column->addWidget(save, 0, Qt::AlignRight);
    }
    column->addWidget(row(l.save(),
                          keyList(modes, state.saveSingleMeasurement,
                                  [=](std::string mode) {
                                      send(SaveSingleMeasurementSelected{device, mode});
                                  }),
                          QStringLiteral("saveSingleList")));
    column->addStretch(1);
    restoreFocus(m_content, focused);
}

MoistureMaterialPage::MoistureMaterialPage(QWidget* parent) : QWidget(parent) {
    plainLayout(this);
    connect(&provided<MoistureSettingsController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    followLanguage(this, [this] { rebuild(); });
}

void MoistureMaterialPage::rebuild() {
    auto& controller = provided<MoistureSettingsController>(this);
    const MoistureSettingsState& state = controller.state();
    FocusedField focused;
    QVBoxLayout* column = startPage(this, m_content, state.status, focused);
    if (column == nullptr) {
        return;
    }
    const auto& l = localizationsOf(this);
    const DeviceModel device = state.device.value_or(DeviceModel());
    QPointer<MoistureSettingsController> target(&controller);
    const auto standard = [target, device](std::string key) {
        if (target) {
            target->add(MoistureMaterialSelected{device, key});
        }
    };
    column->addWidget(
        row(l.hardwoods(),
            keyList(materialEntries(l, valuemaps::moisture::hardwoods()), state.selectedMaterial, standard),
            QStringLiteral("hardwoodList")));
    column->addWidget(
        row(l.softwoods(),
            keyList(materialEntries(l, valuemaps::moisture::softwoods()), state.selectedMaterial, standard),
            QStringLiteral("softwoodList")));
    column->addWidget(row(l.buildingMaterials(),
                          keyList(materialEntries(l, valuemaps::moisture::buildingMaterials()),
                                  state.selectedMaterial, standard),
                          QStringLiteral("buildingMaterialList")));
    Entries custom;
    for (const auto& key : customMaterialKeys()) {
        custom.emplace_back(key, materialName(l, key));
    }
    column->addWidget(row(l.customMaterial(),
                          keyList(custom, state.selectedMaterial,
                                  [target](std::string key) {
                                      if (target) {
                                          target->add(CustomMaterialSelected{key});
                                      }
                                  }),
                          QStringLiteral("customMaterialList")));
    if (!state.standardMaterialSelected) {
        const auto readOnly = [](const std::optional<std::string>& text, const QString& name) {
            auto* field = new QLineEdit(QString::fromStdString(text.value_or(std::string())));
            field->setReadOnly(true);
            field->setObjectName(name);
            return field;
        };
        column->addWidget(
            row(l.name(), readOnly(state.customMaterialName, QStringLiteral("customMaterialName"))));
        column->addWidget(row(l.registered(), readOnly(state.customMaterialRegistered,
                                                       QStringLiteral("customMaterialRegistered"))));
        auto* table = new QWidget;
        table->setObjectName(QStringLiteral("calibrationTable"));
        auto* grid = new QGridLayout(table);
        grid->addWidget(new QLabel(QStringLiteral("Point")), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("x [MΩ]")), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("y [%]")), 0, 2);
        int number = 1;
        if (state.selectedCustomMaterial) {
            for (const auto& [resistance, moisture] : state.selectedCustomMaterial->calibrationCurve) {
                grid->addWidget(new QLabel(QString::number(number)), number, 0);
                grid->addWidget(new QLabel(QString::number(resistance, 'f', 5)), number, 1);
                grid->addWidget(new QLabel(QString::number(moisture, 'f', 2)), number, 2);
                ++number;
            }
        }
        column->addWidget(table);
    }
    column->addStretch(1);
}

} // namespace hc
