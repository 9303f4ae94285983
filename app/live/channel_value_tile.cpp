#include "app/live/channel_value_tile.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/protocol/value_texts.h"
#include "app/ui/channel_names.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr const char* kPlayInactiveAsset = "assets/icons/Norvell-Icons_Play-No_active.svg";
constexpr const char* kPlayActiveAsset = "assets/icons/Norvell-Icons_Play-Active.svg";
constexpr int kValueTextSize = 45;
constexpr int kCaptionBoxHeight = 50;
constexpr int kSideInset = 15;

bool isMultiChannelThermometer(const LiveMeasurementModel& measurement) {
    const auto device = deviceFromName(measurement.selectedDevice.name());
    return device == Device::norvellKado9 || device == Device::norvellKado2;
}

const RecordDataPoint* lastPoint(const ChannelModel& channel, bool measurementHasChannels) {
    if (!measurementHasChannels || channel.points().empty()) {
        return nullptr;
    }
    return &channel.points().back();
}

// A value label that cuts its text with an ellipsis instead of wrapping or widening the tile.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, Qt::Alignment alignment, QWidget* parent)
        : QLabel(parent), m_full(std::move(text)) {
        setAlignment(alignment | Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(m_full);
        setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, event->size().width()));
    }

private:
    QString m_full;
};

