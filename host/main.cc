// The process entry of Mirvo.
#include <cstdio>
#include <exception>

#include "app.h"

// Runs the application; an escaping std::exception is printed to stderr and becomes
// kStartupFailureStatus.
int main(int argc, char** argv) {
  try {
    return mirvo::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Mirvo başlatılamadı: %s\n", e.what());
    return mirvo::kStartupFailureStatus;
  }
}
