// Finding the primary address in-process, beside the one system call any finder on Linux starts from.

#include <benchmark/benchmark.h>
#include <ifaddrs.h>

#include "winipcfg/report.h"
#include "winipcfg/system.h"

namespace {

void FindPrimaryIPv4(benchmark::State& state) {
  // The primary IPv4 address in dotted form, as line 6 of the report gives it.
  for (auto _ : state)
    benchmark::DoNotOptimize(winipcfg::FormatIpv4(winipcfg::ChoosePrimary(winipcfg::ReadSnapshot()).address));
}
BENCHMARK(FindPrimaryIPv4);

void GetifaddrsAlone(benchmark::State& state) {
  for (auto _ : state) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
      state.SkipWithError("getifaddrs failed");
      break;
    }
    benchmark::DoNotOptimize(list);
    freeifaddrs(list);
  }
}
BENCHMARK(GetifaddrsAlone);

}  // namespace

BENCHMARK_MAIN();