QLabel* iconLabel(const QString& asset, std::optional<QColor> tint, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal ratio = parent->devicePixelRatioF();
    QImage image = renderSvgAsset(asset, QSize(size, size) * ratio, tint);
    image.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

QString sampleErrorCaption(SampleError error, const QObject* context) {
    const AppLocalizations& l10n = localizationsOf(context);
    switch (error) {
    case SampleError::ok:
        return {};
    case SampleError::underVoltage:
        return l10n.underVoltage();
    case SampleError::sensorDisconnected:
        return l10n.noSensor();
    case SampleError::outOfRange:
        return l10n.outsideOfRange();
    case SampleError::unknown:
        return l10n.errorUnknown();
    case SampleError::sensorNotPresent:
        return QStringLiteral("-");
    }
    return {};
}

bool limitBroken(const ChannelModel& channel, bool measurementHasChannels, bool limitEnabled,
                 const std::string& limitText, LimitSide side) {
    const RecordDataPoint* point = lastPoint(channel, measurementHasChannels);
    if (point == nullptr || !limitEnabled) {
        return false;
    }
    bool parsed = false;
    const double limit = QString::fromStdString(limitText).toDouble(&parsed);
    if (!parsed) {
        return false;
    }
    return side == LimitSide::upper ? point->value > limit : point->value < limit;
}

ChannelValueTile::ChannelValueTile(const ChannelModel& channel, const LiveMeasurementModel& measurement,
                                   const LiveMeasurementState& state, int index,
                                   LiveMeasurementController* controller, QWidget* parent)
    : QFrame(parent) {
    const AppLocalizations& l10n = localizationsOf(this);
    const AppTheme& theme = currentTheme();
    const QString unit = QString::fromStdString(channel.unit);
    const bool hasChannels = !measurement.channels.empty();
    const RecordDataPoint* point = lastPoint(channel, hasChannels);
    const bool active = measurement.liveStatus == LiveMeasurementStatus::active;

    m_thermometer = isMultiChannelThermometer(measurement);
    ChannelSettings settings;
    if (m_thermometer && channel.channelSettings) {
        if (const auto* typed = std::get_if<ChannelSettings>(&*channel.channelSettings)) {
            settings = *typed;
        }
    }
    const bool enabled = !m_thermometer || settings.temperatureChannel.enabled;

    setObjectName(QStringLiteral("channelValueTile"));
    setFixedWidth(qRound(percentOfScreenWidth(this, 21.3)));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(
        QStringLiteral("#channelValueTile { background: %1; border: 1px solid %2; border-radius: 4px; }")
            .arg(theme.scheme.surface.name(), theme.scheme.outline.name()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    // Caption row.
    m_label =
        channelTypeDisplayName(channel.channelType, this) + QStringLiteral(" [") + unit + QLatin1Char(']');
    auto* caption = new QHBoxLayout;
    caption->setContentsMargins(qRound(percentOfScreenWidth(this, 1)), 0, 0, 0);
    auto* labelText = new ElidedLabel(m_label, Qt::AlignLeft, this);
    caption->addWidget(labelText, 1);
    const int position = [&] {
        for (std::size_t i = 0; i < state.measurements.size(); ++i) {
            if (state.measurements[i].uuid == measurement.uuid) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }();
    m_close = new SvgIconButton(
        QString::fromLatin1(kCloseIconAsset), 35,
        [controller, position, index] {
            if (controller != nullptr && position >= 0) {
                controller->add(MeasurementChannelToggled{position, index});
            }
        },
        this);
    caption->addWidget(m_close);
    column->addLayout(caption);

    // Value area.
    QFont valueFont = theme.font(TextStyle{kValueTextSize, 700});
    valueFont.setPixelSize(kValueTextSize);
    QWidget* valueWidget = nullptr;
    if (!enabled) {
        m_captionBox = true;
        m_valueText = l10n.channelDeactivated();
    } else if (point != nullptr && point->error != SampleError::ok) {
        m_captionBox = true;
        m_valueText = sampleErrorCaption(point->error, this);
    } else if (point != nullptr) {
        m_valueText = QString::fromStdString(formatChannelValue(point->value, channel.channelType.type)) +
                      QLatin1Char(' ') + unit;
    } else {
        m_valueText = QStringLiteral("- ") + unit;
    }
    if (m_captionBox) {
        auto* box = new QLabel(m_valueText, this);
        box->setAlignment(Qt::AlignCenter);
        box->setWordWrap(true);
        box->setFixedHeight(kCaptionBoxHeight);
        valueWidget = box;
    } else {
        auto* value = new ElidedLabel(m_valueText, Qt::AlignRight, this);
        value->setFont(valueFont);
        value->setFixedHeight(qRound(QFontMetrics(valueFont).height() * 1.1));
        valueWidget = value;
    }
    valueWidget->setObjectName(QStringLiteral("tileValue"));
    auto* valueRow = new QHBoxLayout;
    valueRow->setContentsMargins(kSideInset, 0, kSideInset, 0);
    valueRow->addWidget(valueWidget);
    column->addLayout(valueRow);

    // The line that ties the tile to the channel's series.
    auto* lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(kSideInset, 0, kSideInset, 0);
    auto* line = new QFrame(this);
    line->setFixedHeight(7);
    line->setStyleSheet(
        QStringLiteral("background: transparent; border: none; border-top: 2px solid %1; margin-top: 2px;")
            .arg(QColor::fromRgba(channel.colour).name(QColor::HexArgb)));
    lineRow->addWidget(line);
    column->addLayout(lineRow);

    // Activity row.
    if (!m_thermometer) {
        m_activityAsset = QString::fromLatin1(kPlayInactiveAsset);
        m_activityTint = active ? theme.accent() : iconTint(this);
    } else if (enabled && active) {
        m_activityAsset = QString::fromLatin1(kPlayActiveAsset);
    } else if (enabled) {
        m_activityAsset = QString::fromLatin1(kPlayInactiveAsset);
        m_activityTint = iconTint(this);
    } else {
        m_activityAsset = QString::fromLatin1(kPlayInactiveAsset);
    }
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(kSideInset, 0, m_thermometer ? 40 : kSideInset, 0);
    bottom->addWidget(iconLabel(m_activityAsset, m_activityTint, 40, this));
    bottom->addStretch(1);
    if (m_thermometer) {
        const AlarmLimits& alarms = settings.alarms;
        const auto colourOf = [&](bool limitEnabled, const std::string& text, LimitSide side) {
            if (!enabled || !limitEnabled) {
                return kAlarmOffColour;
            }
            return limitBroken(channel, hasChannels, limitEnabled, text, side) ? kAlarmBrokenColour
                                                                               : kAlarmKeptColour;
        };
        m_upperColour = colourOf(alarms.upperLimitEnabled, alarms.upperLimitValue, LimitSide::upper);
        m_lowerColour = colourOf(alarms.lowerLimitEnabled, alarms.lowerLimitValue, LimitSide::lower);
        const auto lineText = [&](const QString& name, const std::string& limit) {
            return name + QStringLiteral(": ") + QString::fromStdString(limit) + QLatin1Char(' ') + unit;
        };
        m_upperLine = new QLabel(lineText(l10n.upperLimit(), alarms.upperLimitValue), this);
        m_lowerLine = new QLabel(lineText(l10n.lowerLimit(), alarms.lowerLimitValue), this);
        m_upperLine->setStyleSheet(QStringLiteral("color: %1;").arg(m_upperColour.name()));
        m_lowerLine->setStyleSheet(QStringLiteral("color: %1;").arg(m_lowerColour.name()));
        auto* alarmColumn = new QVBoxLayout;
        alarmColumn->addWidget(m_upperLine);
        alarmColumn->addWidget(m_lowerLine);
        bottom->addLayout(alarmColumn);
    }
    column->addLayout(bottom);
}

QString ChannelValueTile::label() const {
    return m_label;
}

QString ChannelValueTile::valueText() const {
    return m_valueText;
}

QString ChannelValueTile::upperAlarmText() const {
    return m_upperLine ? m_upperLine->text() : QString();
}

QString ChannelValueTile::lowerAlarmText() const {
    return m_lowerLine ? m_lowerLine->text() : QString();
}

} // namespace hc
