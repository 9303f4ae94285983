#pragma once
// Known folders that all point at one folder the test chooses (a temporary one), so the local database,
// downloads and settings land there.
#include <filesystem>

#include "app/base/known_folders.h"

namespace hc::test {

class FixedKnownFolders : public KnownFolders {
public:
    explicit FixedKnownFolders(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::optional<std::filesystem::path> downloads() const override { return m_folder; }
    std::optional<std::filesystem::path> documents() const override { return m_folder; }
    std::optional<std::filesystem::path> temporary() const override { return m_folder; }
    std::optional<std::filesystem::path> configuration() const override { return m_folder; }

private:
    std::filesystem::path m_folder;
};

} // namespace hc::test
