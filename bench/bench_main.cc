// The one main() of vorn_bench, which is built from every file in this folder; the other files
// only register benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
