#include "lh4/encoder.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <bit>
#include <cstring>

#include "lh4/bit_writer.h"
#include "lh4/format.h"

namespace trevlomax {

namespace {

struct Token {
  uint16_t symbol;    // 0..255 literal, 256..509 match of length symbol - 253
  uint16_t position;  // distance - 1, for a match
};

// Huffman code lengths limited to kMaxCodeLength; symbols with frequency 0 get length 0.
// Needs at least two used symbols. The tree is merged from two queues, the leaves in order of
// (frequency, symbol) and the merged nodes in the order they are made (their weights never
// decrease): the choices a heap of (weight, node number) makes, leaves numbered by symbol and
// merged nodes after them, in linear time after one sort.
std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& freq) {
  const int n = static_cast<int>(freq.size());
  std::vector<uint8_t> lengths(n, 0);
  std::array<int, kSymbolCount> leaves;
  int m = 0;
  for (int s = 0; s < n; ++s)
    if (freq[s] > 0) leaves[m++] = s;
  std::sort(leaves.begin(), leaves.begin() + m,
            [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
  std::array<uint64_t, kSymbolCount> merged;   // weight of merged node k (number n + k)
  std::array<int, 2 * kSymbolCount> parent;    // by node number
  int nextLeaf = 0, nextMerged = 0, made = 0;
  auto take = [&]() -> std::pair<int, uint64_t> {
    if (nextLeaf < m && (nextMerged == made || freq[leaves[nextLeaf]] <= merged[nextMerged])) {
      const int s = leaves[nextLeaf++];
      return {s, freq[s]};
    }
    const int k = nextMerged++;
    return {n + k, merged[k]};
  };
  for (int k = 0; k < m - 1; ++k) {
    const auto [a, wa] = take();
    const auto [b, wb] = take();
    merged[k] = wa + wb;
    parent[a] = n + k;
    parent[b] = n + k;
    made = k + 1;
  }
  // Depths from the root (the last merged node) down; overlong codes counted at kMaxCodeLength.
  std::array<int, kSymbolCount> depth;
  depth[m - 2] = 0;
  for (int k = m - 3; k >= 0; --k) depth[k] = depth[parent[n + k] - n] + 1;
  std::array<uint32_t, kMaxCodeLength + 1> count{};
  for (int i = 0; i < m; ++i) ++count[std::min(depth[parent[leaves[i]] - n] + 1, int{kMaxCodeLength})];
  // Make the Kraft sum exactly 1 again after clamping.
  uint64_t kraft = 0;
  for (int i = 1; i <= kMaxCodeLength; ++i) kraft += uint64_t{count[i]} << (kMaxCodeLength - i);
  while (kraft > (1u << kMaxCodeLength)) {
    --count[kMaxCodeLength];
    for (int i = kMaxCodeLength - 1; i > 0; --i)
      if (count[i] != 0) {
        --count[i];
        count[i + 1] += 2;
        break;
      }
    --kraft;
  }
  // Most frequent symbols get the shortest codes.
  std::sort(leaves.begin(), leaves.begin() + m,
            [&](int a, int b) { return freq[a] != freq[b] ? freq[a] > freq[b] : a < b; });
  int k = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len)
    for (uint32_t c = 0; c < count[len]; ++c) lengths[leaves[k++]] = static_cast<uint8_t>(len);
  return lengths;
}

// Canonical codes: shorter lengths first, equal lengths by increasing symbol, from all zeros.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint32_t, kMaxCodeLength + 2> count{}, start{};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  uint32_t code = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    start[len] = code;
    code = (code + count[len]) << 1;
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(start[lengths[s]]++);
  return codes;
}

struct Code {
  bool single = false;   // one symbol (or none): written as count 0 and the symbol
  int symbol = 0;
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
};

// Without `withCodes` only the lengths: what counting a block's bits needs.
Code MakeCode(const std::vector<uint32_t>& freq, bool withCodes = true) {
  Code c;
  int used = 0;
  for (size_t s = 0; s < freq.size(); ++s)
    if (freq[s] > 0) {
      ++used;
      c.symbol = static_cast<int>(s);
    }
  c.lengths.assign(freq.size(), 0);
  if (withCodes) c.codes.assign(freq.size(), 0);
  if (used <= 1) {
    c.single = true;
    return c;
  }
  c.lengths = CodeLengths(freq);
  if (withCodes) c.codes = CanonicalCodes(c.lengths);
  return c;
}

template <typename Sink>
void PutCode(Sink& out, const Code& c, int symbol) {
  if (!c.single) out.Put(c.codes[symbol], c.lengths[symbol]);
}

// Lengths of the length-code or position alphabet, as ReadShortLengths reads them.
template <typename Sink>
void WriteShortLengths(Sink& out, const Code& c, unsigned countBits, int specialIndex) {
  if (c.single) {
    out.Put(0, countBits);
    out.Put(static_cast<uint32_t>(c.symbol), countBits);
    return;
  }
  int n = static_cast<int>(c.lengths.size());
  while (n > 0 && c.lengths[n - 1] == 0) --n;
  out.Put(static_cast<uint32_t>(n), countBits);
  int i = 0;
  while (i < n) {
    const unsigned k = c.lengths[i++];
    if (k <= 6)
      out.Put(k, 3);
    else
      out.Put((1u << (k - 3)) - 2, k - 3);  // 111, then k - 7 ones, then a zero
    if (i == specialIndex) {
      while (i < 6 && c.lengths[i] == 0) ++i;
      out.Put(static_cast<uint32_t>(i - 3), 2);
    }
  }
}

// The symbol lengths as a sequence of length codes: 0 one zero, 1 a short run of zeros, 2 a long
// one (lh4/format.h), c >= 3 the length c - 2.
struct LengthItem {
  uint8_t code;
  uint16_t extra;
};

std::vector<LengthItem> LengthItems(const std::vector<uint8_t>& lengths) {
  int n = kSymbolCount;
  while (n > 0 && lengths[n - 1] == 0) --n;
  std::vector<LengthItem> items;
  int i = 0;
  while (i < n) {
    const uint8_t k = lengths[i++];
    if (k != 0) {
      items.push_back({static_cast<uint8_t>(k + 2), 0});
      continue;
    }
    int run = 1;
    while (i < n && lengths[i] == 0) {
      ++i;
      ++run;
    }
    constexpr int kShortBase = static_cast<int>(kShortZeroRunBase), kShortMax = static_cast<int>(kShortZeroRunMax);
    if (run < kShortBase) {
      for (int r = 0; r < run; ++r) items.push_back({0, 0});
    } else if (run <= kShortMax) {
      items.push_back({1, static_cast<uint16_t>(run - kShortBase)});
    } else if (run < static_cast<int>(kLongZeroRunBase)) {  // one zero, then the longest short run
      items.push_back({0, 0});
      items.push_back({1, static_cast<uint16_t>(kShortMax - kShortBase)});
    } else {
      items.push_back({2, static_cast<uint16_t>(run - static_cast<int>(kLongZeroRunBase))});
    }
  }
  return items;
}

int PositionCode(uint32_t p) {
  return std::bit_width(p);  // p = 0 -> 0; otherwise p lies in [2^(j-1), 2^j)
}

// How often each literal/length symbol and each position code occurs in a run of tokens.
struct Histogram {
  std::vector<uint32_t> sym = std::vector<uint32_t>(kSymbolCount, 0);
  std::vector<uint32_t> pos = std::vector<uint32_t>(kPositionCount, 0);

