// Side by side, in this process: our member decoder against liblhasa's -lh4- decoder, and our
// encoder against jLHA's (in its own JVM, after JIT warm-up), in paired rounds on the same
// inputs. Each round times both sides on the same work (CPU time of the timing thread) and
// keeps the ratio; an input's figures are the median and the minimum of its rounds. The last
// line sums up: decoder median = median of the inputs' medians, min = the smallest input median;
// encoder speed min = the smallest input median; encoder size max = the largest size ratio.
//
//   trevlomax_compare [--short] [--rounds N] [--decode-only | --encode-only] [--input TEXT]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "lh4/huffman_decoder.h"
#include "jlha_process.h"
#include "lhasa_decode.h"
#include "pack_file.h"

namespace trevlomax::bench {
namespace {

struct Options {
  bool quick = false;
  int rounds = 9;
  double seconds = 0.04;  // least CPU time of one side of a round
  bool decode = true;
  bool encode = true;
  std::string only;  // inputs whose name contains this; all when empty
};

struct Input {
  std::string name;
  std::vector<uint8_t> plain;
  std::vector<uint8_t> stream;  // a stream another archiver made (decoded instead of ours)
};

struct Stats {
  double median = 0;
  double min = 0;
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Timed(const std::function<void()>& work, int reps) {
  const double start = CpuSeconds();
  for (int i = 0; i < reps; ++i) work();
  return CpuSeconds() - start;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Stats Summarize(const std::vector<double>& ratios) {
  return {Median(ratios), ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end())};
}

// A real program's bytes: the Qt core library every build of ours installs, or this program.
std::vector<uint8_t> RealBinary(size_t n) {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6", "/usr/lib/aarch64-linux-gnu/libQt6Core.so.6",
                        "/proc/self/exe"}) {
    auto bytes = ReadBytes(p);
    if (bytes.size() >= n / 2) {
      if (bytes.size() > n) bytes.resize(n);
      return bytes;
    }
  }
  return {};
}

std::vector<Input> MakeInputs() {
  std::vector<Input> in;
  for (uint32_t seed : {11u, 12u, 13u})
    in.push_back({"firmware-like seed " + std::to_string(seed), FirmwareLike(kImageSize, seed), {}});
  in.push_back({"sample image (default build)", pack::MakeSampleImage({}), {}});
  in.push_back({"real binary (2 MiB cut)", RealBinary(kImageSize), {}});
  const auto text = BenchDir() / "long.txt";
  Run("gzip -dc '" + std::string(TREVLOMAX_FIXTURE_DIR) + "/lzh/lhasa_amiga122/expected_long.txt.gz' > '" +
      text.string() + "'");
  in.push_back({"text (LhA 1.22 stream)", ReadBytes(text),
                ReadBytes(std::string(TREVLOMAX_FIXTURE_DIR) + "/lzh/lhasa_amiga122/raw/0_long.txt.raw")});
  in.push_back({"zeros", std::vector<uint8_t>(kImageSize, 0), {}});
  std::mt19937_64 gen(5);
  std::vector<uint8_t> noise(0x1E0000);  // coded, it must still fit the 2 MiB slot
  for (auto& b : noise) b = static_cast<uint8_t>(gen() >> 56);
  in.push_back({"incompressible", std::move(noise), {}});
  return in;
}

// Both sides time the same number of repetitions, enough for `seconds` of ours.
int Repetitions(const std::function<void()>& ours, double seconds) {
  const double once = std::max(Timed(ours, 1), 1e-6);
  return std::max(1, static_cast<int>(std::ceil(seconds / once)));
}

std::vector<double> PairedRounds(const std::function<void()>& ours, const std::function<void()>& theirs,
                                 const Options& o) {
  const int reps = Repetitions(ours, o.seconds);
  std::vector<double> ratios;
  for (int round = 0; round < o.rounds; ++round) {
    double mine, other;
    if (round % 2 == 0) {
      mine = Timed(ours, reps);
      other = Timed(theirs, reps);
    } else {
      other = Timed(theirs, reps);
      mine = Timed(ours, reps);
    }
    ratios.push_back(other / std::max(mine, 1e-9));
  }
  return ratios;
}

// Decodes with our member decoder; the image read back, or none when the run stopped.
std::optional<std::vector<uint8_t>> OurDecode(MemberDecoder& decoder, size_t plainSize) {
  decoder.Huffman().BlockCodesLeft = 0;
  SearchMember(decoder, kSlotSize);
  if (decoder.DecodeMember() != DecodeOutcome::Complete) return std::nullopt;
  return std::vector<uint8_t>(decoder.DecodedImage.begin(), decoder.DecodedImage.begin() + static_cast<long>(plainSize));
}

std::optional<Stats> CompareDecoding(const Input& in, const Options& o) {
  const auto coded = in.stream.empty() ? EncodeLh4(in.plain.data(), in.plain.size()) : in.stream;
  const auto slot = SlotWithMember(coded, static_cast<uint32_t>(in.plain.size()));
  MemberDecoder decoder(slot.data());
  decoder.SetStreams(nullptr, nullptr);
  const uint8_t code[3] = {0x11, 0x22, 0x33};
  std::copy(code, code + 3, decoder.WantedCode);
  std::vector<uint8_t> theirs;
  if (OurDecode(decoder, in.plain.size()) != in.plain) {
    std::printf("  %-30s our decoder did not give the input back\n", in.name.c_str());
    return std::nullopt;
  }
  if (!LhasaDecode(coded, in.plain.size(), theirs) || theirs != in.plain) {
    std::printf("  %-30s liblhasa did not give the input back\n", in.name.c_str());
    return std::nullopt;
  }
  const Stats s = Summarize(PairedRounds([&] { OurDecode(decoder, 0); },
                                         [&] { LhasaDecode(coded, in.plain.size(), theirs); }, o));
  std::printf("  %-30s %8zu %8zu %7.2fx %7.2fx\n", in.name.c_str(), in.plain.size(), coded.size(), s.median, s.min);
  return s;
}

std::vector<Stats> DecodeSection(const std::vector<Input>& inputs, const Options& o) {
  std::printf("decode: liblhasa CPU time / ours, %d paired rounds\n", o.rounds);
  std::printf("  %-30s %8s %8s %8s %8s\n", "input", "bytes", "coded", "median", "min");
  std::vector<Stats> all;
  for (const auto& in : inputs)
    if (auto s = CompareDecoding(in, o)) all.push_back(*s);
  return all;
}

struct EncodeResult {
  Stats speed;
  double size = 0;  // our bytes / jLHA's
};

std::optional<EncodeResult> CompareEncoding(JlhaProcess& jlha, size_t index, const Input& in, const Options& o) {
  const auto ours = EncodeLh4(in.plain.data(), in.plain.size());
  std::vector<uint8_t> back;
  if (!LhasaDecode(ours, in.plain.size(), back) || back != in.plain) {
    std::printf("  %-30s our stream does not decode back with liblhasa\n", in.name.c_str());
    return std::nullopt;
  }
  const int reps = Repetitions([&] { EncodeLh4(in.plain.data(), in.plain.size()); }, o.seconds);
  std::vector<double> ratios;
  size_t theirSize = 0;
  for (int round = 0; round < o.rounds; ++round) {
    const auto mine = [&] { return Timed([&] { EncodeLh4(in.plain.data(), in.plain.size()); }, reps); };
    const double before = round % 2 == 0 ? mine() : 0;
    const std::string answer = jlha.Ask("time " + std::to_string(index) + " " + std::to_string(reps));
    const double after = round % 2 == 0 ? before : mine();
    long long ns = 0;
    if (std::sscanf(answer.c_str(), "%lld %zu", &ns, &theirSize) != 2) {
      std::printf("  %-30s jLHA gave no answer (%s)\n", in.name.c_str(), answer.c_str());
      return std::nullopt;
    }
    ratios.push_back(static_cast<double>(ns) * 1e-9 / std::max(after, 1e-9));
  }
  EncodeResult r{Summarize(ratios), static_cast<double>(ours.size()) / static_cast<double>(std::max<size_t>(theirSize, 1))};
  std::printf("  %-30s %8zu %8zu %8zu %7.4f %7.2fx %7.2fx\n", in.name.c_str(), in.plain.size(), ours.size(), theirSize,
              r.size, r.speed.median, r.speed.min);
  return r;
}

std::optional<std::vector<EncodeResult>> EncodeSection(const std::vector<Input>& inputs, const Options& o) {
  std::vector<std::string> files;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto path = BenchDir() / ("input" + std::to_string(i) + ".bin");
    WriteBytes(path, inputs[i].plain);
    files.push_back(path.string());
  }
  JlhaProcess jlha(files);
  if (!jlha.Running()) {
    std::printf("encode: jLHA not run: %s\n", jlha.Why().c_str());
    return std::nullopt;
  }
  // The JIT compiles the encoder during these passes; only later rounds are timed.
  jlha.Ask(std::string("warm ") + (o.quick ? "1" : "3"));
  std::printf("encode: jLHA CPU time / ours (speed), our bytes / jLHA's (size), %d paired rounds\n", o.rounds);
  std::printf("  %-30s %8s %8s %8s %7s %8s %8s\n", "input", "bytes", "ours", "jlha", "size", "median", "min");
  std::vector<EncodeResult> all;
  for (size_t i = 0; i < inputs.size(); ++i)
    if (auto r = CompareEncoding(jlha, i, inputs[i], o)) all.push_back(*r);
  return all;
}

