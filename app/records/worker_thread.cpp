#include "app/records/worker_thread.h"

#include <QCoroThread>
#include <QThread>
#include <exception>
#include <memory>

namespace hc {

QCoro::Task<> runOnWorkerThread(std::function<void()> work) {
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

std::vector<ChannelModel> channelsForWorker(std::vector<ChannelModel> channels) {
    for (ChannelModel& channel : channels) {
        channel.data = std::make_shared<std::vector<RecordDataPoint>>(channel.points());
    }
    return channels;
}

} // namespace hc
