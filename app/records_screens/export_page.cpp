/*
 * Lets the user choose what of one record or measurement to export, and hands that choice on as an
 * ExportRequest; nothing is written to disk here. An ExportPageInput opens ExportPage, which
 * switches between a notice for narrow windows and ExportDialog. In the dialog each click changes
 * plain member lists, and updateWidgets then sets every box, text and button from them. Pressing
 * export closes the page with the request as its result, while closing it otherwise gives none. On
 * the records screen, RecordsExportAction follows the selection and passes the one selected record
 * to exportRecordThroughPage, which waits for that result and forwards it to the
 * RecordsController.
 */
#include "app/records_screens/export_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/launch.h"
#include "app/l10n/localization_scope.h"
#include "app/live/channel_views.h"
#include "app/records/export_texts.h"
#include "app/records/records_controller.h"
#include "app/ui/channel_names.h"
#include "app/ui/components/flow_layout.h"
#include "app/ui/components/focus_keeping.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

// Sets the form's width and, less 50, the width of a line in the save location, so changing it
// also moves where long paths are broken.
constexpr int kFormWidth = 450;
const char* const kExportIcon = "assets/icons/Norvell-Icons_Export-No_active.svg";
const char* const kFileIcon = "assets/icons/Norvell-Icons_File-Active.svg";

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

// The object name in the selector keeps the background and the radius on this frame alone; labels
// and dividers inside are QFrames too and would match a bare QFrame rule. Colour and radius are
// read inside the callback, so each run takes the theme current at that time.
void styleDialogFrame(QFrame* frame, const QString& name) {
    frame->setObjectName(name);
    followTheme(frame, [frame, name] {
        frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px; }")
                                 .arg(name, currentTheme().scheme.surface.name())
                                 .arg(currentTheme().cornerRadius));
    });
}

// Puts the unit in square brackets after the displayed type: a type shown as Force with the unit N
// gives "Force [N]". The type's name is looked up for the given context, so the title is built
// when the request is made and not stored with the channel.
QString columnTitle(const ChannelModel& channel, const QObject* context) {
    return channelTypeDisplayName(channel.channelType, context) + QStringLiteral(" [") +
           QString::fromStdString(channel.unit) + QLatin1Char(']');
}

} // namespace

// Keeps the channels' order and drops those without points, so callers may read the first point of
// every channel returned.
std::vector<ChannelModel> channelsWithData(const std::vector<ChannelModel>& channels) {
    std::vector<ChannelModel> kept;
    std::copy_if(channels.begin(), channels.end(), std::back_inserter(kept),
                 [](const ChannelModel& channel) { return !channel.points().empty(); });
    return kept;
}

// Gives nullopt when no channel of the record has points, which callers must test before opening
// the page. Otherwise the input holds only channels with data, so the dialog never offers an empty
// one. The record's record member must be set, since its index is read for the label.
std::optional<ExportPageInput> exportPageInputOfRecord(const RecordModel& record, const QObject* context) {
    std::vector<ChannelModel> channels = channelsWithData(record.channels);
    if (channels.empty()) {
        return std::nullopt;
    }
    ExportPageInput input;
    input.deviceTitle = record.deviceModel;
    input.serialNumber = record.deviceSerialNumber;
    // The index counts from zero and the label from one, so recordIndex 0 is shown as number 1.
    input.itemLabel = (localizationsOf(context).record() + QLatin1Char(' ') +
                       QString::number(record.record->recordIndex + 1))
                          .toStdString();
    // The first point of the first channel that has data, not the earliest over all channels. It
    // has to be read before the channels are moved away on the next line.
    input.startTime = channels.front().points().front().dateTime;
    input.channels = std::move(channels);
    return input;
}

// Registers ExportPage::open as the opener for measurements, so they go through the same page as
// the records; this has to run before a measurement's export is opened.
void registerMeasurementExportPage() {
    setMeasurementExportPageOpener(
        [](QWidget* from, const MeasurementExportInput& input) { return ExportPage::open(from, input); });
}

