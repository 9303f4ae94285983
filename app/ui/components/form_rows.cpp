/*
 * Builds the small form widgets of the settings-like pages and paints those the toolkit has no
 * ready look for. ElidedLabel keeps the whole text apart from the text on display and works the
 * latter out again on each resize or text change; FieldPairRow puts such a label beside one or two
 * LabeledTextFields, whose edits go straight to the caller's actions. ProfileAvatar and
 * ExplanationTooltip draw their own shapes with the current theme's colours. InfoTooltipButton
 * creates its tooltip on the first hover, keeps it for later ones and owns it. Styles that must
 * follow the theme are set in followTheme callbacks.
 */
#include "app/ui/components/form_rows.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/ui/components/page_header.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kLabelTextSize = 10;
constexpr int kPairButtonSize = 30;
// The widget is fixed at twice this, 120 by 120. The header's sizeHint spells out that 120 itself,
// so the two must change together.
constexpr int kAvatarRadius = 60;
constexpr int kAvatarIconSize = 60;
constexpr int kInfoIconSize = 15;
constexpr int kTooltipMaxWidth = 170;

// A style sheet colour that keeps the alpha, as a number from 0 to 255; QColor::name() in its
// default form would drop it.
QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Border and padding add up to the same in both states (1 + 3 and 2 + 2 vertically, 1 + 6 and 2 +
// 5 horizontally), so the text does not shift when the field gets the focus. A change to one rule
// needs the matching change in the other.
QString textFieldStyle() {
    const auto& scheme = currentTheme().scheme;
    QColor fill = scheme.onSurface;
    fill.setAlpha(12);
    return QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; "
                          "border-radius: 4px; padding: 3px 6px; }"
                          "QLineEdit:focus { border: 2px solid %4; border-radius: 2.5px; padding: 2px 5px; }")
        .arg(rgba(fill), scheme.onSurface.name(), scheme.outline.name(), scheme.primary.name());
}

} // namespace

