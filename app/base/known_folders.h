#pragma once
// The user's known folders. A folder that does not exist counts as none, except the documents folder,
// which is created when missing.
#include <filesystem>
#include <memory>
#include <optional>

namespace hc {

// The application's name as the desktop knows it; it names the configuration folder.
inline constexpr const char* kApplicationName = "halden-calder";

// Sets the application's organisation (none), name and version (the build's project version) once at
// start, so the configuration folder does not follow the executable's file name.
void setApplicationIdentity();

class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    virtual std::optional<std::filesystem::path> downloads() const = 0;
    virtual std::optional<std::filesystem::path> documents() const = 0;
    virtual std::optional<std::filesystem::path> temporary() const = 0;
    virtual std::optional<std::filesystem::path> configuration() const = 0;

    // The process-wide instance (QStandardPaths unless a test installed another).
    static KnownFolders& instance();
    static void setInstance(std::shared_ptr<KnownFolders> folders);
};

class StandardKnownFolders : public KnownFolders {
public:
    std::optional<std::filesystem::path> downloads() const override;
    std::optional<std::filesystem::path> documents() const override;
    std::optional<std::filesystem::path> temporary() const override;
    std::optional<std::filesystem::path> configuration() const override;
};

} // namespace hc
