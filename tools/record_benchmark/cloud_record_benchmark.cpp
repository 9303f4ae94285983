// Time and peak memory of a record of 2 million points in the cloud: its body compressed as its text is
// written, read back from the compressed chunks, and the whole upload and read-back through the real
// account and document-store clients against the cloud stand-in on 127.0.0.1 (in this process, so its
// copy of the chunks counts in the peak too).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/base/company_config.h"
#include "app/cloud/cloud_services.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/records/cloud_storage.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/doc_store.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/stand_in_store.h"
#include "tools/record_benchmark/benchmark_support.h"

namespace {

using namespace hc;
using namespace hc::bench;
using Clock = std::chrono::steady_clock;

constexpr const char* kApiKey = "benchmark-api-key";
constexpr const char* kProject = "benchmark-project";
constexpr const char* kEmail = "ada@example.com";
constexpr const char* kPassword = "first-Secret-9";

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A signed-in user of the stand-in, with the clients the application uses.
class SignedInCloud {
public:
    SignedInCloud() {
        CompanyConfig edition;
        edition.useCloudServices = true;
        edition.enableExportToCloud = true;
        setCompanyConfig(edition);
        CloudOptions options;
        options.apiKey = kApiKey;
        options.projectId = kProject;
        options.authEmulatorHost = m_server.hostAndPort();
        options.firestoreEmulatorHost = m_server.hostAndPort();
        await(m_core->initializeApp(kDefaultCloudAppName, options));
        m_accounts.addAccount(kEmail, kPassword);
        await(m_auth->signIn(kEmail, kPassword));
    }
    ~SignedInCloud() { resetCompanyConfigForTests(); }
    CloudUserRepository& users() { return m_users; }

private:
    QTemporaryDir m_config;
    test::StandInServer m_server;
    test::StandInAccounts m_accounts{m_server, kApiKey};
    test::StandInStore m_store{m_server, m_accounts, kProject};
    std::shared_ptr<CloudCorePlugin> m_core = createCloudCorePlugin();
    std::shared_ptr<CloudAuth> m_auth = std::make_shared<CloudAuth>(
        [core = m_core] { return core; },
        [folder = std::filesystem::path(m_config.path().toStdString())] { return std::optional(folder); },
        [](const std::filesystem::path& folder) {
            return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
        });
    std::shared_ptr<DocStore> m_client =
        std::make_shared<DocStore>([core = m_core] { return core; }, [auth = m_auth] { return auth; });
    CloudUserRepository m_users{[auth = m_auth] { return auth; }, [client = m_client] { return client; }};
};

void BM_CompressBody(benchmark::State& state) {
    const RecordModel& model = bigRecord();
    std::size_t bytes = 0;
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        const auto began = Clock::now();
        const auto body = compressedRecordBody(model);
        state.SetIterationTime(seconds(began));
        bytes = body.size();
        benchmark::DoNotOptimize(body);
    }
    reportMemory(state, before);
    state.counters["compressed_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["chunks"] = static_cast<double>((bytes + kRecordChunkSize - 1) / kRecordChunkSize);
}

// The client's own part of reading: the chunks from a store in memory, decompressed and read.
void BM_ReadFromChunksInMemory(benchmark::State& state) {
    auto auth = std::make_shared<test::ScriptedCloudAuth>();
    auto store = std::make_shared<test::MemoryCloudStore>();
    auth->user = CloudUser{"u1", {}, {}};
    CloudUserRepository users{[auth] { return auth; }, [store] { return store; }};
    await(uploadRecordToCloud(users, bigRecord()));
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        const auto began = Clock::now();
        RecordModel back = recordModelFrom(await(readRecordChunks(users, bigRecord().uuid)));
        state.SetIterationTime(seconds(began));
        benchmark::DoNotOptimize(back);
    }
    reportMemory(state, before);
}

// The goal: the record uploaded and read back into a model.
void BM_UploadAndReadBack(benchmark::State& state) {
    SignedInCloud cloud;
    double upload = 0.0;
    double read = 0.0;
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        const auto began = Clock::now();
        await(uploadRecordToCloud(cloud.users(), bigRecord()));
        const auto uploaded = Clock::now();
        auto documents = await(readUserCollection(cloud.users(), "records"));
        RecordModel back = recordModelFrom(await(parseCloudRecord(cloud.users(), documents.at(0))));
        state.SetIterationTime(seconds(began));
        upload += std::chrono::duration<double>(uploaded - began).count();
        read += seconds(uploaded);
        if (!(back == bigRecord())) {
            state.SkipWithError("the record read back differs");
        }
    }
    reportMemory(state, before);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["upload_s"] = upload / iterations;
    state.counters["read_s"] = read / iterations;
}

} // namespace

BENCHMARK(BM_CompressBody)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ReadFromChunksInMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_UploadAndReadBack)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Built before any measurement, so every benchmark starts from the same resident set.
    bigRecord();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
