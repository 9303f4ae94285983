#include "app/records/pdf_report_layout.h"

#include <QBuffer>
#include <QDate>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "app/base/errors.h"
#include "app/records/worker_thread.h"

namespace hc {
namespace {

// A4 landscape in points; the writer works at 72 dots per inch, so one unit is one point.
constexpr double kPageWidth = 841.8898;
constexpr double kPageHeight = 595.2756;
constexpr double kInset = 20.0;
// The size of texts whose size the layout does not name.
constexpr int kDefaultTextSize = 12;
constexpr double kFirstFooterHeight = 50.0;
constexpr double kOtherHeaderHeight = 30.0;
constexpr double kOtherFooterHeight = 10.0;
constexpr double kCellPadding = 5.0;
constexpr int kCellTextSize = 10;
// The smallest size a column's numbers shrink to before they are cut short.
constexpr int kSmallestCellTextSize = 5;
constexpr double kGridLineWidth = 1.5;

const QColor kLightGrey(245, 245, 245);

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The family under which the font's bytes are registered with the font database. Each distinct font is
// registered once for the life of the process: removing one while another export's worker draws with
// the same family would pull it from under that worker.
QString registeredFamily(const ReportFont& font) {
    static std::mutex mutex;
    // Keyed by the bytes themselves: a lookup of fonts that share their buffer compares nothing.
    static std::map<QByteArray, QString> families;
    const std::lock_guard lock(mutex);
    const auto found = families.find(font.data);
    if (found != families.end()) {
        return found->second;
    }
    const int id = QFontDatabase::addApplicationFontFromData(font.data);
    const QStringList registered = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (registered.isEmpty()) {
        throw AppException("Cannot use the font " + font.family);
    }
    const QString wanted = qs(font.family);
    const QString family = registered.contains(wanted) ? wanted : registered.front();
    families.emplace(font.data, family);
    return family;
}

// The document's text style: the edition font first, the fallbacks for characters it lacks.
class ReportFonts {
public:
    explicit ReportFonts(const ReportAssets& assets) {
        QStringList fallbacks;
        for (const ReportFont& font : assets.fallbackFonts) {
            fallbacks.push_back(registeredFamily(font));
        }
        m_regular = QStringList{registeredFamily(assets.regularFont)} + fallbacks;
        m_bold = QStringList{registeredFamily(assets.boldFont)} + fallbacks;
    }

    QFont font(int size, bool bold = false) const {
        QFont font;
        font.setFamilies(bold ? m_bold : m_regular);
        font.setPixelSize(size);
        font.setBold(bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        return font;
    }

private:
    QStringList m_regular;
    QStringList m_bold;
};

// A line of text as the font shapes it: its glyphs with the pen at the baseline's start, and its advance.
struct ShapedLine {
    QList<QGlyphRun> runs;
    double width = 0.0;
};

// A font with its metrics, measured once.
struct TextStyle {
    QFont font;
    QFontMetricsF metrics;
    QColor colour;

    TextStyle(QFont f, QColor c) : font(std::move(f)), metrics(font), colour(std::move(c)) {}

    // Each distinct text is shaped once and drawn from its glyphs: a table repeats its dates, values and
    // header on every row and page, and measures its numbers for the column widths before drawing them,
    // and shaping a text costs more than drawing it. Texts with a line break are not shaped here.
    const ShapedLine& shaped(const QString& text) const {
        const auto found = m_shaped.constFind(text);
        if (found != m_shaped.cend()) {
            return *found;
        }
        QTextLayout layout(text, font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        ShapedLine shaped;
        if (line.isValid()) {
            shaped.width = line.naturalTextWidth();
            const QPointF origin(line.x(), line.y() + line.ascent());
            shaped.runs = layout.glyphRuns();
            for (QGlyphRun& run : shaped.runs) {
                QList<QPointF> positions = run.positions();
                for (QPointF& position : positions) {
                    position -= origin;
                }
                run.setPositions(positions);
            }
        }
        return *m_shaped.insert(text, std::move(shaped));
    }

    double advance(const QString& text) const { return shaped(text).width; }

    // Draws the line with its baseline starting at the point.
    void drawShaped(QPainter& painter, const QPointF& baseline, const QString& text) const {
        painter.setPen(colour);
        for (const QGlyphRun& run : shaped(text).runs) {
            painter.drawGlyphRun(baseline, run);
        }
    }

    // The height of the text wrapped into the width.
    double height(const QString& text, double width) const {
        if (!text.contains(QLatin1Char('\n')) && advance(text) <= width) {
            return metrics.height();
        }
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
    }

    double width(const QString& text) const {
        double widest = 0.0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, advance(line));
        }
        return widest;
    }

