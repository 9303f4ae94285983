#pragma once
// Disabling or hiding the widget that has the keyboard focus (or one whose child has it) makes Qt hand
// the focus to the next widget of the window's focus chain, wherever that sits on the page, or to none.
// A screen that disables or hides its controls from a state sets them through these instead: the focus
// goes first to a holder (the card or panel around the control, or the control that takes its place),
// and back to where it was once the control can take it again while the holder has the focus, or once
// the holder gets the focus back later (a dialog opened over it closed). The user moving the focus away
// from the holder (Tab, a click, a shortcut) ends that.
class QWidget;

namespace hc {

// Marks `holder` (a card, a panel, a screen) as the place the focus waits in for its controls that have
// no holder of their own named.
void markFocusHolder(QWidget* holder);

// Sets `widget` enabled or disabled, shown or hidden. The focus goes to `holder` when given, else to the
// nearest ancestor marked with `markFocusHolder`; without either Qt moves it as usual.
void setEnabledKeepingFocus(QWidget* widget, bool enabled, QWidget* holder = nullptr);
void setVisibleKeepingFocus(QWidget* widget, bool visible, QWidget* holder = nullptr);

} // namespace hc
