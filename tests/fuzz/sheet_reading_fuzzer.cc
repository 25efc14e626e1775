// libFuzzer target for the sheet reader's reading: the bytes go through the same format
// detection and readers as in mirvo-sheet-reader, without its sandbox, so that the sanitizers
// see every fault. A refusal is a normal end; only a crash, a sanitizer report, a leak or a
// runaway allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "lists/sheet_format.h"
#include "sheet_reading.h"

namespace {

// libfreexl 1.0.6 itself reads out of bounds on some broken .xls files (the inputs are under
// tests/fuzz/regressions/, with what the sandbox makes of them). Mirvo cannot fix the
// library, so the routine run leaves .xls out to go on finding faults in Mirvo's own code
// and in orcus; MIRVO_FUZZ_XLS=1 puts it back.
bool fuzz_xls() {
  static const bool on = std::getenv("MIRVO_FUZZ_XLS") != nullptr;
  return on;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<mirvo::SheetFormat> format = mirvo::detect_sheet_format(bytes, "");
  if (!format || (*format == mirvo::SheetFormat::xls && !fuzz_xls())) return 0;
  mirvo::Result<mirvo::SheetSource> source = mirvo::SheetSource::prepare(std::move(bytes), *format);
  if (!source.ok()) return 0;
  (void)mirvo::read_sheets(source.value());
  return 0;
}
