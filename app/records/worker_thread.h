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

// The channels for a worker, sharing the screens' point lists without a copy. Each list is pinned while
// a worker copy of it lives: whoever would change a pinned list (a running recording appending or
// clearing) first takes a list of its own with `detachFromWorkers`, so a worker reads a list nobody writes.
std::vector<ChannelModel> channelsForWorker(std::vector<ChannelModel> channels);
// True while a worker holds the list.
bool readByWorker(const std::vector<RecordDataPoint>& list);
// Replaces a list that a worker holds by a copy of it, before it is changed; any other list stays.
void detachFromWorkers(DataPointList& list);

} // namespace hc
