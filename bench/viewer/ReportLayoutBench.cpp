// The PDF report of one text section of a megabyte: words of 2 to 11
// letters, Chinese characters (each a run of its own font), or 100,000
// short lines; and a section holding one word of 70,000 letters. Each run
// lays the report out and writes its bytes in memory (BuildReportPdf, then
// ToBytes). For the peak memory run one case alone under /usr/bin/time -v:
//   viewer_report_layout_bench --benchmark_filter=BM_ReportWords
// Run in the bench preset.
#include "viewer/export/qixPdfDocument.h"
#include "viewer/export/qixvReportSections.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

std::string Words()
{
  std::string text;
  unsigned seed = 12345;
  while (text.size() < kMegabyte) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t letters = 2 + (seed >> 16) % 10;
    for (std::size_t i = 0; i < letters; ++i) text += static_cast<char>('a' + (seed >> (i + 3)) % 26);
    text += ' ';
  }
  return text;
}

std::string Chinese()
{
  std::string text;
  for (char32_t c = 0x4E00; text.size() < kMegabyte; c = c == 0x9FA5 ? 0x4E00 : c + 1) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

std::string Lines()
{
  std::string text;
  for (int i = 1; i <= 100000; ++i) text += "Line " + std::to_string(i) + "\n";
  return text;
}

void Report(benchmark::State& state, const std::string& text)
{
  ::setenv("QIX_RESOURCE_DIR", QIX_BENCH_SOURCE_DIR, 1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<qixvReportSection>> sections;
    sections.push_back(std::make_unique<qixvReportTextSection>("Findings", text));
    const std::unique_ptr<qixPdfDocument> pdf = BuildReportPdf("Report", false, sections, 3, nullptr);
    bytes = pdf->ToBytes().size();
    if (bytes == 0) state.SkipWithError("no PDF written");
  }
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}

void BM_ReportWords(benchmark::State& state) { Report(state, Words()); }
void BM_ReportChinese(benchmark::State& state) { Report(state, Chinese()); }
void BM_ReportLineBreaks(benchmark::State& state) { Report(state, Lines()); }
void BM_ReportLongWord(benchmark::State& state) { Report(state, std::string(70000, 'w')); }

BENCHMARK(BM_ReportWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportChinese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportLineBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportLongWord)->Unit(benchmark::kMillisecond);

}  // namespace
