#pragma once
// Long work of an export (the CSV text, the report's pages) on a thread of its own, so the window keeps
// answering meanwhile.
#include <QCoro/QCoroTask>
#include <functional>

#include "app/records/channel_model.h"

namespace hc {

// Runs `work` on a thread started for this call and ended after it; a failure of `work` is raised here.
// The thread is waited for when the awaiting coroutine goes first (the application closing mid-export).
QCoro::Task<> runOnWorkerThread(std::function<void()> work);

// Channels whose point lists are copies of their own: the screens share a channel's list and a running
// recording appends to it, which a worker must not read at the same time.
std::vector<ChannelModel> channelsForWorker(std::vector<ChannelModel> channels);

} // namespace hc
