/*
 * Builds and refreshes the tile for one live channel: a caption with a close button, the value or
 * an error text, a line in the series colour, and an activity icon, joined by two alarm limits on
 * certain device models. The constructor creates the widgets once and ends by calling showChannel,
 * which can run again with newer data to rewrite the value, icon and alarm lines. Caption, series
 * colour and the target of the close button stay as they were at construction.
 */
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

// The constructor stores this result in m_thermometer, which then decides whether the alarm labels
// exist and whether channel settings are read.
bool isMultiChannelThermometer(const LiveMeasurementModel& measurement) {
    const auto device = deviceFromName(measurement.selectedDevice.name());
    return device == Device::norvellKado9 || device == Device::norvellKado2;
}

// Null stands for "nothing measured yet", so callers must test the result. Otherwise it points
// into the channel's own storage and is meant for immediate use.
const RecordDataPoint* lastPoint(const ChannelModel& channel, bool measurementHasChannels) {
    if (!measurementHasChannels || channel.points().empty()) {
        return nullptr;
    }
    return &channel.points().back();
}

// A value label that cuts its text with an ellipsis instead of wrapping or widening the tile.
class TileLabel : public QLabel {
public:
    TileLabel(QString text, Qt::Alignment alignment, QWidget* parent) : QLabel(parent) {
        setAlignment(alignment | Qt::AlignVCenter);
        // Ignored keeps the text's width out of the layout, so a long text is cut instead of
        // pushing the tile wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFullText(std::move(text));
    }

    void setFullText(QString text) {
        // The null test lets the first call through even when the text is a null string, which
        // would otherwise compare equal to the unset m_full.
        if (text == m_full && !m_full.isNull()) {
            return;
        }
        m_full = std::move(text);
        setToolTip(m_full);
        // At zero width the cut would leave nothing useful, so the full text is set and
        // resizeEvent cuts it once a width is known.
        setText(width() > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, width()) : m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from m_full, not from the text on display, so letters lost in a narrow label come
        // back when it widens.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, event->size().width()));
    }

private:
    QString m_full;
};