std::string Figure(std::optional<double> v, int decimals = 2) {
  if (!v) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, *v);
  return text;
}

int Main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a JVM that died is reported, not fatal
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--short") {
      o.quick = true;
      o.rounds = 2;
      o.seconds = 0.005;
    } else if (a == "--rounds" && i + 1 < argc) {
      o.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--decode-only") {
      o.encode = false;
    } else if (a == "--encode-only") {
      o.decode = false;
    } else if (a == "--input" && i + 1 < argc) {
      o.only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: trevlomax_compare [--short] [--rounds N] [--decode-only | --encode-only] [--input TEXT]\n");
      return 2;
    }
  }
  auto inputs = MakeInputs();
  std::erase_if(inputs, [&](const Input& in) { return in.name.find(o.only) == std::string::npos; });
  std::optional<double> decMedian, decMin, encSpeed, encSize;
  bool failed = false;
  if (o.decode) {
    const auto d = DecodeSection(inputs, o);
    failed = d.size() != inputs.size();
    std::vector<double> medians;
    for (const auto& s : d) medians.push_back(s.median);
    if (!medians.empty()) {
      decMedian = Median(medians);
      decMin = *std::min_element(medians.begin(), medians.end());
    }
  }
  if (o.encode) {
    const auto e = EncodeSection(inputs, o);
    if (e) {
      failed = failed || e->size() != inputs.size();
      for (const auto& r : *e) {
        encSpeed = std::min(encSpeed.value_or(r.speed.median), r.speed.median);
        encSize = std::max(encSize.value_or(r.size), r.size);
      }
    }
  }
  std::printf("decoder_vs_lhasa median=%s min=%s; encoder_speed_vs_jlha min=%s; encoder_size_vs_jlha max=%s\n",
              Figure(decMedian).c_str(), Figure(decMin).c_str(), Figure(encSpeed).c_str(),
              encSize ? Figure(*encSize, 4).c_str() : "n/a");
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace trevlomax::bench

int main(int argc, char** argv) { return trevlomax::bench::Main(argc, argv); }
