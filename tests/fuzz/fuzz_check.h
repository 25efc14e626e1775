// What every fuzz target shares: a property check that stops the run at the first input that
// breaks it, so that libFuzzer keeps that input as a crash.
#pragma once

#include <cstdio>

// Stops the run when `condition` does not hold, saying which property broke.
#define MIRVO_FUZZ_CHECK(condition, what)                                             \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, what); \
      __builtin_trap();                                                               \
    }                                                                                 \
  } while (false)
