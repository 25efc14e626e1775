/*
 * Finds a file of the page by its key and unpacks it. lookup searches the sorted entries by halves
 * and hands the match to brotli_decode, which returns a fresh buffer owned by the caller. The
 * table itself only views its entries and never changes them.
 */
#include "serving/resource_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace mirvo {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // The table stores no decoded length, so the output grows as the decoder asks for room.
  std::vector<std::uint8_t> out(std::max<size_t>(stream.size() + stream.size() / 2, 4096));
  // The decoder moves `next_in` and `available_in` forward, so they live outside the loop and
  // carry over between rounds.
  size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  size_t produced = 0;
  for (;;) {
    size_t available_out = out.size() - produced;
    // Worked out anew each round, because growing `out` can move its storage.
    std::uint8_t* next_out = out.data() + produced;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // stray bytes after the stream
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // Keeps what was produced and doubles the room: 4096, 8192, 16384 and so on.
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

const ResourceTable& ResourceTable::embedded() {
  // Built on the first call, and only once even when several threads arrive together.
  static const ResourceTable table(embedded_resource_entries());
  return table;
}

std::optional<std::vector<std::uint8_t>> ResourceTable::lookup(std::string_view key) const {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const ResourceEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound gives the first entry not less than `key`, which may be a different one, hence the
  // comparison.
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return brotli_decode(it->data);
}

}  // namespace mirvo
