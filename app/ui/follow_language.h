#pragma once
// How a screen learns of a change of language: every catalog text on screen is set again at once, by the
// widget that shows it or by its screen's step that sets all its texts.
#include <QObject>
#include <QString>
#include <functional>

namespace hc {

class AppLocalizations;

// Runs `apply` now and after every language change of the context's catalog, for as long as the context
// lives.
void followLanguage(QObject* context, std::function<void()> apply);

using CatalogText = QString (AppLocalizations::*)() const;
// Sets the widget's text (a label's, a button's, a check box's) to the catalog text, now and after every
// language change. Gives the widget.
template <class Widget> Widget* showCatalogText(Widget* widget, CatalogText text);
void showCatalogTextOn(QObject* widget, CatalogText text);

template <class Widget> Widget* showCatalogText(Widget* widget, CatalogText text) {
    showCatalogTextOn(widget, text);
    return widget;
}

} // namespace hc
