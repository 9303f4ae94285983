/*
 * Builds a dialog and a page that show a title given by the caller with one shared not-available
 * text. The title comes as a function taking a context, so it can be looked up in the current
 * language.
 */
#include "app/shell/placeholder_screens.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/follow_language.h"
#include "app/ui/split_panel_layout.h"
#include "app/ui/theme.h"

namespace hc {

// The title is asked for with the parent as context, because the dialog itself does not exist yet.
PlaceholderDialog::PlaceholderDialog(const TitleText& title, QWidget* parent)
    : InfoDialog(title(parent), localizationsOf(parent).functionNotAvailableYet(), parent) {}

PlaceholderPage::PlaceholderPage(PlaceholderDialog::TitleText title, QWidget* parent) : Page(parent) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* heading = new QLabel;
    auto* note = new QLabel;
    column->addWidget(heading);
    column->addWidget(note);
    column->addStretch(1);
    followTheme(heading,
                [heading] { heading->setFont(currentTheme().font(currentTheme().text.headlineSmall)); });
    // The title function is moved into the callback, which outlives the constructor's parameter.
    followLanguage(this, [this, heading, note, title = std::move(title)] {
        heading->setText(title(this));
        note->setText(localizationsOf(this).functionNotAvailableYet());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitPanelLayout(content, this));
}

} // namespace hc
