#pragma once
// The decoder's entropy side: over the bit input (bit_reader.h), the three code tables of a
// block (length codes, literal/length symbols, positions) and the two decoding operations the
// decoding run calls.
//
// Malformed streams are survived, not trusted: every write stays inside the arrays below, no
// undefined tree node is followed, and Faulted() tells the run that the stream could not be
// decoded as written, so that it stops instead of producing a plausible-looking image.
#include <array>
#include <cstdint>
#include <ostream>

#include "lh4/bit_reader.h"
#include "lh4/format.h"

namespace trevlomax {

inline constexpr uint16_t kNodeCount = 2 * kSymbolCount - 1;

// Lookup entries of the register loop (fast_decode.h): the value with its code length beside
// it, so that one load settles a code. kSlowEntry leaves the code to the exact steps below
// (codes longer than the table, single codes outside the alphabet, anything unusual).
inline constexpr uint16_t kSlowEntry = 0xFFFF;
inline constexpr uint32_t kSlowPosition = 0xFFFFFFFF;
inline constexpr unsigned kSymbolLengthShift = 9;    // symbol | length << 9
inline constexpr unsigned kPositionLengthShift = 12;  // base | length << 12 | extra bits << 16
inline constexpr unsigned kPositionExtraShift = 16;

class HuffmanDecoder : public BitReader {
 public:
  // `input` holds `inputSize` bytes (a member decoder gives the image slot); InputPos indexes it.
  HuffmanDecoder(const uint8_t* input, uint32_t inputSize);

  void BuildDecodeTable(uint16_t count, const uint8_t* lengths, unsigned tableBits, uint16_t* table);
  void ReadShortLengths(uint16_t count, unsigned countBits, int specialIndex);
  void ReadSymbolLengths();
  uint16_t DecodeSymbol();
  uint16_t DecodePosition();

  // The register loop's side: its entries are ready while the current block's three tables
  // were built cleanly by its header and the block has codes left.
  bool EntriesReady() const { return entriesReady_ && BlockCodesLeft != 0; }

  uint16_t BlockCodesLeft = 0;
  std::array<uint8_t, kSymbolCount> SymbolLengths{};
  std::array<uint16_t, 4096> SymbolTable{};
  std::array<uint8_t, kLengthCodeCount> ShortLengths{};
  std::array<uint16_t, 256> ShortTable{};
  std::array<uint16_t, kNodeCount> LeftChild{};
  std::array<uint16_t, kNodeCount> RightChild{};
  std::array<uint16_t, 4096> SymbolEntries{};
  std::array<uint32_t, 256> PositionEntries{};

  // Where the "Bad table" reports go (standard output in the tool); null discards them.
  std::ostream* Reports;

 private:
  struct TableBuild;
  uint16_t Node(TableBuild& b);
  void Report(int condition);
  void ReadBlockHeader();
  void BuildEntries();

  // Set by the last table build: node numbers below these limits were defined by it.
  uint16_t symbolNodeLimit_ = kSymbolCount;
  uint16_t shortNodeLimit_ = 0;
  uint16_t shortCount_ = 0;
  bool buildFailed_ = false;   // the table build in progress reported a condition
  bool tablesUsable_ = true;   // the last block header built all three tables cleanly
  bool entriesReady_ = false;  // SymbolEntries and PositionEntries follow the current tables
};

}  // namespace trevlomax
