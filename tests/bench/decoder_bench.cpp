// Decoding a 2 MiB member: our decoding run, and `lhasa p` on the same stream (whole process,
// wrapped as a level-0 -lh4- archive) for comparison.
#include <benchmark/benchmark.h>

#include <sstream>

#include "bench_inputs.h"

namespace trevlomax::bench {
namespace {

// The members are initialized in declaration order and each uses the one before, so reordering
// them breaks the input.
struct Member2MiB {
  std::vector<uint8_t> plain = FirmwareLike(kImageSize);
  std::vector<uint8_t> coded = EncodeLh4(plain.data(), plain.size());
  std::vector<uint8_t> slot = SlotWithMember(coded, static_cast<uint32_t>(plain.size()));
};

// Built on the first call and shared by both 2 MiB benchmarks, which keeps the encoding out of the
// timed loops.
const Member2MiB& Input() {
  static const Member2MiB input;
  return input;
}

void DecodeSlot(benchmark::State& state, const std::vector<uint8_t>& slot, size_t plainSize) {
  MemberDecoder decoder(slot.data());
  decoder.SetStreams(nullptr, nullptr);
  const uint8_t code[3] = {0x11, 0x22, 0x33};
  // Matches the code that SlotWithMember writes into the slot.
  std::copy(code, code + 3, decoder.WantedCode);
  for (auto _ : state) {
    // Every iteration repeats the search as well as the decode, so each one times a whole run.
    SearchMember(decoder, kSlotSize);
    if (decoder.DecodeMember() != DecodeOutcome::Complete) state.SkipWithError("member did not decode");
    benchmark::DoNotOptimize(decoder.DecodedImage.data());
  }
  // Counts decoded bytes, so the rate shown is output throughput: for the 2 MiB input, 2,097,152
  // bytes per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainSize));
}

void BM_DecodeMember2MiB(benchmark::State& state) {
  const auto& in = Input();
  DecodeSlot(state, in.slot, in.plain.size());
  state.counters["coded_bytes"] = static_cast<double>(in.coded.size());
}
BENCHMARK(BM_DecodeMember2MiB)->Unit(benchmark::kMillisecond);

// The LhA 1.22 stream of the reference data (1,241,658 bytes decoded).
void BM_DecodeLhA122Stream(benchmark::State& state) {
  const std::string source = std::string(TREVLOMAX_FIXTURE_DIR) + "/lzh/lhasa_amiga122/raw/0_long.txt.raw";
  const auto coded = ReadBytes(source);
  if (coded.empty()) {
    state.SkipWithError(("cannot read the reference stream " + source).c_str());
    return;
  }
  // The raw stream carries no header, so the decoded size is given as a fixed figure.
  DecodeSlot(state, SlotWithMember(coded, 1241658), 1241658);
}
BENCHMARK(BM_DecodeLhA122Stream)->Unit(benchmark::kMillisecond);

// Reflected CRC-16 with polynomial 0xA001 and start value 0, taken one bit per step.
uint16_t Crc16(const std::vector<uint8_t>& data) {
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

std::vector<uint8_t> Level0Archive(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& coded) {
  const std::string name = "image.bin";
  // For "image.bin" this is 31; the vector holds two more bytes for the size and checksum bytes,
  // which the header size does not count.
  const uint8_t hs = static_cast<uint8_t>(22 + name.size());
  std::vector<uint8_t> a(2 + hs, 0);
  a[0] = hs;
  const std::string method = "-lh4-";
  // The method id takes bytes 2 to 6.
  std::copy(method.begin(), method.end(), a.begin() + 2);
  for (int i = 0; i < 4; ++i) {
    // Both sizes are little-endian, the coded size at 7 to 10 and the plain size at 11 to 14;
    // bytes 15 to 18 stay zero.
    a[7 + i] = static_cast<uint8_t>(coded.size() >> (8 * i));
    a[11 + i] = static_cast<uint8_t>(plain.size() >> (8 * i));
  }
  // Byte 20 stays zero, which marks the header as level 0.
  a[19] = 0x20;
  a[21] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), a.begin() + 22);
  const uint16_t crc = Crc16(plain);
  // The CRC of the plain data follows the name, low byte first.
  a[22 + name.size()] = static_cast<uint8_t>(crc);
  a[23 + name.size()] = static_cast<uint8_t>(crc >> 8);
  unsigned sum = 0;
  // The checksum is the low byte of the sum of the hs bytes after the first two.
  for (size_t i = 2; i < 2u + hs; ++i) sum += a[i];
  a[1] = static_cast<uint8_t>(sum);
  a.insert(a.end(), coded.begin(), coded.end());
  return a;
}

void BM_LhasaPrint2MiB(benchmark::State& state) {
  // Skipped rather than failed when lhasa is not found on the PATH.
  if (!Run("command -v lhasa >/dev/null 2>&1")) {
    state.SkipWithError("lhasa is not installed");
    return;
  }
  const auto& in = Input();
  const auto archive = BenchDir() / "image.lzh";
  WriteBytes(archive, Level0Archive(in.plain, in.coded));
  const std::string command = "lhasa p '" + archive.string() + "' >/dev/null";
  for (auto _ : state)
    if (!Run(command)) state.SkipWithError("lhasa p failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.plain.size()));
}
// Real time is used because the decoding happens in a child process, whose CPU time the
// benchmark's own CPU clock would not count.
BENCHMARK(BM_LhasaPrint2MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trevlomax::bench