// Builds the widgets in their order on screen. The choices live in m_formats, m_pdfContents,
// m_selected and m_targetPath; the widgets only mirror them, apart from the name and description,
// which are read from their fields when needed.
ExportDialog::ExportDialog(ExportPageInput input, QWidget* parent)
    : QFrame(parent), m_input(std::move(input)) {
    styleDialogFrame(this, QStringLiteral("ExportDialog"));
    using L = AppLocalizations;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(8);

    // Title row.
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new SvgIcon(QString::fromLatin1(kExportIcon), QSize(30, 30), true, this));
    auto* title = showCatalogText(new QLabel(this), &L::export_);
    title->setFont(currentTheme().font(currentTheme().text.titleLarge));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_close = new SvgIconButton(
        QString::fromLatin1(kCloseIconAsset), 35, [this] { navigateBack(this); }, this);
    markDialogCloseButton(m_close);
    titleRow->addWidget(m_close);
    layout->addLayout(titleRow);

    auto* form = new QWidget(this);
    form->setFixedWidth(kFormWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* nameLabel = showCatalogText(new QLabel(form), &L::name);
    m_name = new QLineEdit(form);
    m_name->setObjectName(QStringLiteral("exportName"));
    m_nameError = showCatalogText(new QLabel(form), &L::pleaseEnterName);
    m_nameError->setObjectName(QStringLiteral("exportNameError"));
    m_nameError->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().scheme.error.name()));
    m_nameError->setVisible(false);
    // textEdited is sent for the user's typing only, not for setText. From the first edit on, an
    // emptied name shows the error at once; before that the field may stand empty without
    // complaint.
    connect(m_name, &QLineEdit::textEdited, this, [this] {
        m_nameChecked = true;
        updateWidgets();
    });
    column->addWidget(nameLabel);
    column->addWidget(m_name);
    column->addWidget(m_nameError);

    column->addWidget(showCatalogText(new QLabel(form), &L::description));
    m_description = new QLineEdit(form);
    m_description->setObjectName(QStringLiteral("exportDescription"));
    column->addWidget(m_description);

    // The save location: the path or the placeholder, at most two lines.
    m_location = new QToolButton(form);
    m_location->setObjectName(QStringLiteral("ExportFileNameField"));
    m_location->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With the text beside the icon, the right-to-left direction puts the icon at the right end of
    // the field.
    m_location->setLayoutDirection(Qt::RightToLeft);
    m_location->setIcon(QIcon(
        QPixmap::fromImage(renderSvgAsset(QString::fromLatin1(kFileIcon), QSize(30, 30), iconTint(this)))));
    m_location->setIconSize(QSize(30, 30));
    m_location->setMinimumHeight(40);
    m_location->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_location->setAutoRaise(true);
    connect(m_location, &QToolButton::clicked, this,
            [this] { launch(chooseSaveLocation(), "chooseSaveLocation"); });
    column->addWidget(m_location);
    column->addWidget(divider(form));

    // The item card.
    auto* device = new ElidedLabel(QString::fromStdString(m_input.deviceTitle), form);
    device->setFont(currentTheme().font(currentTheme().text.titleMedium));
    auto* item =
        new QLabel(QString::fromStdString(m_input.itemLabel) + QStringLiteral(" - ") +
                       QString::fromStdString(formatExportDate(m_input.startTime)) + QStringLiteral(" - ") +
                       QString::fromStdString(formatExportTime(m_input.startTime)),
                   form);
    item->setObjectName(QStringLiteral("exportItemLine"));
    item->setFont(currentTheme().font(currentTheme().text.bodySmall));
    column->addWidget(device);
    column->addWidget(item);
    column->addWidget(divider(form));
    column->addWidget(buildChannels());
    column->addWidget(divider(form));
    column->addWidget(buildFormats());
    column->addWidget(divider(form));

    auto* buttons = new QHBoxLayout;
    m_cancel = showCatalogText(new QPushButton(form), &L::cancel);
    m_cancel->setStyleSheet(filledButtonStyle(this));
    connect(m_cancel, &QPushButton::clicked, this, [this] { navigateBack(this); });
    m_export = showCatalogText(new QPushButton(form), &L::export_);
    m_export->setObjectName(QStringLiteral("exportConfirm"));
    connect(m_export, &QPushButton::clicked, this, [this] { pressExport(); });
    m_export->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_export);
    buttons->addStretch(1);
    column->addLayout(buttons);
    layout->addWidget(form);
    // Comes last because updateWidgets touches the channel boxes, the format boxes, the sections
    // and the export button, which must all exist by then. It also renews the placeholder of the
    // save location, which showCatalogText does not look after.
    followLanguage(this, [this] { updateWidgets(); });
}

