/*
 * Shows Qt file dialogs without blocking the event loop. The three public methods differ only in
 * the kind they pass to run, which configures a dialog, opens it, suspends until it finishes and
 * turns the selection into a path. Cancelling gives an empty optional.
 */
#include "plugins/file_selector/file_selector.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace hc {
namespace {

QString filterText(const FileTypeFilter& filter) {
    QStringList patterns;
    for (const auto& extension : filter.extensions) {
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    }
    return QString::fromStdString(filter.label) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

} // namespace

QtFileSelector::QtFileSelector(QWidget* window) : m_window(window) {}

QCoro::Task<std::optional<std::filesystem::path>> QtFileSelector::openFile(FileDialogOptions options) {
    return run(Kind::open, std::move(options));
}

QCoro::Task<std::optional<std::filesystem::path>> QtFileSelector::saveFile(FileDialogOptions options) {
    return run(Kind::save, std::move(options));
}

QCoro::Task<std::optional<std::filesystem::path>> QtFileSelector::selectFolder(FileDialogOptions options) {
    return run(Kind::folder, std::move(options));
}

QCoro::Task<std::optional<std::filesystem::path>> QtFileSelector::run(Kind kind, FileDialogOptions options) {
    QWidget* parent = m_window ? m_window : QApplication::activeWindow();
    // The parent owns the dialog and may destroy it while the coroutine is suspended. QPointer
    // then becomes null, which is why the dialog is tested again after the wait.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString::fromStdString(options.title));
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (options.initialDirectory) {
        dialog->setDirectory(QString::fromStdString(options.initialDirectory->string()));
    }
    switch (kind) {
    case Kind::open:
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case Kind::save:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    case Kind::folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!options.suggestedName.empty()) {
        dialog->selectFile(QString::fromStdString(options.suggestedName));
    }
    if (!options.filters.empty()) {
        QStringList filters;
        for (const auto& filter : options.filters) {
            filters << filterText(filter);
        }
        dialog->setNameFilters(filters);
    }
    // open() returns at once, unlike exec(), so the wait happens in the co_await below.
    dialog->open();
    auto finishing = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await std::move(finishing);
    std::optional<std::filesystem::path> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = std::filesystem::path(dialog->selectedFiles().constFirst().toStdString());
    }
    if (dialog) {
        // Deletion is left to the event loop, since this coroutine may have been resumed from the
        // dialog's own signal.
        dialog->deleteLater();
    }
    co_return chosen;
}

} // namespace hc
