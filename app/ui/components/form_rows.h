#pragma once
// Small form parts shared by the settings, profile and data screens: a one-line label cut with an
// ellipsis, the labelled text field, the row of a value with an optional second value, the round profile
// picture and the information button with its explanatory tooltip.
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;

namespace hc {

class SvgIconButton;

inline constexpr const char* kAddIconAsset = "assets/icons/Norvell-Icons_Add-No_active.svg";
inline constexpr const char* kRemoveIconAsset = "assets/icons/Norvell-Icons_Disconnect-No_active.svg";
inline constexpr const char* kProfileIconAsset = "assets/icons/Norvell-Icons_Profile-No_active.svg";
// The lines the label of a settings row may take before it is cut.
inline constexpr int kSettingsLabelLines = 2;

// Text cut with an ellipsis at the width it gets: one line, or with `maxLines` above 1 wrapped onto up
// to that many lines (at word boundaries where it can) and cut at the end of the last. `fullText` keeps
// the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text = {}, QWidget* parent = nullptr, int maxLines = 1);

    const QString& fullText() const { return m_text; }
    void setFullText(QString text);
    int maxLines() const { return m_maxLines; }
    // As wide as the whole text; narrower places cut it (or wrap it, up to `maxLines`).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    // The lines shown at the width of the text area.
    QStringList shownLines(int width) const;
    QString m_text;
    int m_maxLines;
};

// A dense, filled, outlined one-line text field, with an optional small label above it. The change
// action gets the whole text after every change the user makes.
class LabeledTextField : public QWidget {
    Q_OBJECT
public:
    using ChangeAction = std::function<void(const QString&)>;
    LabeledTextField(const QString& initialText, ChangeAction onChanged,
                     std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    // None without a label.
    QLabel* label() const { return m_label; }

private:
    QLineEdit* m_field;
    QLabel* m_label = nullptr;
};

// A label with an add/remove button (two fifths of the width) and a value field, with a second value
// field below it while `secondShown` (three fifths). The button runs the action; the page flips its flag
// and builds the row again.
class FieldPairRow : public QWidget {
    Q_OBJECT
public:
    FieldPairRow(const QString& label, const QString& firstValue, const QString& secondValue,
                 LabeledTextField::ChangeAction onFirstChanged, bool secondShown,
                 std::function<void()> onAddRemove, LabeledTextField::ChangeAction onSecondChanged,
                 QWidget* parent = nullptr);

    SvgIconButton* addRemoveButton() const { return m_button; }
    LabeledTextField* firstField() const { return m_first; }
    // None while the second value is not shown.
    LabeledTextField* secondField() const { return m_second; }

private:
    SvgIconButton* m_button;
    LabeledTextField* m_first;
    LabeledTextField* m_second = nullptr;
};

// The user's picture in a circle of radius 60; without picture bytes (or with bytes that are no image)
// the profile icon at size 60.
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    explicit ProfileAvatar(const QByteArray& picture, QWidget* parent = nullptr);

    bool showsPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

// The explanatory tooltip's box: primary container, corner radius 2.5, text in the on-primary-container
// colour with 8 of space left and right and 5 above and below, at most 170 wide.
class ExplanationTooltip : public QLabel {
    Q_OBJECT
public:
    explicit ExplanationTooltip(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The information icon (15, in the given colour, else the icon tint) as a button whose press does
// nothing; hovering shows the explanation in an ExplanationTooltip.
class InfoTooltipButton : public QToolButton {
    Q_OBJECT
public:
    explicit InfoTooltipButton(QString explanation, QWidget* parent = nullptr);
    InfoTooltipButton(QString explanation, QColor iconColor, QWidget* parent = nullptr);
    ~InfoTooltipButton() override;

    const QString& explanation() const { return m_explanation; }
    void setExplanation(QString explanation);
    // The tooltip while it is shown, else none.
    ExplanationTooltip* shownTooltip() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLook();
    void showTooltip();
    void hideTooltip();

    QString m_explanation;
    std::optional<QColor> m_iconColor;
    ExplanationTooltip* m_tooltip = nullptr;
};

} // namespace hc
