/*
 * Turns channel descriptors into text and sample errors into numeric codes and back, where an
 * unmatched code gives no value.
 */
#include "app/protocol/channel.h"

namespace hc {

std::string ChannelDescriptor::textForm() const {
    return "(" + name + ":" + hc::textForm(type) + ")";
}

int sampleErrorCode(SampleError error) {
    return position(error);
}

std::optional<SampleError> sampleErrorFromCode(std::int64_t code) {
    for (SampleError error : enumValues<SampleError>()) {
        // Compared in 64 bits, so a large code is not cut down to a valid one.
        if (sampleErrorCode(error) == code) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace hc