// Makes one box per channel in the order of m_input.channels. A channel's position is its key
// throughout: the box at i in m_channelBoxes, the value i in m_selected and the channel at i
// belong together, so m_input.channels must not be reordered or resized afterwards.
QWidget* ExportDialog::buildChannels() {
    using L = AppLocalizations;
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(showCatalogText(new QLabel(area), &L::channelText));
    head->addSpacing(20);
    m_allChannels = showCatalogText(new QCheckBox(area), &L::selectAll);
    m_allChannels->setObjectName(QStringLiteral("allChannels"));
    // clicked, unlike toggled, is not sent by setChecked. That lets updateWidgets set the boxes
    // from the lists without starting another toggle; the same holds for the other boxes.
    connect(m_allChannels, &QCheckBox::clicked, this, [this] { toggleAllChannels(); });
    head->addWidget(m_allChannels);
    head->addStretch(1);
    column->addLayout(head);
    auto* boxes = new QWidget(area);
    auto* wrap = new FlowLayout(boxes);
    for (std::size_t i = 0; i < m_input.channels.size(); ++i) {
        auto* box = new QCheckBox(boxes);
        followLanguage(box, [this, box, i] { box->setText(channelChooserLabel(m_input.channels[i], box)); });
        connect(box, &QCheckBox::clicked, this, [this, i] { toggleChannel(i); });
        wrap->addWidget(box);
        m_channelBoxes.push_back(box);
    }
    column->addWidget(boxes);
    return area;
}

// Builds the format boxes and, below them, the PDF sections, which updateWidgets shows only while
// PDF is chosen.
QWidget* ExportDialog::buildFormats() {
    using L = AppLocalizations;
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(showCatalogText(new QLabel(area), &L::export_));
    // Adds the format when it is missing and removes it when present, so m_formats holds no
    // duplicates and keeps the order of choosing. The handlers below copy this lambda, as the
    // local one ends with the function.
    const auto toggleFormat = [this](ExportFormat format) {
        const auto it = std::find(m_formats.begin(), m_formats.end(), format);
        if (it == m_formats.end()) {
            m_formats.push_back(format);
        } else {
            m_formats.erase(it);
        }
        updateWidgets();
    };
    auto* row = new QHBoxLayout;
    m_pdf = new QCheckBox(QStringLiteral("Pdf"), area);
    m_csv = new QCheckBox(QStringLiteral("CSV"), area);
    connect(m_pdf, &QCheckBox::clicked, this, [toggleFormat] { toggleFormat(ExportFormat::pdf); });
    connect(m_csv, &QCheckBox::clicked, this, [toggleFormat] { toggleFormat(ExportFormat::csv); });
    row->addWidget(m_pdf);
    row->addWidget(m_csv);
    row->addStretch(1);
    column->addLayout(row);

    m_sections = new QWidget(area);
    auto* sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->addWidget(showCatalogText(new QLabel(m_sections), &L::pdfContent));
    auto* sectionRow = new QHBoxLayout;
    for (const auto& [content, label] : std::vector<std::pair<PdfContent, CatalogText>>{
             {PdfContent::chart, &L::chart}, {PdfContent::table, &L::table}, {PdfContent::statistics, &L::statistics}}) {
        auto* box = showCatalogText(new QCheckBox(m_sections), label);
        // The pairs live only as long as the loop, so the handler takes its own copy of the
        // content.
        connect(box, &QCheckBox::clicked, this, [this, content = content] {
            const auto it = std::find(m_pdfContents.begin(), m_pdfContents.end(), content);
            if (it == m_pdfContents.end()) {
                m_pdfContents.push_back(content);
            } else {
                m_pdfContents.erase(it);
            }
            updateWidgets();
        });
        sectionRow->addWidget(box);
        m_sectionBoxes.emplace_back(content, box);
    }
    sectionRow->addStretch(1);
    sections->addLayout(sectionRow);
    column->addWidget(m_sections);
    return area;
}

// Asks for a target path, at least one format and one channel, and for PDF at least one section.
// CSV alone is enabled with no section chosen; CSV with PDF and no section is not. An empty name
// does not disable the button, so that pressing it can reveal the name error.
bool ExportDialog::exportEnabled() const {
    const bool pdf = std::find(m_formats.begin(), m_formats.end(), ExportFormat::pdf) != m_formats.end();
    return !m_targetPath.empty() && !m_formats.empty() && !m_selected.empty() &&
           (!pdf || !m_pdfContents.empty());
}

