// Encoding 2 MiB: our encoder's time and output size, and jLHA's size for the same input
// (counter jlha_bytes and ratio, when java and the jLHA library are installed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <utility>

#include "bench_inputs.h"

namespace trevlomax::bench {
namespace {

constexpr const char* kJlhaJar = "/usr/share/java/jlha.jar";

// jLHA's raw -lh4- stream size for `plain`, or 0 with `why` set when it cannot be run.
size_t JlhaSize(const std::vector<uint8_t>& plain, const std::string& name, std::string& why) {
  if (!Run("command -v java >/dev/null 2>&1")) {
    why = "jLHA not run: java is not installed";
    return 0;
  }
  if (!std::filesystem::is_regular_file(kJlhaJar)) {
    why = std::string("jLHA not run: ") + kJlhaJar + " is missing";
    return 0;
  }
  const auto dir = BenchDir();
  const auto in = dir / (name + ".bin");
  const auto out = dir / (name + ".jlha.lh4");
  WriteBytes(in, plain);
  std::filesystem::remove(out);
  if (!Run(std::string("java -cp ") + kJlhaJar + " '" + TREVLOMAX_JLHA_TOOL + "' '" + in.string() + "' '" +
           out.string() + "' >/dev/null 2>&1")) {
    why = std::string("jLHA not run: ") + TREVLOMAX_JLHA_TOOL + " failed";
    return 0;
  }
  return ReadBytes(out).size();
}

void Encode(benchmark::State& state, const std::vector<uint8_t>& plain, const std::string& name) {
  size_t size = 0;
  for (auto _ : state) {
    const auto coded = EncodeLh4(plain.data(), plain.size());
    size = coded.size();
    benchmark::DoNotOptimize(coded.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
  state.counters["coded_bytes"] = static_cast<double>(size);
  static std::map<std::string, std::pair<size_t, std::string>> jlha;  // run java once per input
  if (!jlha.count(name)) jlha[name].first = JlhaSize(plain, name, jlha[name].second);
  const auto& [theirs, why] = jlha[name];
  if (theirs == 0) {
    state.SetLabel(why);
    return;
  }
  state.counters["jlha_bytes"] = static_cast<double>(theirs);
  state.counters["ratio_vs_jlha"] = static_cast<double>(size) / static_cast<double>(theirs);
}

void BM_EncodeFirmwareLike2MiB(benchmark::State& state) {
  static const auto plain = FirmwareLike(kImageSize);
  Encode(state, plain, "firmware2m");
}
BENCHMARK(BM_EncodeFirmwareLike2MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EncodeReferenceText(benchmark::State& state) {
  // The LhA 1.22 reference text (1,241,658 bytes), from its gzip.
  static const std::string source = std::string(TREVLOMAX_FIXTURE_DIR) + "/lzh/lhasa_amiga122/expected_long.txt.gz";
  static const auto plain = [] {
    const auto text = BenchDir() / "long.txt";
    std::filesystem::remove(text);
    Run("gzip -dc '" + source + "' > '" + text.string() + "'");
    return ReadBytes(text);
  }();
  if (plain.size() != 1241658) {
    state.SkipWithError(("cannot read the reference text " + source).c_str());
    return;
  }
  Encode(state, plain, "longtext");
}
BENCHMARK(BM_EncodeReferenceText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace trevlomax::bench
