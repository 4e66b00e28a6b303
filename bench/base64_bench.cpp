// Decoding a 10 MB payload, as a large icon upload brings it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "library/base64.hpp"

namespace {

std::string payload(bool wrapped) {
  // A fixed seed gives every run the same bytes and so the same text.
  std::mt19937 rng(1);
  // This is 7,500,000 random bytes, a multiple of 3, which base64 turns into exactly 10,000,000
  // characters with no padding.
  std::string bytes(10'000'000 / 4 * 3, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  const std::string text = brixom::library::encodeBase64(bytes);
  if (!wrapped) return text;
  std::string out;
  // Lines of 76 characters end with CR LF, as MIME wraps them: 10,000,000 characters give 131,579
  // lines, so this case measures decoding with line breaks to pass over.
  for (std::size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\r\n";
  return out;
}

void decode(benchmark::State& state, bool wrapped) {
  const std::string text = payload(wrapped);
  for (auto _ : state) {
    auto bytes = brixom::library::decodeBase64(text);
    if (!bytes) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(bytes);
  }
  // Throughput counts the text's characters, line breaks included.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeBase64(benchmark::State& state) { decode(state, false); }
void BM_DecodeBase64Wrapped(benchmark::State& state) { decode(state, true); }

}  // namespace

BENCHMARK(BM_DecodeBase64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBase64Wrapped)->Unit(benchmark::kMillisecond);
