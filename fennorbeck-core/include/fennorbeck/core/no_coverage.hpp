#pragma once

// Marks plain arithmetic loops that run over every pair of samples or edges: the fuzzer's
// coverage tracing of their comparisons would multiply their cost and find nothing.
#if defined(__clang__)
#define FENNORBECK_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FENNORBECK_NO_COVERAGE
#endif