  void Add(const Histogram& o) {
    for (int s = 0; s < kSymbolCount; ++s) sym[s] += o.sym[s];
    for (int j = 0; j < kPositionCount; ++j) pos[j] += o.pos[j];
  }
};

Histogram Count(const Token* begin, const Token* end) {
  Histogram h;
  for (const Token* p = begin; p != end; ++p) {
    ++h.sym[p->symbol];
    if (p->symbol >= kLiteralCount) ++h.pos[PositionCode(p->position)];
  }
  return h;
}

struct BlockCodes {
  Code sym;
  Code pos;
};

BlockCodes MakeCodes(const Histogram& h, bool withCodes) {
  return {MakeCode(h.sym, withCodes), MakeCode(h.pos, withCodes)};
}

// Everything of a block of n tokens before its first token: the size and the three code tables.
template <typename Sink>
void WriteHeader(Sink& out, const BlockCodes& codes, size_t n) {
  const Code& sym = codes.sym;
  out.Put(static_cast<uint32_t>(n), kBlockSizeBits);
  if (sym.single) {
    out.Put(0, kLengthCodeCountBits);
    out.Put(0, kLengthCodeCountBits);
    out.Put(0, kSymbolCountBits);
    out.Put(static_cast<uint32_t>(sym.symbol), kSymbolCountBits);
  } else {
    const auto items = LengthItems(sym.lengths);
    std::vector<uint32_t> lenFreq(kLengthCodeCount, 0);
    for (const auto& it : items) ++lenFreq[it.code];
    const Code len = MakeCode(lenFreq);
    WriteShortLengths(out, len, kLengthCodeCountBits, kLengthCodeZerosAfter);
    int used = kSymbolCount;
    while (used > 0 && sym.lengths[used - 1] == 0) --used;
    out.Put(static_cast<uint32_t>(used), kSymbolCountBits);
    for (const auto& it : items) {
      PutCode(out, len, it.code);
      if (it.code == 1) out.Put(it.extra, kShortZeroRunBits);
      if (it.code == 2) out.Put(it.extra, kLongZeroRunBits);
    }
  }
  WriteShortLengths(out, codes.pos, kPositionCountBits, -1);
}

void WriteBlock(BitSink& out, const Token* begin, const Token* end) {
  const BlockCodes codes = MakeCodes(Count(begin, end), true);
  WriteHeader(out, codes, static_cast<size_t>(end - begin));
  for (const Token* p = begin; p != end; ++p) {
    const Token& t = *p;
    PutCode(out, codes.sym, t.symbol);
    if (t.symbol < kLiteralCount) continue;
    const int j = PositionCode(t.position);
    PutCode(out, codes.pos, j);
    if (j > 1) out.Put(t.position - (1u << (j - 1)), static_cast<unsigned>(j - 1));
  }
}

// The bits WriteBlock would write for a block of n tokens with histogram h, from the histogram.
uint64_t BlockBits(const Histogram& h, size_t n) {
  const BlockCodes codes = MakeCodes(h, false);
  BitCounter header;
  WriteHeader(header, codes, n);
  uint64_t bits = header.Bits();
  if (!codes.sym.single)
    for (int s = 0; s < kSymbolCount; ++s) bits += uint64_t{h.sym[s]} * codes.sym.lengths[s];
  for (int j = 0; j < kPositionCount; ++j) {
    const unsigned code = codes.pos.single ? 0 : codes.pos.lengths[j];
    bits += uint64_t{h.pos[j]} * (code + (j > 1 ? j - 1u : 0u));
  }
  return bits;
}

// Bits of [begin, end) coded as one block, or as the best split of its two halves; appends the
// chosen block sizes to `sizes` and leaves the range's histogram in `hist`. Tokens are counted
// once, in the smallest ranges; a range's histogram is the sum of its halves'.
uint64_t ChooseBlocks(const Token* begin, const Token* end, size_t smallest, std::vector<size_t>& sizes,
                      Histogram& hist) {
  const size_t n = static_cast<size_t>(end - begin);
  if (n < 2 * smallest) {
    hist = Count(begin, end);
    sizes.push_back(n);
    return BlockBits(hist, n);
  }
  std::vector<size_t> split;
  const Token* mid = begin + n / 2;
  Histogram right;
  const uint64_t halves =
      ChooseBlocks(begin, mid, smallest, split, hist) + ChooseBlocks(mid, end, smallest, split, right);
  hist.Add(right);
  const uint64_t whole = BlockBits(hist, n);
  if (halves < whole) {
    sizes.insert(sizes.end(), split.begin(), split.end());
    return halves;
  }
  sizes.push_back(n);
  return whole;
}

uint32_t Load32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// How many of the first `limit` bytes at a and b agree, eight at a time where that can be told.
size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t l = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; l + 8 <= limit; l += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + l, 8);
      std::memcpy(&y, b + l, 8);
      if (x != y) return l + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (l < limit && a[l] == b[l]) ++l;
  return l;
}

