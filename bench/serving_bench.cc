// Serving one resource: resolving the request and decoding its Brotli stream, against a
// plain copy of the same decoded bytes. Each resource is one pair of benchmarks:
//   answer/<key>  answer_request() on the embedded table, as the scheme handler calls it
//   copy/<key>    copying the decoded body into a freshly allocated buffer
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/host_config.h"
#include "serving/resource_request.h"
#include "serving/resource_table.h"

namespace {

void register_pair(std::string key, size_t stored) {
  const std::string uri = std::string(mirvo::kResourceOrigin) + key;
  const mirvo::ResourceResponse once = mirvo::answer_request(mirvo::ResourceTable::embedded(), uri);
  if (once.status != 200) {
    std::fprintf(stderr, "%s: status %d\n", uri.c_str(), once.status);
    std::exit(1);
  }
  const auto bytes = static_cast<int64_t>(once.body.size());

  benchmark::RegisterBenchmark(
      ("answer" + key).c_str(), [uri, bytes, stored](benchmark::State& state) {
        for (auto _ : state) {
          mirvo::ResourceResponse r = mirvo::answer_request(mirvo::ResourceTable::embedded(), uri);
          benchmark::DoNotOptimize(r.body.data());
          benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * bytes);
        state.counters["stored"] = static_cast<double>(stored);
        state.counters["decoded"] = static_cast<double>(bytes);
      });

  std::vector<std::uint8_t> decoded = once.body;
  benchmark::RegisterBenchmark(("copy" + key).c_str(), [decoded, bytes](benchmark::State& state) {
    for (auto _ : state) {
      std::vector<std::uint8_t> copy(decoded);
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
  });
}

}  // namespace

int main(int argc, char** argv) {
  for (const mirvo::ResourceEntry& entry : mirvo::ResourceTable::embedded().entries()) {
    register_pair(std::string(entry.key), entry.data.size());
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