// Returns the channels in the order they were chosen, not as displayed: ticking the third and then
// the first gives m_selected {2, 0} and exports the third channel first. Selecting all puts them
// in display order.
std::vector<ChannelModel> ExportDialog::selectedChannels() const {
    std::vector<ChannelModel> channels;
    for (const std::size_t position : m_selected) {
        channels.push_back(m_input.channels[position]);
    }
    return channels;
}

// Any format other than PDF gives the CSV box, so a new format needs its own case here.
QCheckBox* ExportDialog::formatBox(ExportFormat format) const {
    return format == ExportFormat::pdf ? m_pdf : m_csv;
}

// Returns null for a content that has no box.
QCheckBox* ExportDialog::sectionBox(PdfContent content) const {
    for (const auto& [known, box] : m_sectionBoxes) {
        if (known == content) {
            return box;
        }
    }
    return nullptr;
}

void ExportDialog::toggleChannel(std::size_t position) {
    const auto it = std::find(m_selected.begin(), m_selected.end(), position);
    if (it == m_selected.end()) {
        m_selected.push_back(position);
    } else {
        m_selected.erase(it);
    }
    updateWidgets();
}

// Clears the choice only when every channel is chosen; a partial one is completed. With 1 of 3
// chosen the first press gives {0, 1, 2} and the next gives none. Clearing before refilling avoids
// duplicates, which would upset the comparison of sizes, and restores display order.
void ExportDialog::toggleAllChannels() {
    if (m_selected.size() == m_input.channels.size()) {
        m_selected.clear();
    } else {
        m_selected.clear();
        for (std::size_t i = 0; i < m_input.channels.size(); ++i) {
            m_selected.push_back(i);
        }
    }
    updateWidgets();
}

// Brings all widgets in line with the lists and the name field. Every handler that changes a
// choice must end here, because a clicked box has already flipped itself and the dependent widgets
// would otherwise stay as they were.
void ExportDialog::updateWidgets() {
    const AppLocalizations& l10n = localizationsOf(this);
    for (std::size_t i = 0; i < m_channelBoxes.size(); ++i) {
        m_channelBoxes[i]->setChecked(std::find(m_selected.begin(), m_selected.end(), i) != m_selected.end());
    }
    m_allChannels->setChecked(m_selected.size() == m_input.channels.size());
    const bool pdf = std::find(m_formats.begin(), m_formats.end(), ExportFormat::pdf) != m_formats.end();
    m_pdf->setChecked(pdf);
    m_csv->setChecked(std::find(m_formats.begin(), m_formats.end(), ExportFormat::csv) != m_formats.end());
    // Hiding the sections leaves m_pdfContents alone, so unticking PDF and ticking it again brings
    // back the same sections.
    m_sections->setVisible(pdf);
    for (const auto& [content, box] : m_sectionBoxes) {
        box->setChecked(std::find(m_pdfContents.begin(), m_pdfContents.end(), content) !=
                        m_pdfContents.end());
    }
    const QString path = QString::fromStdString(m_targetPath);
    const QString shown = path.isEmpty() ? l10n.storageLocation() : path;
    // At most two lines, cut with an ellipsis.
    const QFontMetrics metrics(m_location->font());
    const int lineWidth = kFormWidth - 50;
    QString text = shown;
    if (metrics.horizontalAdvance(shown) > lineWidth) {
        // Finds the longest beginning that fits on the first line; the rest goes to the second and
        // is elided there. The line width is 450 - 50 = 400 pixels: if 60 characters fit and the
        // 61st does not, split ends at 60. Starting at 1 puts at least one character on the first
        // line. The break falls between any two characters, not at path separators.
        int split = 1;
        while (split < shown.size() && metrics.horizontalAdvance(shown.left(split + 1)) <= lineWidth) {
            ++split;
        }
        text = shown.left(split) + QLatin1Char('\n') +
               metrics.elidedText(shown.mid(split), Qt::ElideRight, lineWidth);
    }
    m_location->setText(text);
    // The tooltip has the whole path even when the text is cut, and is empty while no path is
    // chosen.
    m_location->setToolTip(path);
    m_nameError->setVisible(m_nameChecked && m_name->text().isEmpty());
    const bool enabled = exportEnabled();
    m_export->setEnabled(enabled);
    m_export->setStyleSheet(enabled ? outlinedAccentButtonStyle(this) : outlinedButtonStyle(this));
}