// The match search: the longest match among the first maxChain earlier positions of i's
// three-byte hash chain inside the window, the nearest of equal ones. Once a three-byte match
// is found, only a position that shares i's first four bytes can be longer, so the search goes
// on along a four-byte hash chain, which skips the rest; each position's number in its
// three-byte chain tells where the three-byte search would have stopped.
class MatchFinder {
 public:
  MatchFinder(const uint8_t* data, size_t size, uint32_t maxChain)
      : data_(data), size_(size), maxChain_(maxChain), head_(kHashSize), prev_(kRing, kNone), number_(kRing, 0),
        head4_(kHashSize, kNone), prev4_(kRing, kNone) {}

  struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
  };

  // Best match for position i among the earlier positions, then enters i into the chains.
  Match FindAndInsert(size_t i) {
    Match best;
    if (i + kMinMatch <= size_) {
      const size_t limit = std::min<size_t>(kMaxMatch, size_ - i);
      const uint32_t nearest = FirstMatch(i, limit, best);
      if (best.length >= kMinMatch && best.length < limit && i + 4 <= size_) LongerMatch(i, limit, nearest, best);
      if (best.length < kMinMatch) best = {};
    }
    Insert(i);
    return best;
  }

  void Insert(size_t i) {
    if (i + kMinMatch > size_) return;
    Bucket& bucket = head_[Hash(i)];
    prev_[i & kRingMask] = bucket.newest;
    bucket.newest = static_cast<uint32_t>(i);
    number_[i & kRingMask] = ++bucket.inserted;
    if (i + 4 > size_) return;
    const uint32_t h4 = Hash4(i);
    prev4_[i & kRingMask] = head4_[h4];
    head4_[h4] = static_cast<uint32_t>(i);
  }

 private:
  static constexpr uint32_t kHashSize = 1u << 15;
  static constexpr uint32_t kRing = 2 * kDecodeWindowSize;
  static constexpr uint32_t kRingMask = kRing - 1;
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  uint32_t Hash(size_t i) const {
    return ((uint32_t{data_[i]} << 10) ^ (uint32_t{data_[i + 1]} << 5) ^ data_[i + 2]) & (kHashSize - 1);
  }
  uint32_t Hash4(size_t i) const { return (Load32(data_ + i) * 2654435761u) >> (32 - 15); }

  // Walks the three-byte chain up to the first candidate that matches three bytes or more (or
  // to the end of the search); returns where it stopped.
  uint32_t FirstMatch(size_t i, size_t limit, Match& best) const {
    const uint8_t* b = data_ + i;
    uint32_t cand = head_[Hash(i)].newest;
    uint32_t chain = maxChain_;
    while (cand != kNone && i - cand <= kDecodeWindowSize && chain-- > 0) {
      const uint8_t* a = data_ + cand;
      // Shorter agreements come from other bytes with the same hash.
      if (a[best.length] == b[best.length] || best.length == 0) {
        const size_t l = MatchLength(a, b, limit);
        if (l > best.length) {
          best.length = static_cast<uint32_t>(l);
          best.distance = static_cast<uint32_t>(i - cand);
          if (l >= kMinMatch) return cand;
        }
      }
      cand = prev_[cand & kRingMask];
    }
    return cand;
  }

  // Goes on from `nearest` (already tried) along the four-byte chain. A position counts only
  // while the three-byte search would still have tried it: fewer than maxChain positions of the
  // three-byte chain lie between it and i.
  void LongerMatch(size_t i, size_t limit, uint32_t nearest, Match& best) const {
    const uint8_t* b = data_ + i;
    const uint32_t first4 = Load32(b);
    const uint32_t newest = head_[Hash(i)].inserted;  // the number of the chain's head
    // Only a candidate that agrees up to and including byte best.length can be longer.
    uint32_t tail = Load32(b + best.length - 3);
    for (uint32_t cand = head4_[Hash4(i)]; cand != kNone && i - cand <= kDecodeWindowSize; cand = prev4_[cand & kRingMask]) {
      if (cand >= nearest) continue;  // tried by FirstMatch
      const uint8_t* a = data_ + cand;
      // Most candidates end here. Passing over one cannot change where the search stops: the
      // positions after it are older and their numbers farther from the chain's head.
      if (Load32(a + best.length - 3) != tail) continue;
      if (Load32(a) != first4) continue;  // other four bytes with the same hash
      if (newest - number_[cand & kRingMask] >= maxChain_) return;
      const size_t l = MatchLength(a, b, limit);
      if (l > best.length) {
        best.length = static_cast<uint32_t>(l);
        best.distance = static_cast<uint32_t>(i - cand);
        if (l == limit) return;
        tail = Load32(b + best.length - 3);
      }
    }
  }

  const uint8_t* data_;
  size_t size_;
  uint32_t maxChain_;
  // Three-byte chains: per hash the newest position and how many positions were entered.
  struct Bucket {
    uint32_t newest = kNone;
    uint32_t inserted = 0;
  };
  std::vector<Bucket> head_;
  std::vector<uint32_t> prev_;    // the position before each one in its chain
  std::vector<uint32_t> number_;  // each position's number in its three-byte chain
  std::vector<uint32_t> head4_;     // four-byte chains
  std::vector<uint32_t> prev4_;
};