// A `maxLines` of 0 or less counts as 1, so the line limit is at least one wherever it is used.
ElidedLabel::ElidedLabel(QString text, QWidget* parent, int maxLines)
    : QLabel(parent), m_text(std::move(text)), m_maxLines(std::max(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    if (m_maxLines > 1) {
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    elide();
}

// The size hint is measured from the full text, so the layout has to be told about a new one even
// when the cut text on display comes out the same.
void ElidedLabel::setFullText(QString text) {
    m_text = std::move(text);
    elide();
    updateGeometry();
}

// The width comes from the full text, not from what QLabel currently shows: a label once cut would
// otherwise ask for its cut width and never grow back. Line breaks count as spaces, as they do in
// `shownLines`.
QSize ElidedLabel::sizeHint() const {
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(line) + margins.left() + margins.right() + 1,
            QLabel::sizeHint().height()};
}

// Width 0 lets a layout squeeze the label as far as it likes; QLabel's own minimum would hold on
// to the width of the text on display.
QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

// Runs the same line breaking as the display, so the height asked for matches the lines drawn.
// Leading lies between lines and not after the last: two lines with a spacing of 16 and a leading
// of 2 need 2 * 16 - 2 = 30, plus the margins.
int ElidedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const auto lines = shownLines(width - margins.left() - margins.right());
    return static_cast<int>(lines.size()) * fontMetrics().lineSpacing() - fontMetrics().leading() +
           margins.top() + margins.bottom();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

QStringList ElidedLabel::shownLines(int width) const {
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics metrics = fontMetrics();
    // Margins wider than the label would give a negative width. At 0 there is no room to wrap, so
    // the single-line path below handles that too.
    width = std::max(0, width);
    if (m_maxLines == 1 || width == 0) {
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    }
    QTextLayout layout(text, font());
    QTextOption option;
    // A word longer than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With two lines allowed, the first pass stores a wrapped line and the second arrives here
        // with one stored. It takes everything from its start to the end of the text, and
        // elidedText leaves that unchanged if it fits.
        if (static_cast<int>(lines.size()) == m_maxLines - 1) {
            // The last line takes the rest, cut.
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Drops the space left at the wrap point. Later lines are cut from `text` by their own
        // start, so trimming here does not shift them.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void ElidedLabel::elide() {
    setText(shownLines(contentsRect().width()).join(QLatin1Char('\n')));
}

// The field and label are created without a parent; adding them to the layout hands them to this
// widget.
LabeledTextField::LabeledTextField(const QString& initialText, ChangeAction onChanged,
                                   std::optional<QString> label, QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit(initialText)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (label) {
        layout->setContentsMargins(0, 3, 0, 3);
        m_label = new QLabel(*label);
        m_label->setTextFormat(Qt::PlainText);
        QFont small = m_label->font();
        small.setPixelSize(kLabelTextSize);
        m_label->setFont(small);
        layout->addWidget(m_label);
    }
    layout->addWidget(m_field);
    followTheme(m_field, [this] { m_field->setStyleSheet(textFieldStyle()); });
    if (onChanged) {
        // textEdited reports the user's edits and not a setText from code, so a page can fill the
        // field without its own action running.
        connect(m_field, &QLineEdit::textEdited, this,
                [onChanged = std::move(onChanged)](const QString& text) { onChanged(text); });
    }
}

// Whether there is a second field is settled here for the life of the row. While it is not shown,
// `secondValue` and `onSecondChanged` go unused and `secondField()` stays null.
FieldPairRow::FieldPairRow(const QString& label, const QString& firstValue, const QString& secondValue,
                           LabeledTextField::ChangeAction onFirstChanged, bool secondShown,
                           std::function<void()> onAddRemove, LabeledTextField::ChangeAction onSecondChanged,
                           QWidget* parent)
    : QWidget(parent),
      m_button(new SvgIconButton(QString::fromLatin1(secondShown ? kRemoveIconAsset : kAddIconAsset),
                                 kPairButtonSize, std::move(onAddRemove))),
      m_first(new LabeledTextField(firstValue, std::move(onFirstChanged))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* left = new QHBoxLayout;
    left->addWidget(new ElidedLabel(label), 1);
    left->addWidget(m_button, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(m_first);
    if (secondShown) {
        m_second = new LabeledTextField(secondValue, std::move(onSecondChanged));
        right->addWidget(m_second);
    }
    row->addLayout(left, 2);
    row->addLayout(right, 3);
}

// Bytes that cannot be decoded leave the image null, just as no bytes do, and painting then takes
// the icon path.
ProfileAvatar::ProfileAvatar(const QByteArray& picture, QWidget* parent) : QWidget(parent) {
    if (!picture.isEmpty()) {
        m_picture = QImage::fromData(picture);
    }
    setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
}

void ProfileAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    // The clip must be set before the picture is drawn, as the picture usually reaches beyond the
    // circle.
    painter.setClipPath(circle);
    painter.fillPath(circle, currentTheme().scheme.primaryContainer);
    if (!m_picture.isNull()) {
        // Cover the circle, centred.
        const QSizeF scaled = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // A 300 by 150 picture is scaled to 240 by 120, so its left edge lands at (120 - 240) / 2
        // = -60 and equal parts are cut off on both sides.
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                            scaled);
        painter.drawImage(target, m_picture);
        return;
    }
    const QSize icon(kAvatarIconSize, kAvatarIconSize);
    painter.drawImage(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2),
                      renderSvgAsset(QString::fromLatin1(kProfileIconAsset), icon, iconTint(this)));
}

ExplanationTooltip::ExplanationTooltip(const QString& text, QWidget* parent)
    : QLabel(text, parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ExplanationTooltip"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Leaves the corners outside the rounded box see-through; `paintEvent` draws the box itself.
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(8, 5, 8, 5);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, currentTheme().scheme.onPrimaryContainer);
    setPalette(colours);
    setMaximumWidth(kTooltipMaxWidth);
    // A short text keeps its own width; a long one wraps at the box's widest.
    const int single = fontMetrics().horizontalAdvance(text) + 16 + 1;
    // The 16 is the left and right margin together, with one pixel to spare. A text 100 wide gives
    // 117; one 300 wide gives 317, held to 170 and wrapped. The width is fixed before adjustSize
    // so that the height is worked out for it.
    setFixedWidth(qMin(single, kTooltipMaxWidth));
    adjustSize();
}