    void draw(QPainter& painter, const QRectF& box, const QString& text,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) const {
        const bool oneLine = !text.contains(QLatin1Char('\n')) && advance(text) <= box.width();
        if (oneLine && (alignment & Qt::AlignLeft)) {
            // The common case of the table cells, without the wrapping layout.
            double top = box.top();
            if (alignment & Qt::AlignVCenter) {
                top += (box.height() - metrics.height()) / 2.0;
            }
            drawShaped(painter, QPointF(box.left(), top + metrics.ascent()), text);
            return;
        }
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(box, static_cast<int>(alignment) | Qt::TextWordWrap, text);
    }

    // One line, vertically centred in the box. Unless the caller knows it fits, what does not is cut short
    // with an ellipsis.
    void drawLine(QPainter& painter, const QRectF& box, const QString& text, bool fits) const {
        const double top = box.top() + (box.height() - metrics.height()) / 2.0;
        const QPointF baseline(box.left(), top + metrics.ascent());
        if (fits || advance(text) <= box.width()) {
            drawShaped(painter, baseline, text);
            return;
        }
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(baseline, metrics.elidedText(text, Qt::ElideRight, box.width()));
    }

private:
    mutable QHash<QString, ShapedLine> m_shaped;
};

// A number, date or time of a table cell: it is never broken over two lines.
bool isNumberText(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(':') || c == QLatin1Char('-') ||
               c == QLatin1Char('+') || c == QLatin1Char('e');
    });
}

// The writer gives each page's box in whole points (842 x 595); A4 is 841.89 x 595.28. Both forms have
// the same length, so the exact one goes in place and every offset of the file stays right.
void exactPageSize(QByteArray& pdf) {
    static const QByteArray rounded = QByteArrayLiteral("/MediaBox [0 0 842.000000 595.000000]");
    static const QByteArray exact = QByteArrayLiteral("/MediaBox [0 0 841.889764 595.275591]");
    static_assert(sizeof("842.000000 595.000000") == sizeof("841.889764 595.275591"));
    for (qsizetype at = pdf.indexOf(rounded); at >= 0; at = pdf.indexOf(rounded, at + exact.size())) {
        pdf.replace(at, exact.size(), exact);
    }
}

// A piece of a page that is never split: it is placed whole on the page where it fits.
struct Block {
    double height = 0.0;
    std::function<void(QPainter&, double top)> draw;
    // Space that is dropped where a page ends, instead of being carried to the next page.
    bool spacer = false;
    // Placed again at the top of a page that a table continues on.
    std::shared_ptr<Block> repeatedHeader;
};

// A section starts on a page of its own and runs on as many pages as its blocks need.
using Section = std::vector<Block>;

struct Placement {
    const Block* block = nullptr;
    double top = 0.0;
};

struct Page {
    std::vector<Placement> placements;
};

class ReportLayout {
public:
    explicit ReportLayout(const PdfReportData& data)
        : m_data(data), m_texts(reportTextsFromMap(data.reportTextMap)), m_fonts(data.assets),
          m_text(m_fonts.font(kDefaultTextSize), Qt::black), m_title(m_fonts.font(14, true), Qt::black),
          m_deviceTitle(m_fonts.font(20), data.assets.accentColour), m_footerText(m_fonts.font(6), Qt::white),
          m_pageNumber(m_fonts.font(11), Qt::white), m_cell(m_fonts.font(kCellTextSize), Qt::black),
          m_headerCell(m_fonts.font(kCellTextSize), Qt::white) {
        m_firstHeaderHeight = drawFirstHeader(nullptr);
        for (int size = kCellTextSize - 1; size >= kSmallestCellTextSize; --size) {
            m_smallerCells.emplace_back(m_fonts.font(size), Qt::black);
        }
    }