void setIcon(QLabel* label, const QString& asset, std::optional<QColor> tint, int size) {
    const qreal ratio = label->devicePixelRatioF();
    // Renders in device pixels and then tags the image with the ratio: size 40 at ratio 2 gives an
    // 80 by 80 image that still takes up 40 by 40 in the layout.
    QImage image = renderSvgAsset(asset, QSize(size, size) * ratio, tint);
    image.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(size, size);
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
    // Reached only by a value outside the listed enumerators; it gives an empty text, as ok does.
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
    const AppTheme& theme = currentTheme();
    // Must be set before the bottom row is built and before showChannel runs, as both branch on
    // it.
    m_thermometer = isMultiChannelThermometer(measurement);

    setObjectName(QStringLiteral("channelValueTile"));
    setFixedWidth(qRound(percentOfScreenWidth(this, 21.3)));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    // The selector matches the object name set above and confines the border to the tile; without
    // it the child labels, being frames too, would take the border as well.
    setStyleSheet(
        QStringLiteral("#channelValueTile { background: %1; border: 1px solid %2; border-radius: 4px; }")
            .arg(theme.scheme.surface.name(), theme.scheme.outline.name()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    // Caption row.
    m_label = channelTypeDisplayName(channel.channelType, this) + QStringLiteral(" [") +
              QString::fromStdString(channel.unit) + QLatin1Char(']');
    auto* caption = new QHBoxLayout;
    caption->setContentsMargins(qRound(percentOfScreenWidth(this, 1)), 0, 0, 0);
    auto* labelText = new TileLabel(m_label, Qt::AlignLeft, this);
    caption->addWidget(labelText, 1);
    // Finds the measurement's place in the state by uuid. The result is fixed for the tile's
    // lifetime, and -1 makes the close button do nothing.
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
            // The lambda holds the raw controller pointer, so a non-null controller has to outlive
            // the button.
            if (controller != nullptr && position >= 0) {
                controller->add(MeasurementChannelToggled{position, index});
            }
        },
        this);
    caption->addWidget(m_close);
    column->addLayout(caption);

    // Value area: the value line, or the caption box in its place.
    QFont valueFont = theme.font(TextStyle{kValueTextSize, 700});
    // Fixes the size in pixels, whatever unit the theme's font came with.
    valueFont.setPixelSize(kValueTextSize);
    m_captionLabel = new QLabel(this);
    m_captionLabel->setAlignment(Qt::AlignCenter);
    m_captionLabel->setWordWrap(true);
    m_captionLabel->setFixedHeight(kCaptionBoxHeight);
    m_valueLabel = new TileLabel(QString(), Qt::AlignRight, this);
    m_valueLabel->setFont(valueFont);
    // Leaves a tenth more than the font's height: a height of 54 gives 59.4, rounded to 59.
    m_valueLabel->setFixedHeight(qRound(QFontMetrics(valueFont).height() * 1.1));
    auto* valueRow = new QHBoxLayout;
    valueRow->setContentsMargins(kSideInset, 0, kSideInset, 0);
    // Both labels share the row; showChannel hides one of them, so the other gets the whole width.
    valueRow->addWidget(m_captionLabel);
    valueRow->addWidget(m_valueLabel);
    column->addLayout(valueRow);

    // The line that ties the tile to the channel's series.
    auto* lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(kSideInset, 0, kSideInset, 0);
    // The line is the frame's top border: of the 7 pixels, 2 are margin and 2 are border, and the
    // rest stays transparent. HexArgb carries the colour's alpha into the style sheet.
    auto* line = new QFrame(this);
    line->setFixedHeight(7);
    line->setStyleSheet(
        QStringLiteral("background: transparent; border: none; border-top: 2px solid %1; margin-top: 2px;")
            .arg(QColor::fromRgba(channel.colour).name(QColor::HexArgb)));
    lineRow->addWidget(line);
    column->addLayout(lineRow);

    // Activity row.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(kSideInset, 0, m_thermometer ? 40 : kSideInset, 0);
    m_activityIcon = new QLabel(this);
    bottom->addWidget(m_activityIcon);
    bottom->addStretch(1);
    // The alarm labels are created only here; showChannel uses them under the same flag, and the
    // alarm text getters check for null.
    if (m_thermometer) {
        m_upperLine = new QLabel(this);
        m_lowerLine = new QLabel(this);
        auto* alarmColumn = new QVBoxLayout;
        alarmColumn->addWidget(m_upperLine);
        alarmColumn->addWidget(m_lowerLine);
        bottom->addLayout(alarmColumn);
    }
    column->addLayout(bottom);
    // Has to come last, because it writes to the labels created above.
    showChannel(channel, measurement);
}

