#pragma once
// The picture pick both profile tabs share: one image file from the file selector, kept as read.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

#include "app/base/process_status.h"
#include "app/cloud/profile_records.h"

namespace hc {

struct PickedPicture {
    enum class Kind { none, refused, picked };
    Kind kind = Kind::none;
    QByteArray bytes;
};

// Asks the file selector for one image. Refused: a file whose name contains ".svg" (as written, in any
// position) and a file that cannot be read.
QCoro::Task<PickedPicture> pickProfilePicture();

// What a pick does to the edited profile: nothing when nothing was picked; otherwise success with the
// profile holding the picture, or failure with the profile unchanged when the pick was refused or the
// picture would not leave room for the profile in its cloud document.
template <class Profile>
std::optional<ProcessStatus> takePickedPicture(const PickedPicture& picked, Profile& edited) {
    if (picked.kind == PickedPicture::Kind::none) {
        return std::nullopt;
    }
    if (picked.kind == PickedPicture::Kind::refused) {
        return ProcessStatus::failure;
    }
    Profile candidate = edited;
    candidate.profilePicture = picked.bytes;
    if (!fitsCloudDocument(candidate)) {
        return ProcessStatus::failure;
    }
    edited = std::move(candidate);
    return ProcessStatus::success;
}

} // namespace hc
