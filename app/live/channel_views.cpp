/*
 * Builds the two channel widgets and the texts they show. The chooser turns each channel into a
 * tile whose tap hands the channel's descriptor to the caller; it keeps no selection of its own,
 * so a changed selection needs a newly built chooser. The statistics grid is built once, and
 * setChannels then pours the result of channelFigures into the existing value labels, while the
 * captions follow the language separately.
 */
#include "app/live/channel_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/l10n/localization_scope.h"
#include "app/records/export_texts.h"
#include "app/ui/channel_names.h"
#include "app/ui/components/flow_layout.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kColourMarkSize = 10;
constexpr int kScrollBarThickness = 5;

class ColourMark : public QWidget {
public:
    // fromRgba keeps the alpha byte of the chart colour, which the QColor constructor taking the
    // same number would ignore.
    explicit ColourMark(ChartColour colour) : m_colour(QColor::fromRgba(colour)) {
        setFixedSize(kColourMarkSize, kColourMarkSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen the disc has no outline, so the brush colour alone fills the mark's 10 by
        // 10 square from edge to edge.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

// A compact tile; a press anywhere on it toggles its channel.
class ChannelTile : public QWidget {
public:
    ChannelTile(const ChannelModel& channel, bool shown, std::function<void()> onTap)
        : m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("ChannelTile"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 2, 8, 2);
        row->setSpacing(6);
        row->addWidget(new SelectionDot(shown));
        row->addWidget(new ColourMark(channel.colour));
        auto* label = new ElidedLabel;
        label->setObjectName(QStringLiteral("channelLabel"));
        row->addWidget(label, 1);
        // The channel is captured by value because the callback runs again on later language
        // changes, long after the constructor's reference has ended. The label doubles as the
        // context that the quantity's name is looked up with.
        followLanguage(label, [label, channel] { label->setFullText(channelChooserLabel(channel, label)); });
    }

protected:
    // Accepting the press makes this tile receive the matching release; QWidget's default handler
    // would ignore it and let it pass on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // The tap counts on release, and only with the left button inside the tile, so a press can be
    // cancelled by dragging off it before letting go.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// A channel named "2" with the unit "%" gives "2 [%]". The brackets stay even when the unit is
// empty, as in "2 []".
QString channelChooserLabel(const ChannelModel& channel, const QObject* context) {
    const auto number = channelNumberOfName(channel.channelType.name);
    const QString name =
        number ? QString::number(*number) : channelTypeDisplayName(channel.channelType, context);
    return name + QStringLiteral(" [") + QString::fromStdString(channel.unit) + QStringLiteral("]");
}

ChannelChooser::ChannelChooser(std::vector<ChannelModel> channels, ToggleAction onToggle,
                               std::vector<ChannelDescriptor> shownChannels, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("ChannelChooser"));
    // The content takes the viewport's width, which is what makes the flow layout wrap the tiles;
    // with the horizontal bar switched off, wider content could not be reached by a scroll bar.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The style sheet has the outline colour written into it as text, so it must be rebuilt for
    // each theme. The first arg fills %1 with the thickness and the second fills %2 with the
    // colour.
    followTheme(this, [this] {
        verticalScrollBar()->setStyleSheet(
            QStringLiteral(
                "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }"
                "QScrollBar::handle:vertical { background: %2; border-radius: 2px; min-height: 20px; }"
                "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
                .arg(kScrollBarThickness)
                .arg(currentTheme().scheme.outline.name()));
    });
    auto* content = new QWidget;
    auto* flow = new FlowLayout(content, 4);
    for (const auto& channel : channels) {
        const bool shown =
            std::find(shownChannels.begin(), shownChannels.end(), channel.channelType) != shownChannels.end();
        // The callback owns copies of the action and the descriptor, as the channel list it was
        // built from ends with the constructor. It may hold an empty action, hence the check at
        // the time of the tap.
        flow->addWidget(new ChannelTile(channel, shown, [onToggle, descriptor = channel.channelType] {
            if (onToggle) {
                onToggle(descriptor);
            }
        }));
    }
    // This comes last because a layout given to the content after setWidget would leave it
    // invisible. The scroll area owns the content from here on.
    setWidget(content);
}

// Reads the tiles back from the flow layout, so the order is that of the addWidget calls in the
// constructor; nothing but tiles may be added to that layout.
std::vector<QWidget*> ChannelChooser::tiles() const {
    std::vector<QWidget*> found;
    auto* layout = widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        found.push_back(layout->itemAt(i)->widget());
    }
    return found;
}

ChannelFigures channelFigures(const std::vector<ChannelModel>& channels) {
    ChannelFigures figures;
    // The test for an empty list must come first, since front() on an empty vector is undefined.
    // Returning here leaves the defaults of ChannelFigures in place.
    if (channels.empty() || channels.front().points().empty()) {
        return figures;
    }
    const auto& points = channels.front().points();
    // Start and end are the first and last stored points, which takes the points to be in time
    // order. With a single point both refer to it, so start and end show the same date and time.
    const auto& first = points.front().dateTime;
    const auto& last = points.back().dateTime;
    figures.numberOfPoints = QString::number(points.size());
    figures.duration = QString::fromStdString(formatDuration(first, last));
    figures.startDate = QString::fromStdString(formatExportDate(first));
    figures.endDate = QString::fromStdString(formatExportDate(last));
    figures.startTime = QString::fromStdString(formatExportTime(first));
    figures.endTime = QString::fromStdString(formatExportTime(last));
    return figures;
}

ChannelStatistics::ChannelStatistics(const std::vector<ChannelModel>& channels, QWidget* parent)
    : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    QLabel* labels[2][3];
    for (int column = 0; column < 2; ++column) {
        for (int line = 0; line < 3; ++line) {
            labels[column][line] = new QLabel;
            auto* value = new QLabel;
            value->setTextFormat(Qt::PlainText);
            m_values[column][line] = value;
            grid->addWidget(labels[column][line], line, 2 * column);
            grid->addWidget(value, line, 2 * column + 1);
        }
        grid->setColumnStretch(2 * column, 1);
        grid->setColumnStretch(2 * column + 1, 1);
    }
    // The lambda copies the whole array of label pointers, so it stays usable after the local
    // array is gone.
    followLanguage(this, [this, labels] {
        const auto& l10n = localizationsOf(this);
        const QString texts[2][3] = {{l10n.numberOfPoints(), l10n.startDate(), l10n.startTime()},
                                     {l10n.duration(), l10n.endDate(), l10n.endTime()}};
        for (int column = 0; column < 2; ++column) {
            for (int line = 0; line < 3; ++line) {
                labels[column][line]->setText(texts[column][line]);
            }
        }
    });
    // Must follow the loop above, because setChannels writes through the m_values pointers created
    // there.
    setChannels(channels);
}

void ChannelStatistics::setChannels(const std::vector<ChannelModel>& channels) {
    m_figures = channelFigures(channels);
    // Laid out by column and line exactly like the captions in the constructor; reordering one
    // table without the other puts figures under the wrong captions.
    const QString values[2][3] = {{m_figures.numberOfPoints, m_figures.startDate, m_figures.startTime},
                                  {m_figures.duration, m_figures.endDate, m_figures.endTime}};
    for (int column = 0; column < 2; ++column) {
        for (int line = 0; line < 3; ++line) {
            // Unchanged labels are left alone: when points are only appended, the start date and
            // start time stay as they are.
            if (m_values[column][line]->text() != values[column][line]) {
                m_values[column][line]->setText(values[column][line]);
            }
        }
    }
}

} // namespace hc