void ChannelValueTile::showChannel(const ChannelModel& channel, const LiveMeasurementModel& measurement) {
    const AppLocalizations& l10n = localizationsOf(this);
    const QString unit = QString::fromStdString(channel.unit);
    const bool hasChannels = !measurement.channels.empty();
    const RecordDataPoint* point = lastPoint(channel, hasChannels);
    const bool active = measurement.liveStatus == LiveMeasurementStatus::active;
    // Default settings stay in force when the channel has none or holds another settings type.
    ChannelSettings settings;
    if (m_thermometer && channel.channelSettings) {
        if (const auto* typed = std::get_if<ChannelSettings>(&*channel.channelSettings)) {
            settings = *typed;
        }
    }
    // On other devices the enabled setting is not consulted and the channel counts as enabled.
    const bool enabled = !m_thermometer || settings.temperatureChannel.enabled;

    // The order sets the precedence: a disabled channel shows the deactivated text even if its
    // last point holds an error or a value, and an error hides the value. Without any point a dash
    // stands before the unit.
    if (!enabled) {
        m_captionBox = true;
        m_valueText = l10n.channelDeactivated();
    } else if (point != nullptr && point->error != SampleError::ok) {
        m_captionBox = true;
        m_valueText = sampleErrorCaption(point->error, this);
    } else if (point != nullptr) {
        m_captionBox = false;
        m_valueText = QString::fromStdString(formatChannelValue(point->value, channel.channelType.type)) +
                      QLatin1Char(' ') + unit;
    } else {
        m_captionBox = false;
        m_valueText = QStringLiteral("- ") + unit;
    }
    QLabel* shown = m_captionBox ? m_captionLabel : m_valueLabel;
    QLabel* other = m_captionBox ? m_valueLabel : m_captionLabel;
    if (m_captionBox) {
        m_captionLabel->setText(m_valueText);
    } else {
        // The cast holds because the constructor always creates this label as a TileLabel. Plain
        // setText would leave m_full stale, and the next resize would bring the old text back.
        static_cast<TileLabel*>(m_valueLabel)->setFullText(m_valueText);
    }
    // The name "tileValue" moves with visibility, so a lookup by that name finds the label on
    // display and not the hidden one.
    other->setObjectName(QString());
    other->hide();
    shown->setObjectName(QStringLiteral("tileValue"));
    shown->setVisible(true);

    const AppTheme& theme = currentTheme();
    QString asset;
    std::optional<QColor> tint;
    // Without alarm lines, the tint alone marks activity. With them, an active enabled channel
    // switches to another asset, untinted, and a disabled one gets the inactive asset without a
    // tint.
    if (!m_thermometer) {
        asset = QString::fromLatin1(kPlayInactiveAsset);
        tint = active ? theme.accent() : iconTint(this);
    } else if (enabled && active) {
        asset = QString::fromLatin1(kPlayActiveAsset);
    } else if (enabled) {
        asset = QString::fromLatin1(kPlayInactiveAsset);
        tint = iconTint(this);
    } else {
        asset = QString::fromLatin1(kPlayInactiveAsset);
    }
    // Rendering the SVG is skipped while asset and tint are unchanged; the null pixmap test forces
    // it on the first call.
    if (asset != m_activityAsset || tint != m_activityTint || m_activityIcon->pixmap().isNull()) {
        m_activityAsset = asset;
        m_activityTint = tint;
        setIcon(m_activityIcon, m_activityAsset, m_activityTint, 40);
    }

    if (m_thermometer) {
        const AlarmLimits& alarms = settings.alarms;
        // A disabled channel or limit gets the off colour. Otherwise the kept colour also covers
        // cases limitBroken cannot judge, such as a channel without points.
        const auto colourOf = [&](bool limitEnabled, const std::string& text, LimitSide side) {
            if (!enabled || !limitEnabled) {
                return kAlarmOffColour;
            }
            return limitBroken(channel, hasChannels, limitEnabled, text, side) ? kAlarmBrokenColour
                                                                               : kAlarmKeptColour;
        };
        const auto showLine = [&](QLabel* line, const QString& name, const std::string& limit,
                                  QColor colour) {
            const QString text =
                name + QStringLiteral(": ") + QString::fromStdString(limit) + QLatin1Char(' ') + unit;
            // Text and style are set only on change, since each new style sheet makes Qt restyle
            // the label, and this runs on every refresh.
            if (line->text() != text) {
                line->setText(text);
            }
            const QString style = QStringLiteral("color: %1;").arg(colour.name());
            if (line->styleSheet() != style) {
                line->setStyleSheet(style);
            }
        };
        m_upperColour = colourOf(alarms.upperLimitEnabled, alarms.upperLimitValue, LimitSide::upper);
        m_lowerColour = colourOf(alarms.lowerLimitEnabled, alarms.lowerLimitValue, LimitSide::lower);
        showLine(m_upperLine, l10n.upperLimit(), alarms.upperLimitValue, m_upperColour);
        showLine(m_lowerLine, l10n.lowerLimit(), alarms.lowerLimitValue, m_lowerColour);
    }
}

QString ChannelValueTile::label() const {
    return m_label;
}

// Gives the full text, even where the label shows it cut with an ellipsis.
QString ChannelValueTile::valueText() const {
    return m_valueText;
}

// Empty on tiles built without alarm lines.
QString ChannelValueTile::upperAlarmText() const {
    return m_upperLine ? m_upperLine->text() : QString();
}

QString ChannelValueTile::lowerAlarmText() const {
    return m_lowerLine ? m_lowerLine->text() : QString();
}

} // namespace hc
