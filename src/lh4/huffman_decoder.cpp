#include "lh4/huffman_decoder.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace trevlomax {

namespace {
// Returned for a tree position whose code would be longer than 16 bits: never a usable node.
constexpr uint16_t kUndefinedNode = 0xFFFF;
}  // namespace

HuffmanDecoder::HuffmanDecoder(const uint8_t* input, uint32_t inputSize)
    : BitReader(input, inputSize), Reports(&std::cout) {}

void HuffmanDecoder::Report(int condition) {
  buildFailed_ = true;
  if (Reports) *Reports << "\nBad table (" << condition << ")\n";
}

// One canonical-code table build (see BuildDecodeTable).
struct HuffmanDecoder::TableBuild {
  uint16_t count;
  const uint8_t* lengths;
  uint16_t* table;
  uint32_t size;
  uint32_t step;
  uint32_t maxDepth;
  uint32_t depth = 1;
  uint32_t len = 1;
  int sym = -1;
  uint32_t next = 0;
  uint32_t avail;
};

// Walks the code tree depth-first. Codes up to tableBits long fill table ranges; longer codes
// hang below nodes placed in the table at depth tableBits + 1. Every write is bounded, so that
// lengths that over- or under-fill the code space only cost the reports.
uint16_t HuffmanDecoder::Node(TableBuild& b) {
  if (b.len == b.depth) {
    // The next symbol whose code is len bits long (memchr: this runs for every table entry).
    const int from = b.sym + 1;
    const void* hit = from < b.count && b.len <= 0xFF
                          ? std::memchr(b.lengths + from, static_cast<int>(b.len), static_cast<size_t>(b.count - from))
                          : nullptr;
    if (hit) {
      b.sym = static_cast<int>(static_cast<const uint8_t*>(hit) - b.lengths);
      const uint32_t first = b.next;
      b.next += b.step;
      if (b.next > b.size) Report(1);
      const uint32_t end = std::min(b.next, b.size);
      if (first < end) std::fill(b.table + first, b.table + end, static_cast<uint16_t>(b.sym));
      return static_cast<uint16_t>(b.sym);
    }
    b.sym = -1;
    ++b.len;
    b.step /= 2;
  }
  ++b.depth;
  uint16_t node = kUndefinedNode;
  if (b.depth < b.maxDepth) {
    Node(b);
    Node(b);
  } else if (b.depth > kMaxCodeLength) {
    Report(2);
  } else {
    const uint32_t number = b.avail++;
    const bool fits = number < 2u * b.count - 1 && number < kNodeCount;
    if (!fits) Report(3);
    const uint16_t left = Node(b);
    const uint16_t right = Node(b);
    if (fits) {
      node = static_cast<uint16_t>(number);
      LeftChild[number] = left;
      RightChild[number] = right;
    }
    if (b.next >= b.size) Report(4);
    if (b.depth == b.maxDepth) {
      if (b.next < b.size) b.table[b.next] = node;
      ++b.next;
    }
  }
  --b.depth;
  return node;
}

void HuffmanDecoder::BuildDecodeTable(uint16_t count, const uint8_t* lengths, unsigned tableBits,
                                      uint16_t* table) {
  entriesReady_ = false;
  buildFailed_ = false;
  TableBuild b{};
  b.count = count;
  b.lengths = lengths;
  b.table = table;
  b.size = 1u << tableBits;
  b.step = b.size / 2;
  b.maxDepth = tableBits + 1;
  b.avail = count;
  Node(b);
  Node(b);
  if (b.next != b.size) Report(5);
  const uint16_t limit = static_cast<uint16_t>(std::min<uint32_t>({b.avail, 2u * count - 1, kNodeCount}));
  if (table == SymbolTable.data()) {
    symbolNodeLimit_ = limit;
  } else {
    shortNodeLimit_ = limit;
    shortCount_ = count;
  }
}

void HuffmanDecoder::ReadShortLengths(uint16_t count, unsigned countBits, int specialIndex) {
  entriesReady_ = false;
  const uint16_t n = ReadBits(countBits);
  if (n == 0) {
    const uint16_t c = ReadBits(countBits);
    std::fill_n(ShortLengths.begin(), count, uint8_t{0});
    ShortTable.fill(c);
    shortCount_ = count;
    shortNodeLimit_ = count;  // no nodes: a value at or above count is not a symbol
    buildFailed_ = false;
    return;
  }
  if (n > count) {
    // More lengths than the alphabet has symbols: not a stream this coding can produce.
    faulted_ = true;
    buildFailed_ = true;
    return;
  }
  uint16_t i = 0;
  while (i < n) {
    unsigned c = BitBuffer >> 13;
    if (c == 7) {
      unsigned mask = 1u << 12;
      while (mask != 0 && (BitBuffer & mask) != 0) {
        mask >>= 1;
        ++c;
      }
    }
    ShiftInBits(c < 7 ? 3 : c - 3);
    ShortLengths[i++] = static_cast<uint8_t>(c);
    if (i == specialIndex) {
      uint16_t z = ReadBits(2);
      while (z-- > 0 && i < count) ShortLengths[i++] = 0;
    }
  }
  std::fill(ShortLengths.begin() + i, ShortLengths.begin() + count, uint8_t{0});
  BuildDecodeTable(count, ShortLengths.data(), 8, ShortTable.data());
}

