// Nanoseconds per line for the line rules and the reader, on realistic library lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/entry_conversion.hpp"
#include "convert/library_reader.hpp"
#include "system/input_file.hpp"

namespace {

// Built once, on the first call. The lines cover a plain function, a function pointer, a lowercase
// value with a glued asterisk, a data item and a skip marker.
const std::vector<std::string>& realistic_lines() {
  static const std::vector<std::string> lines = {
      "0000: FFFFFFFF 10A40A20 ;000: int SysInit0(int handle, const void *data, int n)",
      "0004: FFFFFFFF 3CA40A20 ;001: void (*TimerRead1Hook)(int event, void *context)",
      "0008: FFFFFFFF 5da70a20 ;002: void *LcdWrite2Buffer(unsigned int size)",
      "000C: FFFFFFFF 81A70A20 ;003: KeyOpen3Value",
      "0010: FFFFFFFF D11BA5ED ;004: void FileClose4(void)",
  };
  return lines;
}

template <typename Rule>
void run_per_line(benchmark::State& state, Rule rule) {
  const std::vector<std::string>& lines = realistic_lines();
  std::size_t index = 0;
  for (auto _ : state) {
    // Without this the compiler could drop a call whose result nobody uses.
    benchmark::DoNotOptimize(rule(lines[index]));
    // Goes back to the first line after the last with no division in the timed loop.
    index = index + 1 == lines.size() ? 0 : index + 1;
  }
}

void BM_ExtractValueField(benchmark::State& state) { run_per_line(state, extract_value_field); }
void BM_ConvertAddress(benchmark::State& state) {
  // Declared outside the rule because the view it returns points into this buffer.
  address_digits digits{};
  run_per_line(state, [&digits](const std::string& line) {
    // The time includes finding the value field, not the conversion alone.
    return convert_address(extract_value_field(line), digits);
  });
}
void BM_ExtractSymbolName(benchmark::State& state) { run_per_line(state, extract_symbol_name); }
void BM_IsEntryLine(benchmark::State& state) { run_per_line(state, is_entry_line); }

void BM_ReadLibraryEntries(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "tervox_reader_benchmark.vkp";
  const auto line_count = static_cast<std::size_t>(state.range(0));
  {
    // The inner scope closes the stream, so the whole file is written out before the first read.
    std::ofstream library(path, std::ios::binary);
    for (std::size_t i = 0; i < line_count; ++i) {
      library << realistic_lines()[i % realistic_lines().size()] << "\r\n";
    }
  }
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop variable only counts runs.
  for (auto _ : state) {
    // Opened anew on each run, since a descriptor already read would be at its end; opening and
    // closing are thus timed too.
    const int library = open_input_file(path);
    benchmark::DoNotOptimize(read_library_entries(library));
    close_input_file(library);
  }
  // Counts lines, not runs, so that the rate is in lines per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::filesystem::remove(path);
}

BENCHMARK(BM_ExtractValueField);
BENCHMARK(BM_ConvertAddress);
BENCHMARK(BM_ExtractSymbolName);
BENCHMARK(BM_IsEntryLine);
BENCHMARK(BM_ReadLibraryEntries)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
