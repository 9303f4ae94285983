#pragma once

#include <QLayout>
#include <QWidget>

namespace hc {

// Empties a layout that is about to be filled again: its widgets are hidden at once (so the rebuild
// never shows both) and deleted later (a signal of theirs may still be running).
inline void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace hc
