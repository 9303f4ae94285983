// One sign-in against a hostile account service; prints how the call ended, how long it took, the body
// bytes the server got out and the peak resident size of the process (with the server's share).
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/base/launch.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/cloud_request.h"
#include "tests/support/endless_answer_server.h"

namespace {

// Takes the field with its colon and reads the number behind it: from "VmRSS:  5120 kB" stol skips
// the blanks, stops at the unit and gives 5120. Returns -1 when the field or the file is missing.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

// core and options are copied into the coroutine, but auth and outcome are references, so main()
// has to keep both alive until the event loop ends.
QCoro::Task<> run(std::shared_ptr<hc::CloudCorePlugin> core, hc::CloudOptions options, hc::CloudAuth& auth,
                  std::string& outcome) {
    try {
        auto initializing = core->initializeApp(hc::kDefaultCloudAppName, options);
        co_await std::move(initializing);
        auto signing = auth.signIn("ada@example.com", "first-Secret-9");
        co_await std::move(signing);
        outcome = "signed in";
    } catch (const hc::CloudError& e) {
        outcome = e.code() + ": " + e.message();
    }
    // Reached after a sign-in and after a CloudError alike; this is what lets app.exec() return.
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using Mode = hc::test::EndlessAnswerServer::Mode;
    const std::string kind = argc > 1 ? argv[1] : "unpaced-chunked";
    // An unknown word selects the unpaced chunked answer, as does a missing one.
    const auto mode = kind == "paced"    ? Mode::endless
                      : kind == "length" ? Mode::announcedLength
                                         : Mode::unpacedChunked;
    // Only the announced-length mode gets a size: 1 << 30 bytes, which is 1 GiB.
    hc::test::EndlessAnswerServer server(mode, mode == Mode::announcedLength ? qint64(1) << 30 : 0);
    // The server takes both; the clients of a test process go over https unless told otherwise.
    const std::string scheme = argc > 2 ? argv[2] : "https";
    // Set before the core plugin and the account client are created, so that both are made under
    // the chosen scheme.
    hc::setStandInScheme(scheme);
    auto core = hc::createCloudCorePlugin();
    hc::CloudOptions options;
    options.apiKey = "memory-api-key";
    // Directs the account calls to the local server.
    options.authEmulatorHost = server.hostAndPort();
    hc::CloudAuth auth([core] { return core; }, [] { return std::nullopt; },
                       [](const std::filesystem::path&) { return nullptr; });
    // The server already exists in this process, so its memory is part of this figure.
    const long before = statusKiB("VmRSS:");
    std::string outcome;
    const auto began = std::chrono::steady_clock::now();
    // Deferred until the event loop runs: a quit() before exec() would have no effect and the
    // program would hang.
    QTimer::singleShot(0, [&] { hc::launch(run(core, options, auth, outcome), "memory"); });
    app.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // VmHWM is the high-water mark of the whole process since its start, not of the sign-in alone.
    // Bytes are divided by 1048576 and KiB by 1024 to give MiB.
    std::printf("%s over %s: %s after %.2f s; server sent %.1f MiB; resident before %.1f MiB, peak %.1f MiB\n",
                kind.c_str(), scheme.c_str(), outcome.c_str(), seconds, double(server.bodyBytesSent()) / 1048576.0,
                double(before) / 1024.0, double(statusKiB("VmHWM:")) / 1024.0);
    return 0;
}