// Blocks: each run of `largest` symbols is kept whole or halved, recursively, whichever takes
// fewer bits, so that the tables follow changes in the data. Runs are written as they fill, so
// the tokens of one run are all that is ever held.
class BlockWriter {
 public:
  BlockWriter(BitSink& out, const Lh4Options& options)
      : out_(out),
        largest_(std::clamp<size_t>(options.blockSymbols, 1, 65535)),
        smallest_(options.adaptiveBlocks ? std::max<size_t>(largest_ / 32, 1024) : largest_) {
    tokens_.reserve(largest_);
  }
  void Add(Token t) {
    tokens_.push_back(t);
    if (tokens_.size() == largest_) Flush();
  }
  void Flush() {
    if (tokens_.empty()) return;
    sizes_.clear();
    Histogram hist;
    ChooseBlocks(tokens_.data(), tokens_.data() + tokens_.size(), smallest_, sizes_, hist);
    const Token* at = tokens_.data();
    for (size_t n : sizes_) {
      WriteBlock(out_, at, at + n);
      at += n;
    }
    tokens_.clear();
  }

 private:
  BitSink& out_;
  size_t largest_;
  size_t smallest_;
  std::vector<Token> tokens_;
  std::vector<size_t> sizes_;
};

}  // namespace

std::vector<uint8_t> EncodeLh4(const uint8_t* data, size_t size, const Lh4Options& options) {
  // Room for the worst case (no match at all): pages are only touched as they fill.
  BitSink out(size + size / 8 + 64);
  if (size == 0) return out.Finish();
  MatchFinder finder(data, size, std::max<uint32_t>(options.maxChain, 1));
  BlockWriter blocks(out, options);

  size_t i = 0;
  MatchFinder::Match cur = finder.FindAndInsert(0);
  while (i < size) {
    if (cur.length >= kMinMatch) {
      if (options.lazy && i + 1 < size) {
        const MatchFinder::Match next = finder.FindAndInsert(i + 1);
        if (next.length > cur.length) {
          blocks.Add({data[i], 0});
          ++i;
          cur = next;
          continue;
        }
        for (size_t k = i + 2; k < i + cur.length; ++k) finder.Insert(k);
      } else {
        for (size_t k = i + 1; k < i + cur.length; ++k) finder.Insert(k);
      }
      blocks.Add({static_cast<uint16_t>(cur.length + kMatchSymbolBias), static_cast<uint16_t>(cur.distance - 1)});
      i += cur.length;
    } else {
      blocks.Add({data[i], 0});
      ++i;
    }
    if (i < size) cur = finder.FindAndInsert(i);
  }
  blocks.Flush();
  return out.Finish();
}

}  // namespace trevlomax
