/*
 * Runs a blocking function on a thread of its own while the calling coroutine is suspended, and
 * counts the worker copies of each point list under a mutex. channelsForWorker raises the count,
 * the deleter it installs lowers it, and detachFromWorkers asks readByWorker whether a list has to
 * be copied before it is changed.
 */
#include "app/records/worker_thread.h"

#include <QCoroThread>
#include <QThread>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace hc {

QCoro::Task<> runOnWorkerThread(std::function<void()> work) {
    // Shared by the coroutine and the thread's function. It is read only after the thread has
    // ended, so it needs no lock.
    auto failure = std::make_shared<std::exception_ptr>();
    const auto finish = [](QThread* thread) {
        thread->wait();
        delete thread;
    };
    std::unique_ptr<QThread, decltype(finish)> worker(QThread::create([work = std::move(work), failure] {
                                                          try {
                                                              work();
                                                          } catch (...) {
                                                              *failure = std::current_exception();
                                                          }
                                                      }),
                                                      finish);
    worker->start();
    auto finished = qCoro(worker.get()).waitForFinished();
    co_await std::move(finished);
    worker.reset();
    if (*failure) {
        std::rethrow_exception(*failure);
    }
}

namespace {

// The point lists workers read, with how many worker copies of each are alive.
std::mutex& pinsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_map<const void*, int>& pins() {
    // Never deleted, so a pin released during static destruction still finds the map.
    static auto* map = new std::unordered_map<const void*, int>();
    return *map;
}

} // namespace

std::vector<ChannelModel> channelsForWorker(std::vector<ChannelModel> channels) {
    for (ChannelModel& channel : channels) {
        const void* key = channel.data.get();
        {
            const std::lock_guard lock(pinsMutex());
            ++pins()[key];
        }
        // The same list; the last worker copy to go unpins it (on whichever thread drops it).
        DataPointList shared = std::move(channel.data);
        auto* list = shared.get();
        // The deleter frees no points itself. Its captured pointer keeps the original list alive,
        // so the address used as key cannot pass to a new list while pinned. Two worker copies
        // count 2, and the first to go leaves 1.
        channel.data = DataPointList(list, [shared = std::move(shared), key](std::vector<RecordDataPoint>*) {
            const std::lock_guard lock(pinsMutex());
            if (--pins()[key] == 0) {
                pins().erase(key);
            }
        });
    }
    return channels;
}

bool readByWorker(const std::vector<RecordDataPoint>& list) {
    const std::lock_guard lock(pinsMutex());
    return pins().count(&list) != 0;
}

void detachFromWorkers(DataPointList& list) {
    if (readByWorker(*list)) {
        list = std::make_shared<std::vector<RecordDataPoint>>(*list);
    }
}

} // namespace hc