    QByteArray render() {
        const std::vector<Section> sections = buildSections();
        const std::vector<Page> pages = paginate(sections);

        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setResolution(72);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                             QMarginsF(0, 0, 0, 0), QPageLayout::Point));
            writer.setTitle(qs(m_data.request.name));
            writer.setCreator(QStringLiteral("PDF report"));
            QPainter painter;
            if (!painter.begin(&writer)) {
                throw AppException("Cannot start the PDF document");
            }
            painter.setRenderHint(QPainter::LosslessImageRendering);
            for (std::size_t i = 0; i < pages.size(); ++i) {
                if (i > 0) {
                    writer.newPage();
                }
                if (i == 0) {
                    drawFirstHeader(&painter);
                    drawFirstFooter(painter, pages.size());
                }
                for (const Placement& placement : pages[i].placements) {
                    placement.block->draw(painter, placement.top);
                }
            }
            painter.end();
        }
        exactPageSize(bytes);
        return bytes;
    }

private:
    double bodyTop(std::size_t page) const { return page == 0 ? m_firstHeaderHeight : kOtherHeaderHeight; }
    double bodyBottom(std::size_t page) const {
        return kPageHeight - (page == 0 ? kFirstFooterHeight : kOtherFooterHeight);
    }

    std::vector<Page> paginate(const std::vector<Section>& sections) const {
        std::vector<Page> pages;
        for (const Section& section : sections) {
            pages.emplace_back();
            double y = bodyTop(pages.size() - 1);
            bool pageHasContent = false;
            for (const Block& block : section) {
                if (y + block.height > bodyBottom(pages.size() - 1) && pageHasContent) {
                    pages.emplace_back();
                    y = bodyTop(pages.size() - 1);
                    pageHasContent = false;
                    if (block.spacer) {
                        continue;
                    }
                    if (block.repeatedHeader) {
                        pages.back().placements.push_back({block.repeatedHeader.get(), y});
                        y += block.repeatedHeader->height;
                    }
                }
                // A block taller than a whole page is placed anyway, cut at the page's edge.
                pages.back().placements.push_back({&block, y});
                y += block.height;
                pageHasContent = pageHasContent || !block.spacer;
            }
        }
        return pages;
    }

    std::vector<Section> buildSections() {
        std::vector<Section> sections;
        const auto& contents = m_data.request.pdfContents;
        const auto has = [&](PdfContent content) {
            return std::find(contents.begin(), contents.end(), content) != contents.end();
        };
        if (has(PdfContent::statistics)) {
            sections.push_back(statisticsSection());
        } else if (has(PdfContent::chart)) {
            sections.emplace_back();
        }
        if (has(PdfContent::chart)) {
            sections.push_back(chartSection());
        }
        if (has(PdfContent::table)) {
            Section table = tableSection();
            if (!table.empty()) {
                sections.push_back(std::move(table));
            }
        }
        if (sections.empty()) {
            // Nothing chosen or nothing to tabulate: the first page with its information block.
            sections.emplace_back();
        }
        return sections;
    }

    static Block spacer(double height) {
        return Block{height, [](QPainter&, double) {}, true, nullptr};
    }

    Block sectionTitle(const std::string& text, double above, double below) const {
        const QString title = qs(text);
        const double width = kPageWidth - 2 * kInset;
        const double height = m_title.height(title, width);
        return Block{above + height + below,
                     [this, title, above, width, height](QPainter& painter, double top) {
                         m_title.draw(painter, QRectF(kInset, top + above, width, height), title);
                     },
                     false, nullptr};
    }

    // A full-width light grey bar with its text.
    double barHeight() const { return m_text.metrics.height() + 6.0; }
    void drawBar(QPainter& painter, double top, const QString& text) const {
        const double width = kPageWidth - 2 * kInset;
        painter.fillRect(QRectF(kInset, top, width, barHeight()), kLightGrey);
        m_text.draw(painter, QRectF(kInset + 5.0, top + 3.0, width - 10.0, m_text.metrics.height()), text);
    }

    // Labels on the left, one per line; figures on the right, right-aligned or centred on each other.
    void drawFigureRows(QPainter& painter, double top, const QStringList& labels, const QStringList& figures,
                        bool centred) const {
        const double lineHeight = m_text.metrics.height();
        double figuresWidth = 0.0;
        for (const QString& figure : figures) {
            figuresWidth = std::max(figuresWidth, m_text.width(figure));
        }
        const double right = kPageWidth - kInset;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const double y = top + static_cast<double>(i) * lineHeight;
            m_text.draw(painter, QRectF(kInset, y, right - kInset - figuresWidth - 10.0, lineHeight),
                        labels[i]);
            if (i < figures.size()) {
                const Qt::Alignment alignment = (centred ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignTop;
                painter.setFont(m_text.font);
                painter.setPen(m_text.colour);
                painter.drawText(QRectF(right - figuresWidth, y, figuresWidth, lineHeight), alignment,
                                 figures[i]);
            }
        }
    }

    Section statisticsSection() const {
        Section section;
        const ReportStatistics statistics = reportStatistics(m_data.request.channels);
        const double lineHeight = m_text.metrics.height();
        // The title stays with the general block, so it never ends a page alone.
        const Block title = sectionTitle(m_texts.statistics, 10.0, 10.0);
        const QStringList generalLabels{qs(m_texts.startTime), qs(m_texts.endTime),
                                        qs(m_texts.numberOfPoints), qs(m_texts.duration)};
        QStringList generalFigures;
        if (statistics.general) {
            generalFigures = {qs(statistics.general->startTime), qs(statistics.general->endTime),
                              qs(statistics.general->numberOfPoints), qs(statistics.general->duration)};
        }
        const double generalHeight = statistics.general ? 4 * lineHeight : 0.0;
        section.push_back(
            Block{title.height + barHeight() + generalHeight,
                  [this, title, generalLabels, generalFigures, generalHeight](QPainter& painter, double top) {
                      title.draw(painter, top);
                      const double barTop = top + title.height;
                      drawBar(painter, barTop, qs(m_texts.general));
                      if (generalHeight > 0) {
                          drawFigureRows(painter, barTop + barHeight(), generalLabels, generalFigures, false);
                      }
                  },
                  false, nullptr});
        const QStringList labels{qs(m_texts.minimum), qs(m_texts.maximum), qs(m_texts.average)};
        for (const ReportChannelStatistics& channel : statistics.channels) {
            const auto& titles = m_data.request.columnTitles;
            const QString columnTitle =
                channel.channel < titles.size() ? qs(titles[channel.channel]) : QString();
            const QStringList figures{qs(channel.minimum), qs(channel.maximum), qs(channel.average)};
            section.push_back(Block{barHeight() + 3 * lineHeight,
                                    [this, columnTitle, labels, figures](QPainter& painter, double top) {
                                        drawBar(painter, top, columnTitle);
                                        drawFigureRows(painter, top + barHeight(), labels, figures, true);
                                    },
                                    false, nullptr});
        }
        return section;
    }

    Section chartSection() const {
        Section section;
        const Block title = sectionTitle(m_texts.chart, 10.0, 0.0);
        section.push_back(title);
        QImage image = m_data.chartPicture ? m_data.chartPicture(m_data.request.channels)
                                           : QImage::fromData(m_data.chartImage, "PNG");
        if (image.isNull()) {
            return section;
        }
        // Opaque pixels only, so the document holds the picture alone, without a transparency mask.
        image = image.convertToFormat(QImage::Format_RGB32);
        const double boxWidth = kPageWidth - 2 * kInset;
        const double boxHeight = bodyBottom(1) - bodyTop(1) - title.height - 2 * kInset;
        QSizeF size = QSizeF(image.size()).scaled(QSizeF(boxWidth, boxHeight), Qt::KeepAspectRatio);
        section.push_back(Block{size.height() + 2 * kInset,
                                [image, size](QPainter& painter, double top) {
                                    const QRectF target((kPageWidth - size.width()) / 2.0, top + kInset,
                                                        size.width(), size.height());
                                    painter.drawImage(target, image);
                                },
                                false, nullptr});
        return section;
    }

    struct TableColumns {
        std::vector<double> lefts;
        std::vector<double> widths;
        // The style of each column's numbers: the cell style, or a smaller one where the column's widest
        // number would not fit on one line (many channels leave each little room).
        std::vector<const TextStyle*> numberStyles;
        // Whether the column's widest number fits at that size, so that none needs measuring again.
        std::vector<bool> numbersFit;
    };

    // Number, date and time as wide as their texts; the channels share the rest.
    TableColumns tableColumns(const QStringList& header,
                              const std::vector<std::vector<ReportTableRow>>& sections) const {
        TableColumns columns;
        const double tableWidth = kPageWidth - 2 * kInset;
        double fixed = 0.0;
        std::vector<double> widths(header.size(), 0.0);
        for (int c = 0; c < 3; ++c) {
            widths[c] = m_headerCell.width(header[c]);
        }
        for (const auto& rows : sections) {
            for (const ReportTableRow& row : rows) {
                widths[0] = std::max(widths[0], m_cell.width(qs(row.number)));
                widths[1] = std::max(widths[1], m_cell.width(qs(row.date)));
                widths[2] = std::max(widths[2], m_cell.width(qs(row.time)));
            }
        }
        for (int c = 0; c < 3; ++c) {
            widths[c] += 2 * kCellPadding + 1.0;
            fixed += widths[c];
        }
        const std::size_t channelCount = header.size() - 3;
        if (channelCount > 0) {
            const double each = std::max(0.0, tableWidth - fixed) / static_cast<double>(channelCount);
            for (std::size_t c = 3; c < widths.size(); ++c) {
                widths[c] = each;
            }
        } else {
            const double scale = tableWidth / fixed;
            for (double& width : widths) {
                width *= scale;
            }
        }
        double x = kInset;
        for (double width : widths) {
            columns.lefts.push_back(x);
            columns.widths.push_back(width);
            x += width;
        }
        std::vector<QString> widestNumber(widths.size());
        std::vector<double> widestWidth(widths.size(), 0.0);
        for (const auto& rows : sections) {
            for (const ReportTableRow& row : rows) {
                for (std::size_t c = 0; c < row.cells.size() && c + 3 < widths.size(); ++c) {
                    const QString cell = qs(row.cells[c]);
                    if (!isNumberText(cell)) {
                        continue;
                    }
                    const double width = m_cell.advance(cell);
                    if (width > widestWidth[c + 3]) {
                        widestWidth[c + 3] = width;
                        widestNumber[c + 3] = cell;
                    }
                }
            }
        }
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const double room = widths[c] - 2 * kCellPadding;
            const TextStyle* style = &m_cell;
            double width = widestWidth[c];
            for (std::size_t smaller = 0; width > room && smaller < m_smallerCells.size(); ++smaller) {
                style = &m_smallerCells[smaller];
                width = style->advance(widestNumber[c]);
            }
            columns.numberStyles.push_back(style);
            columns.numbersFit.push_back(width <= room);
        }
        return columns;
    }

    // The header row's texts wrap at word boundaries; a data row's numbers stay on one line each, in their
    // column's number style, and only its other texts (the statuses) wrap.
    double rowHeight(const QStringList& cells, const TableColumns& columns, const TextStyle& style,
                     bool numbers, double minimum) const {
        double height = 0.0;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const auto column = static_cast<std::size_t>(c);
            height =
                std::max(height, numbers && isNumberText(cells[c])
                                     ? columns.numberStyles[column]->metrics.height()
                                     : style.height(cells[c], columns.widths[column] - 2 * kCellPadding));
        }
        return std::max(minimum, height + 2 * kCellPadding);
    }

    Block tableRow(QStringList cells, std::shared_ptr<const TableColumns> columns, const TextStyle& style,
                   bool numbers, QColor background, double minimum) const {
        const double height = rowHeight(cells, *columns, style, numbers, minimum);
        return Block{height,
                     [cells = std::move(cells), columns, &style, numbers, background,
                      height](QPainter& painter, double top) {
                         const double left = columns->lefts.front();
                         const double right = columns->lefts.back() + columns->widths.back();
                         painter.fillRect(QRectF(left, top, right - left, height), background);
                         for (qsizetype c = 0; c < cells.size(); ++c) {
                             const auto column = static_cast<std::size_t>(c);
                             const QRectF box(columns->lefts[column] + kCellPadding, top + kCellPadding,
                                              columns->widths[column] - 2 * kCellPadding,
                                              height - 2 * kCellPadding);
                             if (numbers && isNumberText(cells[c])) {
                                 columns->numberStyles[column]->drawLine(painter, box, cells[c],
                                                                         columns->numbersFit[column]);
                             } else {
                                 style.draw(painter, box, cells[c], Qt::AlignLeft | Qt::AlignVCenter);
                             }
                         }
                         QPen grid(Qt::white, kGridLineWidth);
                         painter.setPen(grid);
                         for (std::size_t c = 1; c < columns->lefts.size(); ++c) {
                             painter.drawLine(QPointF(columns->lefts[c], top),
                                              QPointF(columns->lefts[c], top + height));
                         }
                         painter.drawLine(QPointF(left, top), QPointF(right, top));
                         painter.drawLine(QPointF(left, top + height), QPointF(right, top + height));
                     },
                     false, nullptr};
    }

    // The data rows run on as one table: a page holds as many as fit, and each page the table continues on
    // starts with the header row again. Cut into a fresh page per group of rows, the first page (below the
    // information block) would leave the rest of a group nearly alone on the next.
    Section tableSection() const {
        Section section;
        const auto rowsBySection = reportTableSections(m_data.request.channels, m_texts);
        if (rowsBySection.empty()) {
            return section;
        }
        QStringList header{qs(m_texts.columnNumber), qs(m_texts.date), qs(m_texts.columnTime)};
        for (std::size_t c = 0; c < m_data.request.channels.size(); ++c) {
            const auto& titles = m_data.request.columnTitles;
            header.push_back(c < titles.size() ? qs(titles[c]) : QString());
        }
        const auto columns = std::make_shared<const TableColumns>(tableColumns(header, rowsBySection));
        const auto headerRow = std::make_shared<Block>(
            tableRow(header, columns, m_headerCell, false, m_data.assets.bandColour, 25.0));
        section.push_back(sectionTitle(m_texts.table, 10.0, 0.0));
        section.push_back(spacer(kInset));
        section.push_back(*headerRow);
        std::size_t r = 0;
        for (const auto& rows : rowsBySection) {
            for (const ReportTableRow& row : rows) {
                QStringList cells{qs(row.number), qs(row.date), qs(row.time)};
                for (const std::string& cell : row.cells) {
                    cells.push_back(qs(cell));
                }
                Block block = tableRow(std::move(cells), columns, m_cell, true,
                                       r % 2 == 0 ? Qt::white : kLightGrey, 10.0);
                block.repeatedHeader = headerRow;
                section.push_back(std::move(block));
                ++r;
            }
        }
        section.push_back(spacer(kInset));
        return section;
    }

    // Draws the first page's header when given a painter; returns its height either way.
    double drawFirstHeader(QPainter* painter) const {
        const double width = kPageWidth - 2 * kInset;
        double y = kInset;
        // The bar in the left two thirds, the logo centred in the right third.
        const double third = kPageWidth / 3.0;
        constexpr double kRowHeight = 65.0;
        if (painter != nullptr) {
            painter->fillRect(QRectF(kInset, y, 2 * third - 50.0 - kInset, 50.0), kLightGrey);
            drawLogo(*painter, QRectF(2 * third, y, third, kRowHeight));
        }
        y += kRowHeight + kInset;

        QString title = qs(m_data.request.deviceTitle);
        title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const double titleHeight = m_deviceTitle.height(title, width);
        if (painter != nullptr) {
            m_deviceTitle.draw(*painter, QRectF(kInset, y, width, titleHeight), title);
        }
        y += titleHeight;
        if (painter != nullptr) {
            painter->setPen(QPen(m_data.assets.accentColour, 1.0));
            painter->drawLine(QPointF(0, y + 0.5), QPointF(kPageWidth - kInset, y + 0.5));
        }
        y += 1.0;

        const auto titleAndLines = [&](const std::string& heading,
                                       const std::vector<std::pair<std::string, std::string>>& lines) {
            y += 10.0;
            const QString headingText = qs(heading);
            const double headingHeight = m_title.height(headingText, width);
            if (painter != nullptr) {
                m_title.draw(*painter, QRectF(kInset, y, width, headingHeight), headingText);
            }
            y += headingHeight;
            for (const auto& [label, value] : lines) {
                const QString line = qs(label + ": " + value);
                const double height = m_text.height(line, width);
                if (painter != nullptr) {
                    m_text.draw(*painter, QRectF(kInset, y, width, height), line);
                }
                y += height;
            }
        };
        const ExportRequest& request = m_data.request;
        titleAndLines(
            m_texts.generalInformation,
            {{m_texts.name, request.name},
             {m_texts.description, request.description},
             {m_texts.serialNumber, request.serialNumber},
             {m_texts.date, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString()}});
        if (m_data.userProfile) {
            const UserProfile& profile = *m_data.userProfile;
            titleAndLines(m_texts.profileData, {{m_texts.name, profile.name},
                                                {m_texts.email, profile.email},
                                                {m_texts.company, profile.company},
                                                {m_texts.phoneNumber, profile.phoneNumber}});
        }
        return y;
    }

    void drawLogo(QPainter& painter, const QRectF& area) const {
        QSvgRenderer logo(QByteArray::fromStdString(m_data.assets.logoSvg));
        if (!logo.isValid()) {
            return;
        }
        QSizeF size = logo.viewBoxF().size();
        if (size.isEmpty()) {
            size = logo.defaultSize();
        }
        if (size.isEmpty()) {
            return;
        }
        size.scale(area.size(), Qt::KeepAspectRatio);
        logo.render(&painter, QRectF(area.center().x() - size.width() / 2.0,
                                     area.center().y() - size.height() / 2.0, size.width(), size.height()));
    }

    void drawFirstFooter(QPainter& painter, std::size_t pageCount) const {
        const double top = kPageHeight - kFirstFooterHeight;
        painter.fillRect(QRectF(0, top, kPageWidth, kFirstFooterHeight), m_data.assets.bandColour);
        const QString number = QStringLiteral("1/") + QString::number(pageCount);
        const double numberWidth = m_pageNumber.width(number) + 1.0;
        const double shared = kPageWidth - 2 * kInset - 10.0 - numberWidth;
        const double leftWidth = shared / 3.0;
        const double rightWidth = shared - leftWidth;
        const auto centred = [&](const TextStyle& style, const QString& text, double left, double width) {
            const double height = std::min(kFirstFooterHeight, style.height(text, width));
            style.draw(painter, QRectF(left, top + (kFirstFooterHeight - height) / 2.0, width, height), text);
        };
        centred(m_footerText, qs(m_data.footerTextLeft), kInset, leftWidth);
        centred(m_footerText, qs(m_data.footerTextRight), kInset + leftWidth, rightWidth);
        centred(m_pageNumber, number, kPageWidth - kInset - numberWidth, numberWidth);
    }

    const PdfReportData& m_data;
    ReportTexts m_texts;
    ReportFonts m_fonts;
    TextStyle m_text;
    TextStyle m_title;
    TextStyle m_deviceTitle;
    TextStyle m_footerText;
    TextStyle m_pageNumber;
    TextStyle m_cell;
    TextStyle m_headerCell;
    // The cell style one size smaller each, down to the smallest.
    std::vector<TextStyle> m_smallerCells;
    double m_firstHeaderHeight = 0.0;
};

} // namespace

QByteArray renderReportPdf(const PdfReportData& data) {
    ReportLayout layout(data);
    return layout.render();
}

QCoro::Task<QByteArray> renderReportPdfOnWorker(PdfReportData data) {
    data.request.channels = channelsForWorker(std::move(data.request.channels));
    auto bytes = std::make_shared<QByteArray>();
    auto rendering = runOnWorkerThread([input = std::move(data), bytes] { *bytes = renderReportPdf(input); });
    co_await std::move(rendering);
    co_return *bytes;
}

} // namespace hc
