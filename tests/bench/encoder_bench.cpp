// Encoding 2 MiB: our encoder's time and output size, and jLHA's size for the same input
// (counter jlha_bytes and ratio, when java and the jLHA library are installed).
#include <benchmark/benchmark.h>

#include <map>

#include "bench_inputs.h"

namespace trevlomax::bench {
namespace {

// jLHA's raw -lh4- stream size for `plain`, or 0 when it cannot be run.
size_t JlhaSize(const std::vector<uint8_t>& plain, const std::string& name) {
  const auto dir = BenchDir();
  const auto in = dir / (name + ".bin");
  const auto out = dir / (name + ".jlha.lh4");
  WriteBytes(in, plain);
  std::filesystem::remove(out);
  const std::string driver = std::string(TREVLOMAX_SHARED_DIR) + "/tools/jlha/JLha.java";
  if (!Run("java -cp /usr/share/java/jlha.jar '" + driver + "' rawenc -lh4- '" + in.string() + "' '" +
           out.string() + "' >/dev/null 2>&1"))
    return 0;
  return ReadBytes(out).size();
}

void Encode(benchmark::State& state, const std::vector<uint8_t>& plain, const std::string& name) {
  size_t size = 0;
  for (auto _ : state) {
    const auto coded = pack::EncodeLh4(plain.data(), plain.size());
    size = coded.size();
    benchmark::DoNotOptimize(coded.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
  state.counters["coded_bytes"] = static_cast<double>(size);
  static std::map<std::string, size_t> jlha;  // run java once per input
  if (!jlha.count(name)) jlha[name] = JlhaSize(plain, name);
  if (jlha[name] != 0) {
    state.counters["jlha_bytes"] = static_cast<double>(jlha[name]);
    state.counters["ratio_vs_jlha"] = static_cast<double>(size) / static_cast<double>(jlha[name]);
  }
}

void BM_EncodeFirmwareLike2MiB(benchmark::State& state) {
  static const auto plain = FirmwareLike(kImageSize);
  Encode(state, plain, "firmware2m");
}
BENCHMARK(BM_EncodeFirmwareLike2MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EncodeReferenceText(benchmark::State& state) {
  // The LhA 1.22 reference text (1,241,658 bytes), from its gzip.
  static const auto plain = [] {
    const auto dir = BenchDir();
    Run("gzip -dc '" + std::string(TREVLOMAX_SHARED_DIR) + "/fixtures/lzh/lhasa_amiga122/expected_long.txt.gz' > '" +
        (dir / "long.txt").string() + "'");
    return ReadBytes(dir / "long.txt");
  }();
  if (plain.empty()) {
    state.SkipWithError("reference data not found");
    return;
  }
  Encode(state, plain, "longtext");
}
BENCHMARK(BM_EncodeReferenceText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace trevlomax::bench
