/*
 * Builds the question with its two buttons; a click ends the dialog's route with true or false,
 * and whoever opened the route acts on that answer.
 */
#include "app/updates/update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/navigation.h"

namespace hc {

UpdateDialog::UpdateDialog(QWidget* parent) : QFrame(parent) {
    setObjectName("UpdateDialog");
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* question = new QLabel(kUpdateQuestion, this);
    question->setWordWrap(true);
    column->addWidget(question);
    column->addSpacing(20);
    // Created without a parent; addLayout below hands it to the column, which then owns it.
    auto* buttons = new QHBoxLayout;
    auto* yes = new QPushButton("Yes", this);
    auto* no = new QPushButton("No", this);
    // Three equal stretches spread the spare width evenly before, between and after the buttons.
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addStretch(1);
    buttons->addWidget(no);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, [this] { navigateBack(this, true); });
    connect(no, &QPushButton::clicked, this, [this] { navigateBack(this, false); });
    markDialogCloseButton(no);
    yes->setDefault(true);
}

} // namespace hc
