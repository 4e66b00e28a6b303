// Reading and writing lists of icon records, as the library files and the
// listing reply hold them, at 1 MB and 10 MB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/json.hpp"

namespace {

using brixom::json::Array;
using brixom::json::Object;
using brixom::json::Value;

// There are sixteen words, so i % 16 and (i / 16) % 16 pick them as the two lowest base-16 digits
// of i.
const char* const words[] = {"arrow", "up", "down", "left", "right", "chart", "bar", "pie",
                             "people", "team", "cloud", "gear", "star", "check", "mail", "phone"};

// Record i depends on i alone, so every list built for a given size is the same; i % 3 picks the
// category, i % 4 the aspect and i % 8 the longer texts.
Value record(std::size_t i) {
  char id[16];
  // %04zu pads the number to four digits: i = 7 gives "i0007", and i = 12345 gives "i12345".
  std::snprintf(id, sizeof id, "i%04zu", i);
  Object r;
  r.set("id", id);
  r.set("cat", i % 3 == 0 ? "icon" : i % 3 == 1 ? "logo" : "infograph");
  // The aspect is 1.5, 1, or 0.75 + (i % 100) / 400, which lies between 0.75 and 0.9975; i = 6
  // gives 0.75 + 6 / 400 = 0.765.
  r.set("aspect", i % 4 == 0 ? Value(1.5) : i % 4 == 1 ? Value(1) : Value(0.75 + static_cast<double>(i % 100) / 400));
  // i = 17 gives the keywords "up" and "up", and i = 18 gives "down" and "up".
  r.set("kw", Array{Value(words[i % 16]), Value(words[(i / 16) % 16])});
  if (i % 8 == 0) {
    // Some records carry longer texts: a name with accents and an SVG source
    // full of characters the writer escapes.
    r.set("name", std::string("Diagramme circulaire d\xC3\xA9taill\xC3\xA9 \xE2\x80\x94 ") + words[i % 16] + " " +
                      words[(i / 3) % 16] + " et l\xC3\xA9gende");
    r.set("svg", std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M12 2L2 "
                             "22h20z\" fill=\"#336699\"/><circle cx=\"12\" cy=\"14\" r=\"3\"/></svg>"));
  } else {
    r.set("name", std::string(words[i % 16]) + " " + words[(i / 16) % 16]);
  }
  return Value(std::move(r));
}

// A list of records whose text is at least `bytes` long.
Value recordList(std::size_t bytes) {
  Array list;
  // The count starts at 2 for the brackets, and each record adds its written length plus one byte
  // for a separator, so the count runs one byte over the written list.
  std::size_t size = 2;
  for (std::size_t i = 0; size < bytes; ++i) {
    list.push_back(record(i));
    // A record that fails to write counts as empty and adds only its separator byte.
    size += brixom::json::write(list.back()).value_or("").size() + 1;
  }
  return Value(std::move(list));
}

void readList(benchmark::State& state) {
  // The text is built once outside the timed loop, so only reading is measured.
  const std::string text = brixom::json::write(recordList(static_cast<std::size_t>(state.range(0)))).value_or("");
  const brixom::json::Expect expect{brixom::json::bit(brixom::json::Kind::Array),
                                    brixom::json::bit(brixom::json::Kind::Object)};
  for (auto _ : state) {
    auto value = brixom::json::read(text, expect);
    if (!value) state.SkipWithError("reading failed");
    benchmark::DoNotOptimize(value);
  }
  // Throughput counts the bytes of the JSON text read on each iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void writeList(benchmark::State& state) {
  const Value list = recordList(static_cast<std::size_t>(state.range(0)));
  // Every iteration writes the same list, so the last length serves for all of them in the
  // throughput figure.
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = brixom::json::write(list);
    if (!text) state.SkipWithError("writing failed");
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The arguments are target text sizes in bytes: 1 << 20 is 1,048,576, and 10 << 20 is 10,485,760.
BENCHMARK(readList)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(writeList)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
