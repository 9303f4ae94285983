/*
 * Builds the rows as plain labels whose values are read from the device once, during the call, so
 * a later change in the device shows only when the rows are built again. The titles behave
 * differently: each registers a callback that looks its text up anew. The small helpers create
 * widgets without a parent, and the layouts then take them over.
 */
#include "app/ui/components/device_info_rows.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/page_header.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kUpdateIconSize = 18;
constexpr int kMarkSize = 8;

// Plain text format keeps characters such as < or & in a device's strings from being read as
// markup.
QLabel* textLabel(const QString& text, const char* objectName = nullptr) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (objectName != nullptr) {
        label->setObjectName(QString::fromLatin1(objectName));
    }
    return label;
}

// A row title from the catalog, in the language of the moment.
QLabel* catalogLabel(QString (AppLocalizations::*text)() const) {
    auto* label = textLabel({});
    // The lookup starts from the label itself each time the callback runs, so no catalog is held
    // between two languages.
    followLanguage(label, [label, text] { label->setText((localizationsOf(label).*text)()); });
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().scheme.outline.name()));
    return line;
}

// A label on the left and a value on the right, each with optional widgets in front.
QWidget* infoRow(QWidget* labelPrefix, QLabel* label, QWidget* valuePrefix, QLabel* value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    if (labelPrefix != nullptr) {
        layout->addWidget(labelPrefix);
    }
    layout->addWidget(label);
    // The stretch takes all spare width, which pushes the value and its prefix to the right edge.
    layout->addStretch(1);
    if (valuePrefix != nullptr) {
        layout->addWidget(valuePrefix);
    }
    layout->addWidget(value);
    return row;
}

} // namespace

// The returned widget has no parent yet; the caller has to place it in a layout or otherwise own
// it.
QWidget* buildDeviceInfoRows(const DeviceModel& device) {
    using L = AppLocalizations;
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Both stay null without an update, and infoRow() then adds nothing in front of the label or
    // the value.
    QWidget* updateIcon = nullptr;
    QWidget* updateMark = nullptr;
    if (device.updateAvailableFM()) {
        // Shows that an update exists; the updates page performs it.
        updateIcon = new SvgIconButton(QString::fromLatin1(kUpdateIconAsset), kUpdateIconSize, {});
        updateIcon->setObjectName(QStringLiteral("updateIcon"));
        auto* mark = new QFrame;
        mark->setObjectName(QStringLiteral("updateMark"));
        mark->setFixedSize(kMarkSize, kMarkSize);
        // A radius of half the side, 8 / 2 = 4, turns the square frame into a disc.
        mark->setStyleSheet(QStringLiteral("QFrame#updateMark { background-color: %1; border-radius: %2px; }")
                                .arg(currentTheme().scheme.error.name())
                                .arg(kMarkSize / 2));
        updateMark = mark;
    }
    column->addWidget(infoRow(updateIcon, catalogLabel(&L::firmware), updateMark,
                              textLabel(QString::fromStdString(device.firmware()), "firmwareValue")));
    column->addWidget(divider());
    column->addWidget(infoRow(nullptr, catalogLabel(&L::serialNumber), nullptr,
                              textLabel(QString::fromStdString(device.serialNumber()), "serialNumberValue")));
    // Each branch brings its own divider, so a device that is neither kind ends at the serial
    // number without a trailing line.
    if (device.isSerial()) {
        column->addWidget(divider());
        column->addWidget(infoRow(nullptr, catalogLabel(&L::comPort), nullptr,
                                  textLabel(QString::fromStdString(device.port()), "portValue")));
    } else if (device.isBluetooth()) {
        column->addWidget(divider());
        column->addWidget(
            infoRow(nullptr, catalogLabel(&L::address), nullptr, textLabel({}, "addressValue")));
    }
    return rows;
}

} // namespace hc
