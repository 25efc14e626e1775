// The process entry of Mirvo.
#include <cstdio>
#include <exception>

#include "app.h"

int main() {
  try {
    return mirvo::run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Mirvo başlatılamadı: %s\n", e.what());
    return mirvo::kStartupFailureStatus;
  }
}