void ExplanationTooltip::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QLabel opens its own, as a widget can have one active
        // painter at a time. The box goes first so the text lies on top.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTheme().scheme.primaryContainer);
        painter.drawRoundedRect(QRectF(rect()), currentTheme().cornerRadius, currentTheme().cornerRadius);
    }
    QLabel::paintEvent(event);
}

InfoTooltipButton::InfoTooltipButton(QString explanation, QWidget* parent)
    : QToolButton(parent), m_explanation(std::move(explanation)) {
    setObjectName(QStringLiteral("InfoTooltipButton"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize({kInfoIconSize, kInfoIconSize});
    followTheme(this, [this] { applyLook(); });
}

// The icon is rendered in device pixels and then marked with the ratio: at ratio 2 the image is 30
// by 30 but still shows 15 wide, and sharp.
void InfoTooltipButton::applyLook() {
    const qreal ratio = devicePixelRatioF();
    QImage image = renderSvgAsset(QStringLiteral("assets/icons/Norvell-Icons_Information-Active.svg"),
                                  (QSizeF(kInfoIconSize, kInfoIconSize) * ratio).toSize(),
                                  m_iconColor.value_or(iconTint(this)));
    image.setDevicePixelRatio(ratio);
    setIcon(QIcon(QPixmap::fromImage(image)));
    // No pressed or checked highlight, only the hover colour.
    QColor hover = currentTheme().scheme.onSurface;
    hover.setAlpha(20);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"
                                 "QToolButton:hover { background-color: %1; border-radius: 10px; }")
                      .arg(rgba(hover)));
}

InfoTooltipButton::InfoTooltipButton(QString explanation, QColor iconColor, QWidget* parent)
    : InfoTooltipButton(std::move(explanation), parent) {
    // The delegated constructor has finished without knowing this colour, so the look is applied
    // again. Later theme changes read the stored colour too.
    m_iconColor = iconColor;
    applyLook();
}

// The tooltip is created without a parent, so nothing else deletes it.
InfoTooltipButton::~InfoTooltipButton() {
    delete m_tooltip;
}

void InfoTooltipButton::setExplanation(QString explanation) {
    if (explanation == m_explanation) {
        return;
    }
    m_explanation = std::move(explanation);
    // The next hover shows the new text.
    delete m_tooltip;
    m_tooltip = nullptr;
}

// A tooltip that exists but is hidden counts as none.
ExplanationTooltip* InfoTooltipButton::shownTooltip() const {
    return m_tooltip != nullptr && m_tooltip->isVisible() ? m_tooltip : nullptr;
}

void InfoTooltipButton::showTooltip() {
    if (m_tooltip == nullptr) {
        m_tooltip = new ExplanationTooltip(m_explanation);
    }
    // Placed anew on each hover, since the button may have moved: the box's left edge at the
    // button's middle, 4 below it.
    m_tooltip->move(mapToGlobal(QPoint(width() / 2, height() + 4)));
    m_tooltip->show();
}

void InfoTooltipButton::hideTooltip() {
    if (m_tooltip != nullptr) {
        m_tooltip->hide();
    }
}

void InfoTooltipButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    showTooltip();
}

void InfoTooltipButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    hideTooltip();
}

// The tooltip is a window of its own, so hiding the button or its page would not take it along.
void InfoTooltipButton::hideEvent(QHideEvent* event) {
    QToolButton::hideEvent(event);
    hideTooltip();
}

bool InfoTooltipButton::event(QEvent* event) {
    // The toolkit's own tooltip would show a second box.
    if (event->type() == QEvent::ToolTip) {
        return true;
    }
    return QToolButton::event(event);
}

} // namespace hc