// Suggests a file name from the name typed so far and waits for the user's answer. Choosing again
// replaces the earlier path.
QCoro::Task<> ExportDialog::chooseSaveLocation() {
    FileDialogOptions options;
    options.title = localizationsOf(this).storageLocation().toStdString();
    options.suggestedName = defaultExportFileName(m_name->text().toStdString());
    QPointer<ExportDialog> self(this);
    auto selector = PluginRegistry::instance().get<FileSelector>(kFileSelectorPluginName);
    auto choosing = selector->saveFile(options);
    const std::optional<std::filesystem::path> path = co_await std::move(choosing);
    // The dialog can be destroyed while the file selector is open, so after the wait its members
    // are reached only through self. A cancelled selection gives no path and leaves the earlier
    // one in place.
    if (!self || !path) {
        co_return;
    }
    self->m_targetPath = path->string();
    self->updateWidgets();
}

// Takes a snapshot of the choices by value, so the request stays valid after the dialog has gone.
// The PDF sections are included even if PDF is not among the formats.
ExportRequest ExportDialog::request() const {
    ExportRequest request;
    request.formats = m_formats;
    request.channels = selectedChannels();
    request.name = m_name->text().toStdString();
    request.description = m_description->text().toStdString();
    request.pdfContents = m_pdfContents;
    request.deviceTitle = m_input.deviceTitle;
    request.serialNumber = m_input.serialNumber;
    request.targetPath = m_targetPath;
    // Runs over the request's own channels, so columnTitles[i] belongs to channels[i] in the order
    // of choosing.
    for (const ChannelModel& channel : request.channels) {
        request.columnTitles.push_back(columnTitle(channel, this).toStdString());
    }
    return request;
}

// Checks the conditions again, then the name, which exportEnabled leaves out. With an empty name
// the dialog stays open and shows the error.
void ExportDialog::pressExport() {
    if (!exportEnabled()) {
        return;
    }
    if (m_name->text().isEmpty()) {
        m_nameChecked = true;
        updateWidgets();
        return;
    }
    // The only way out that carries a value; the cancel and close buttons go back without one, and
    // the opener tells the two apart by that.
    navigateBack(this, QVariant::fromValue(request()));
}

