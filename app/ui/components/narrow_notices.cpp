/*
 * Builds the fixed-width widgets that stand in for content: a themed box around one centred
 * message, a variant of it with its own margins, and a row made of a label and a dash. The
 * constructors do all the work. Catalog texts and the box's style sheet are set in callbacks that
 * read the current language or theme when they run.
 */
#include "app/ui/components/narrow_notices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {

NarrowWidthNotice::NarrowWidthNotice(QWidget* parent) : QFrame(parent) {
    // The style sheet below selects by this name, so the two must match. Without the name the rule
    // would also reach the QLabel inside, which is itself a QFrame.
    setObjectName(QStringLiteral("NarrowWidthNotice"));
    followTheme(this, [this] {
        setStyleSheet(
            QStringLiteral("QFrame#NarrowWidthNotice { background-color: %1; border-radius: %2px; }")
                .arg(currentTheme().scheme.surface.name())
                .arg(currentTheme().cornerRadius));
    });
    auto* text = new QLabel;
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedWidth(kNoticeContentWidth);
    followLanguage(text, [text] { text->setText(localizationsOf(text).widerWindowNeeded()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text, 0, Qt::AlignCenter);
}

NarrowDeviceListNotice::NarrowDeviceListNotice(QWidget* parent) : NarrowWidthNotice(parent) {
    // The base constructor has already installed the layout, so layout() is not null here.
    layout()->setContentsMargins(24, 20, 24, 20);
}

PlaceholderInfoRow::PlaceholderInfoRow(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kNoticeContentWidth);
    auto* label = new ElidedLabel;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->addWidget(label, 2);
    row->addWidget(new ElidedLabel(QStringLiteral("-")), 5);
    followLanguage(label,
                   [label] { label->setFullText(localizationsOf(label).software() + QStringLiteral(": ")); });
}

} // namespace hc
