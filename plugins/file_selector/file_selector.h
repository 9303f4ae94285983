#pragma once
// The file-selector plug-in: the system's file open and save dialogs and the folder selection dialog.
// Each keeps the application window locked while it is open; a cancelled dialog gives none.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugins/plugin.h"

class QWidget;

namespace hc {

inline constexpr const char* kFileSelectorPluginName = "file_selector";

struct FileTypeFilter {
    std::string label;
    std::vector<std::string> extensions; // without the dot, e.g. "zip"
};

struct FileDialogOptions {
    std::string title;
    std::optional<std::filesystem::path> initialDirectory;
    std::string suggestedName;
    std::vector<FileTypeFilter> filters;
};

class FileSelector : public Plugin {
public:
    std::string pluginName() const override { return kFileSelectorPluginName; }
    virtual QCoro::Task<std::optional<std::filesystem::path>> openFile(FileDialogOptions options) = 0;
    virtual QCoro::Task<std::optional<std::filesystem::path>> saveFile(FileDialogOptions options) = 0;
    virtual QCoro::Task<std::optional<std::filesystem::path>> selectFolder(FileDialogOptions options) = 0;
};

// Qt's file dialogs, window-modal over the given window (or the active one).
class QtFileSelector : public FileSelector {
public:
    explicit QtFileSelector(QWidget* window = nullptr);
    QCoro::Task<std::optional<std::filesystem::path>> openFile(FileDialogOptions options) override;
    QCoro::Task<std::optional<std::filesystem::path>> saveFile(FileDialogOptions options) override;
    QCoro::Task<std::optional<std::filesystem::path>> selectFolder(FileDialogOptions options) override;

private:
    enum class Kind { open, save, folder };
    QCoro::Task<std::optional<std::filesystem::path>> run(Kind kind, FileDialogOptions options);

    QWidget* m_window;
};

} // namespace hc