ExportNarrowView::ExportNarrowView(QWidget* parent) : QFrame(parent) {
    styleDialogFrame(this, QStringLiteral("ExportNarrowView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* text = showCatalogText(new QLabel(this), &AppLocalizations::widerWindowNeeded);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // Wrapped text has no natural width of its own, so a fixed one decides where the lines break.
    text->setFixedWidth(kNoticeContentWidth);
    layout->addWidget(text, 0, Qt::AlignCenter);
}

ExportPage::ExportPage(ExportPageInput input, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Passes two builders, the notice for narrow windows first and the dialog second. The second
    // keeps the input and copies it into each dialog it makes, so it can be run more than once; a
    // new dialog starts with no choices made.
    layout->addWidget(new WindowWidthSwitch([] { return new ExportNarrowView; },
                                            [input = std::move(input)] { return new ExportDialog(input); },
                                            this));
}

// Null while the page holds no ExportDialog, as when only the narrow notice has been built.
ExportDialog* ExportPage::dialog() const {
    return findChild<ExportDialog*>();
}

// The result holds an ExportRequest when export was pressed; callers must test for that before
// using it.
RouteResult ExportPage::open(const QObject* context, ExportPageInput input) {
    return showAppDialog(context, new ExportPage(std::move(input)));
}

// Creates the indicator before the first setState, which shows or hides it. The records are only
// read for the selection; the controller is kept by reference and must outlive the button.
RecordsExportAction::RecordsExportAction(const RecordsState& state, std::vector<RecordModel> records,
                                         RecordsController& controller, QWidget* parent)
    : QPushButton(parent), m_controller(controller) {
    setObjectName(QStringLiteral("RecordsExportAction"));
    setIconSize(QSize(25, 25));
    // The busy indicator 10 after the text, inside the button.
    m_busy = new LoadingIndicator(this);
    m_busy->setObjectName(QStringLiteral("exportBusy"));
    m_busy->setFixedSize(20, 20);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->addStretch(1);
    row->addWidget(m_busy);
    connect(this, &QPushButton::clicked, this, [this] { pressed(); });
    followLanguage(this, [this] {
        // m_look is still empty until setState has run once, so it is tested first and the plain
        // export text is used.
        const bool exporting = m_look && m_look->second;
        setText(exporting ? localizationsOf(this).dataAreExported() : localizationsOf(this).export_());
    });
    setState(state, records);
}

// Enables the button only when exactly one record is selected and no export is running. Call it
// after each change of the selection or of the export status.
void RecordsExportAction::setState(const RecordsState& state, const std::vector<RecordModel>& records) {
    m_selected.reset();
    int selected = 0;
    for (const RecordModel& record : records) {
        // Copies the first selected record and goes on counting, since a second one must disable
        // the button. With two selected, m_selected holds the first but cannot be pressed through.
        if (record.selected && ++selected == 1) {
            m_selected = record;
        }
    }
    const bool exporting = state.exportStatus == ProcessStatus::loading;
    const bool enabled = selected == 1 && !exporting;
    const auto look = std::make_pair(enabled, exporting);
    // Skips the restyling when enabled and exporting are unchanged. m_selected is set before this
    // return on purpose: moving the selection from one record to another leaves the look at (true,
    // false), yet the next press must export the new record.
    if (m_look == look) {
        return;
    }
    m_look = look;
    const AppLocalizations& l10n = localizationsOf(this);
    setEnabledKeepingFocus(this, enabled);
    setStyleSheet(enabled ? filledButtonStyle(parentWidget()) : outlinedButtonStyle(parentWidget()));
    const std::optional<QColor> tint = enabled ? std::optional<QColor>(iconTint(parentWidget()))
                                               : std::optional<QColor>(currentTheme().scheme.onSurface);
    setIcon(QIcon(QPixmap::fromImage(renderSvgAsset(QString::fromLatin1(kExportIcon), QSize(25, 25), tint))));
    m_busy->setVisible(exporting);
    setText(exporting ? l10n.dataAreExported() : l10n.export_());
    // Room for the busy indicator: the button's own hint, a gap of 10, the indicator's 20 and the
    // right margin of 8. It has to follow setText and setIcon, as the hint is measured from them.
    // Zero lifts the minimum again once the export is over.
    setMinimumWidth(exporting ? QPushButton::sizeHint().width() + 10 + 20 + 8 : 0);
}

void RecordsExportAction::pressed() {
    if (m_selected) {
        exportRecordThroughPage(this, *m_selected, m_controller);
    }
}

// Opens the page for the record and, once it closes with a request, sends that to the controller.
// A record without any points gets a notice instead and no page. The controller is captured by
// reference, so it must live at least as long as the guarded widget.
void exportRecordThroughPage(QWidget* screen, const RecordModel& record, RecordsController& controller) {
    std::optional<ExportPageInput> input = exportPageInputOfRecord(record, screen);
    if (!input) {
        showAppDialog(screen, new InfoDialog(&AppLocalizations::noDataAvailable, nullptr));
        return;
    }
    // The exports report to the page, which stays while the buttons and panels are rebuilt.
    QWidget* page = screen;
    // Climbs the parents to the nearest Page and stops at a widget without parent. If none on the
    // way is a Page, the guard falls back to the calling widget itself.
    while (page->parentWidget() != nullptr && qobject_cast<Page*>(page) == nullptr) {
        page = page->parentWidget();
    }
    QPointer<QWidget> guard(qobject_cast<Page*>(page) != nullptr ? page : screen);
    ExportPage::open(screen, std::move(*input)).then([guard, &controller](const QVariant& result) {
        // Drops the result if the guarded widget is gone or the page was closed without export.
        // The guard has to be tested first, as it is the context of the event sent below.
        if (!guard || !result.canConvert<ExportRequest>()) {
            return;
        }
        controller.add(RecordsExportRequested{exportContextOf(guard), result.value<ExportRequest>()});
    });
}

// Unlike ExportNarrowView this sets no fixed width on the text, so the label wraps to whatever
// width the layout gives it.
RecordsNarrowView::RecordsNarrowView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* text = showCatalogText(new QLabel(this), &AppLocalizations::widerWindowNeeded);
    text->setObjectName(QStringLiteral("narrowLayoutText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 0, Qt::AlignCenter);
}

} // namespace hc