void HuffmanDecoder::ReadSymbolLengths() {
  entriesReady_ = false;
  const uint16_t n = ReadBits(kSymbolCountBits);
  if (n == 0) {
    const uint16_t c = ReadBits(kSymbolCountBits);
    SymbolLengths.fill(0);
    SymbolTable.fill(c);
    symbolNodeLimit_ = kSymbolCount;
    buildFailed_ = false;
    return;
  }
  if (n > kSymbolCount) {
    faulted_ = true;
    buildFailed_ = true;
    return;
  }
  uint32_t i = 0;
  while (i < n) {
    uint16_t c = ShortTable[BitBuffer >> 8];
    if (c >= kLengthCodeCount) {
      unsigned mask = 1u << 7;
      while (c >= kLengthCodeCount) {
        if (mask == 0 || c < shortCount_ || c >= shortNodeLimit_) {
          faulted_ = true;
          buildFailed_ = true;
          return;
        }
        c = (BitBuffer & mask) ? RightChild[c] : LeftChild[c];
        mask >>= 1;
      }
    }
    ShiftInBits(ShortLengths[c]);
    if (c <= 2) {
      uint32_t zeros = c == 0   ? 1
                       : c == 1 ? ReadBits(kShortZeroRunBits) + kShortZeroRunBase
                                : ReadBits(kLongZeroRunBits) + kLongZeroRunBase;
      if (i + zeros > kSymbolCount) {
        // A zero run past the 510 symbols.
        faulted_ = true;
        buildFailed_ = true;
        return;
      }
      while (zeros-- > 0) SymbolLengths[i++] = 0;
    } else {
      SymbolLengths[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  std::fill(SymbolLengths.begin() + i, SymbolLengths.end(), uint8_t{0});
  BuildDecodeTable(kSymbolCount, SymbolLengths.data(), 12, SymbolTable.data());
}

void HuffmanDecoder::ReadBlockHeader() {
  BlockCodesLeft = ReadBits(kBlockSizeBits);
  bool clean = true;
  ReadShortLengths(kLengthCodeCount, kLengthCodeCountBits, kLengthCodeZerosAfter);
  clean = clean && !buildFailed_;
  // The symbol lengths are coded with the length-code table: without it they cannot be read.
  if (clean) {
    ReadSymbolLengths();
    clean = !buildFailed_;
  }
  if (clean) {
    ReadShortLengths(kPositionCount, kPositionCountBits, -1);
    clean = !buildFailed_;
  }
  tablesUsable_ = clean;
  if (clean) BuildEntries();
}

// Only what the exact steps settle from the table alone becomes an entry: a symbol of at most
// 12 bits, a position code of at most 8; the rest stays with DecodeSymbol and DecodePosition.
void HuffmanDecoder::BuildEntries() {
  for (size_t i = 0; i < SymbolTable.size(); ++i) {
    const uint16_t j = SymbolTable[i];
    SymbolEntries[i] = j < kSymbolCount && SymbolLengths[j] <= 12
                           ? static_cast<uint16_t>(j | SymbolLengths[j] << kSymbolLengthShift)
                           : kSlowEntry;
  }
  for (size_t i = 0; i < ShortTable.size(); ++i) {
    const uint16_t j = ShortTable[i];
    if (j >= kPositionCount || ShortLengths[j] > 8) {
      PositionEntries[i] = kSlowPosition;
      continue;
    }
    const uint32_t base = j == 0 ? 0 : 1u << (j - 1);
    const uint32_t extra = j > 1 ? j - 1u : 0;
    PositionEntries[i] = base | uint32_t{ShortLengths[j]} << kPositionLengthShift | extra << kPositionExtraShift;
  }
  entriesReady_ = true;
}

uint16_t HuffmanDecoder::DecodeSymbol() {
  if (BlockCodesLeft == 0) ReadBlockHeader();
  --BlockCodesLeft;
  if (!tablesUsable_) {
    faulted_ = true;
    return 0;
  }
  uint16_t j = SymbolTable[BitBuffer >> 4];
  if (j < kSymbolCount) {
    ShiftInBits(SymbolLengths[j]);
    return j;
  }
  ShiftInBits(12);
  unsigned mask = 1u << 15;
  while (j >= kSymbolCount) {
    if (mask == 0 || j >= symbolNodeLimit_) {
      faulted_ = true;
      return 0;
    }
    j = (BitBuffer & mask) ? RightChild[j] : LeftChild[j];
    mask >>= 1;
  }
  ShiftInBits(SymbolLengths[j] - 12u);
  return j;
}

uint16_t HuffmanDecoder::DecodePosition() {
  if (!tablesUsable_) {
    faulted_ = true;
    return 0;
  }
  uint16_t j = ShortTable[BitBuffer >> 8];
  if (j < kPositionCount) {
    ShiftInBits(ShortLengths[j]);
  } else {
    ShiftInBits(8);
    unsigned mask = 1u << 15;
    while (j >= kPositionCount) {
      if (mask == 0 || j < shortCount_ || j >= shortNodeLimit_) {
        faulted_ = true;
        return 0;
      }
      j = (BitBuffer & mask) ? RightChild[j] : LeftChild[j];
      mask >>= 1;
    }
    ShiftInBits(ShortLengths[j] - 8u);
  }
  if (j == 0) return 0;
  return static_cast<uint16_t>((1u << (j - 1)) + ReadBits(j - 1u));
}

}  // namespace trevlomax
