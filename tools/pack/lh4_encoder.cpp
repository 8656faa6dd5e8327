/*
 * Compresses a byte buffer into the Lh4 bit stream: a hash-chain match finder turns the input into
 * literal and match tokens within a 4096-byte window, and the tokens are then written as blocks,
 * each with its own Huffman tables. EncodeLh4 first tokenizes the whole input, with optional
 * one-step lazy matching, then cuts the tokens into runs that ChooseBlocks may halve, and finally
 * writes the chosen blocks into a BitSink. WriteBlock is a template over its sink, so the same
 * code both counts bits into a BitCounter when sizing blocks and emits them, which keeps the size
 * estimate exact.
 */
#include "lh4_encoder.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <queue>

namespace trevlomax::pack {

namespace {

// Distances run from 1 to 4096 and are stored as position 0..4095, whose bit lengths 0..12 make
// the 13 position codes.
constexpr uint32_t kWindow = 4096;
constexpr uint32_t kMinMatch = 3;
// Match lengths 3..256 map to symbols 256..509 (length plus 253), giving 510 symbols with the 256
// literals.
constexpr uint32_t kMaxMatch = 256;
constexpr int kSymbols = 510;
// Length codes 0..2 are the zero and run codes, and 3..18 stand for code lengths 1..16.
constexpr int kLengthCodes = 19;
constexpr int kPositions = 13;
constexpr int kMaxBits = 16;

struct Token {
  uint16_t symbol;    // 0..255 literal, 256..509 match of length symbol - 253
  uint16_t position;  // distance - 1, for a match
};

class BitSink {
 public:
  // Writes the low `bits` bits of value, most significant first, flushing each full byte; Put(5,
  // 3) then Put(1, 5) yields the byte 0xA1.
  void Put(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1u));
      if (++n_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        n_ = 0;
      }
    }
  }
  std::vector<uint8_t> Finish() {
    // The last partial byte is padded with zero bits on the right, and the sink is left empty for
    // reuse.
    if (n_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - n_)));
    n_ = 0;
    acc_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint8_t acc_ = 0;
  unsigned n_ = 0;
};

// Counts the bits a block would take, to compare block sizes.
class BitCounter {
 public:
  // Has the same Put signature as BitSink so WriteBlock can write to either.
  void Put(uint32_t, unsigned bits) { bits_ += bits; }
  uint64_t Bits() const { return bits_; }

 private:
  uint64_t bits_ = 0;
};

// Huffman code lengths limited to kMaxBits; symbols with frequency 0 get length 0.
// Needs at least two used symbols.
std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& freq) {
  const int n = static_cast<int>(freq.size());
  std::vector<uint8_t> lengths(n, 0);
  struct Item {
    uint64_t weight;
    int node;
    // Ties are broken by node index so equal frequencies always give the same tree.
    bool operator>(const Item& o) const { return weight != o.weight ? weight > o.weight : node > o.node; }
  };
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  // Room for n leaves plus at most n - 1 internal nodes, which are numbered from n upward.
  std::vector<int> parent(2 * n, -1);
  std::vector<int> leaves;
  for (int s = 0; s < n; ++s)
    if (freq[s] > 0) {
      heap.push({freq[s], s});
      leaves.push_back(s);
    }
  int next = n;
  // Each round merges the two lightest nodes into a new internal node until only the root is left.
  while (heap.size() > 1) {
    const Item a = heap.top();
    heap.pop();
    const Item b = heap.top();
    heap.pop();
    parent[a.node] = next;
    parent[b.node] = next;
    heap.push({a.weight + b.weight, next});
    ++next;
  }
  // Depth of every leaf; count per length with overlong codes counted at kMaxBits.
  std::array<uint32_t, kMaxBits + 1> count{};
  for (int s : leaves) {
    int depth = 0;
    for (int p = parent[s]; p != -1; p = parent[p]) ++depth;
    // Clamping leaves deeper than 16 bits to 16 makes the Kraft sum exceed one, which the loop
    // below repairs.
    ++count[std::min(depth, kMaxBits)];
  }
  // Make the Kraft sum exactly 1 again after clamping.
  uint64_t kraft = 0;
  // The sum is kept in units of 2^-16, so a code of length i adds 2^(16 - i).
  for (int i = 1; i <= kMaxBits; ++i) kraft += uint64_t{count[i]} << (kMaxBits - i);
  // Each round drops one 16-bit code and replaces one code of the longest shorter length i by two
  // of length i + 1; the replacement leaves the sum unchanged and the drop lowers it by exactly
  // one unit, while the leaf count stays the same.
  while (kraft > (1u << kMaxBits)) {
    --count[kMaxBits];
    for (int i = kMaxBits - 1; i > 0; --i)
      if (count[i] != 0) {
        --count[i];
        count[i + 1] += 2;
        break;
      }
    --kraft;
  }
  // Most frequent symbols get the shortest codes.
  std::sort(leaves.begin(), leaves.end(), [&](int a, int b) { return freq[a] != freq[b] ? freq[a] > freq[b] : a < b; });
  size_t k = 0;
  for (int len = 1; len <= kMaxBits; ++len)
    for (uint32_t c = 0; c < count[len]; ++c) lengths[leaves[k++]] = static_cast<uint8_t>(len);
  return lengths;
}

// Canonical codes: shorter lengths first, equal lengths by increasing symbol, from all zeros.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint32_t, kMaxBits + 2> count{}, start{};
  for (uint8_t l : lengths) ++count[l];
  // Unused symbols have length 0 and take no code.
  count[0] = 0;
  uint32_t code = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    start[len] = code;
    // The first code of each length follows the last code of the shorter length, shifted left;
    // lengths A=1, B=2, C=2 give A=0, B=10, C=11.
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

// With at most one used symbol the code is marked single and symbol holds that symbol, or 0 when
// none was used.
Code MakeCode(const std::vector<uint32_t>& freq) {
  Code c;
  int used = 0;
  for (size_t s = 0; s < freq.size(); ++s)
    if (freq[s] > 0) {
      ++used;
      c.symbol = static_cast<int>(s);
    }
  c.lengths.assign(freq.size(), 0);
  c.codes.assign(freq.size(), 0);
  if (used <= 1) {
    c.single = true;
    return c;
  }
  c.lengths = CodeLengths(freq);
  c.codes = CanonicalCodes(c.lengths);
  return c;
}

template <typename Sink>
void PutCode(Sink& out, const Code& c, int symbol) {
  // A single code writes no bits per symbol, since the table header already names the only symbol.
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
    // Lengths up to 6 take 3 bits; a longer length k takes k - 3 bits, so 9 is written as 111110.
    if (k <= 6)
      out.Put(k, 3);
    else
      out.Put((1u << (k - 3)) - 2, k - 3);  // 111, then k - 7 ones, then a zero
    // Right after the entry at specialIndex, a 2-bit count of the zero lengths that follow, up to
    // index 6, is written and those entries are skipped; zeros at indexes 3 to 5 write 3. The
    // position table passes -1, so it never does this.
    if (i == specialIndex) {
      while (i < 6 && c.lengths[i] == 0) ++i;
      out.Put(static_cast<uint32_t>(i - 3), 2);
    }
  }
}

// The symbol lengths as a sequence of length codes: 0 one zero, 1 a run of 3..18 zeros (4 bits),
// 2 a run of 20..531 zeros (9 bits), c >= 3 the length c - 2.
struct LengthItem {
  uint8_t code;
  uint16_t extra;
};

std::vector<LengthItem> LengthItems(const std::vector<uint8_t>& lengths) {
  // Trailing zero lengths are dropped, as WriteBlock also does for the count it writes.
  int n = kSymbols;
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
    // A zero run of 1 or 2 is written as single zeros, 3..18 as code 1 with run - 3, and 20 or
    // more as code 2 with run - 20, which fits the 9 extra bits because no run exceeds 510.
    if (run <= 2) {
      for (int r = 0; r < run; ++r) items.push_back({0, 0});
    } else if (run <= 18) {
      items.push_back({1, static_cast<uint16_t>(run - 3)});
    } else if (run == 19) {
      items.push_back({0, 0});
      items.push_back({1, 15});
    } else {
      items.push_back({2, static_cast<uint16_t>(run - 20)});
    }
  }
  return items;
}

// Returns the bit length of p: 5 gives 3 and 4095 gives 12.
int PositionCode(uint32_t p) {
  int j = 0;
  while (p != 0) {
    ++j;
    p >>= 1;
  }
  return j;  // p = 0 -> 0; otherwise p lies in [2^(j-1), 2^j)
}

template <typename Sink>
void WriteBlock(Sink& out, const Token* begin, const Token* end) {
  std::vector<uint32_t> symFreq(kSymbols, 0), posFreq(kPositions, 0);
  for (const Token* p = begin; p != end; ++p) {
    const Token& t = *p;
    ++symFreq[t.symbol];
    if (t.symbol >= 256) ++posFreq[PositionCode(t.position)];
  }
  const Code sym = MakeCode(symFreq);
  const Code pos = MakeCode(posFreq);

  // The token count takes 16 bits, which the 65535 cap on block size keeps within range.
  out.Put(static_cast<uint32_t>(end - begin), 16);
  // A block using a single symbol writes a length-code table of count 0 and symbol 0, then a
  // symbol table of count 0 followed by the symbol in 9 bits.
  if (sym.single) {
    out.Put(0, 5);
    out.Put(0, 5);
    out.Put(0, 9);
    out.Put(static_cast<uint32_t>(sym.symbol), 9);
  } else {
    const auto items = LengthItems(sym.lengths);
    std::vector<uint32_t> lenFreq(kLengthCodes, 0);
    for (const auto& it : items) ++lenFreq[it.code];
    const Code len = MakeCode(lenFreq);
    // The length-code table uses 5-bit counts and skips zero lengths after index 3.
    WriteShortLengths(out, len, 5, 3);
    int n = kSymbols;
    while (n > 0 && sym.lengths[n - 1] == 0) --n;
    out.Put(static_cast<uint32_t>(n), 9);
    for (const auto& it : items) {
      PutCode(out, len, it.code);
      if (it.code == 1) out.Put(it.extra, 4);
      // Run codes carry their run length in extra bits, 4 for code 1 and 9 for code 2.
      if (it.code == 2) out.Put(it.extra, 9);
    }
  }
  // The position table uses 4-bit counts and no skip.
  WriteShortLengths(out, pos, 4, -1);

  for (const Token* p = begin; p != end; ++p) {
    const Token& t = *p;
    PutCode(out, sym, t.symbol);
    if (t.symbol < 256) continue;
    const int j = PositionCode(t.position);
    PutCode(out, pos, j);
    // A match writes its position code j and then the j - 1 bits under the leading one; position 5
    // gives j = 3 and then 1 in 2 bits, while positions 0 and 1 need no extra bits.
    if (j > 1) out.Put(t.position - (1u << (j - 1)), static_cast<unsigned>(j - 1));
  }
}

// Bits of [begin, end) coded as one block, or as the best split of its two halves; appends the
// chosen block sizes to `sizes`.
uint64_t ChooseBlocks(const Token* begin, const Token* end, size_t smallest, std::vector<size_t>& sizes) {
  // The cost of keeping the range whole is measured by writing it into a counter.
  BitCounter whole;
  WriteBlock(whole, begin, end);
  const size_t n = static_cast<size_t>(end - begin);
  // Ranges shorter than twice `smallest` are never split, so each half is at least `smallest`
  // tokens.
  if (n < 2 * smallest) {
    sizes.push_back(n);
    return whole.Bits();
  }
  std::vector<size_t> split;
  const Token* mid = begin + n / 2;
  // The halves record their sizes in a separate list so it can be dropped if the whole range wins.
  const uint64_t halves = ChooseBlocks(begin, mid, smallest, split) + ChooseBlocks(mid, end, smallest, split);
  // Ties keep the whole block, so a split is taken only when it saves at least one bit.
  if (halves < whole.Bits()) {
    sizes.insert(sizes.end(), split.begin(), split.end());
    return halves;
  }
  sizes.push_back(n);
  return whole.Bits();
}

class MatchFinder {
 public:
  // head_ holds the newest position for each hash, and prev_ links each position (mod 8192) to the
  // previous one with the same hash; because the ring is twice the window, the link of any
  // candidate still inside the window has not been overwritten.
  MatchFinder(const uint8_t* data, size_t size, uint32_t maxChain)
      : data_(data), size_(size), maxChain_(maxChain), head_(kHashSize, kNone), prev_(kRing, kNone) {}

  struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
  };

  // Best match for position i among the earlier positions, then enters i into the chains.
  Match FindAndInsert(size_t i) {
    Match best;
    // Positions with fewer than three bytes left get no match and, through Insert, are not
    // entered.
    if (i + kMinMatch <= size_) {
      // The match length is capped at 256 and at the end of the data.
      const size_t limit = std::min<size_t>(kMaxMatch, size_ - i);
      const uint32_t h = Hash(i);
      uint32_t cand = head_[h];
      uint32_t chain = maxChain_;
      // The walk ends at the end of the chain, at the first candidate beyond the window, or after
      // maxChain candidates.
      while (cand != kNone && i - cand <= kWindow && chain-- > 0) {
        const uint8_t* a = data_ + cand;
        const uint8_t* b = data_ + i;
        // A candidate can only beat the best if it agrees at index best.length, so others are
        // skipped without a full compare; while no match is known, each candidate is compared.
        if (a[best.length] == b[best.length] || best.length == 0) {
          size_t l = 0;
          while (l < limit && a[l] == b[l]) ++l;
          if (l > best.length) {
            best.length = static_cast<uint32_t>(l);
            best.distance = static_cast<uint32_t>(i - cand);
            // A match reaching the limit cannot be beaten, so the walk stops there.
            if (l == limit) break;
          }
        }
        cand = prev_[cand & (kRing - 1)];
      }
      // Matches of one or two bytes are dropped, which leaves position i to be a literal.
      if (best.length < kMinMatch) best = {};
    }
    // i is entered only after the search so it never matches itself.
    Insert(i);
    return best;
  }

  void Insert(size_t i) {
    if (i + kMinMatch > size_) return;
    const uint32_t h = Hash(i);
    prev_[i & (kRing - 1)] = head_[h];
    head_[h] = static_cast<uint32_t>(i);
  }

 private:
  static constexpr uint32_t kHashSize = 1u << 15;
  static constexpr uint32_t kRing = 2 * kWindow;
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  uint32_t Hash(size_t i) const {
    // Folds three bytes into a 15-bit bucket; callers check that three bytes remain from i.
    return ((uint32_t{data_[i]} << 10) ^ (uint32_t{data_[i + 1]} << 5) ^ data_[i + 2]) & (kHashSize - 1);
  }

  const uint8_t* data_;
  size_t size_;
  uint32_t maxChain_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> prev_;
};

}  // namespace

std::vector<uint8_t> EncodeLh4(const uint8_t* data, size_t size, const Lh4Options& options) {
  BitSink out;
  // Empty input gives empty output with no blocks at all.
  if (size == 0) return out.Finish();
  // A chain limit of 0 is raised to 1 so each search examines at least one candidate.
  MatchFinder finder(data, size, std::max<uint32_t>(options.maxChain, 1));
  std::vector<Token> tokens;
  tokens.reserve(size / 2 + 16);

  size_t i = 0;
  // cur always holds the match found at position i before each round of the loop.
  MatchFinder::Match cur = finder.FindAndInsert(0);
  while (i < size) {
    if (cur.length >= kMinMatch) {
      // Lazy matching looks one byte ahead: if a match of 3 at i is followed by one of 5 at i + 1,
      // a literal is emitted for i and the longer match is kept.
      if (options.lazy && i + 1 < size) {
        const MatchFinder::Match next = finder.FindAndInsert(i + 1);
        if (next.length > cur.length) {
          tokens.push_back({data[i], 0});
          ++i;
          cur = next;
          continue;
        }
        // The two FindAndInsert calls already entered i and i + 1, so insertion resumes at i + 2
        // and runs to the last byte the match covers.
        for (size_t k = i + 2; k < i + cur.length; ++k) finder.Insert(k);
      } else {
        for (size_t k = i + 1; k < i + cur.length; ++k) finder.Insert(k);
      }
      // Match tokens store the length plus 253 as symbol and the distance minus 1 as position.
      tokens.push_back({static_cast<uint16_t>(cur.length + 253), static_cast<uint16_t>(cur.distance - 1)});
      i += cur.length;
    } else {
      tokens.push_back({data[i], 0});
      ++i;
    }
    if (i < size) cur = finder.FindAndInsert(i);
  }

  // Blocks: each run of `largest` symbols is kept whole or halved, recursively, whichever
  // takes fewer bits, so that the tables follow changes in the data.
  const size_t largest = std::clamp<size_t>(options.blockSymbols, 1, 65535);
  // Adaptive blocks may shrink to a thirty-second of the largest size but never below 1024 tokens,
  // so 32768 gives 1024 and 65535 gives 2047; otherwise no block is split.
  const size_t smallest = options.adaptiveBlocks ? std::max<size_t>(largest / 32, 1024) : largest;
  std::vector<size_t> sizes;
  // The tokens are cut into runs of `largest`, the last one possibly shorter, and each run is
  // sized on its own.
  for (size_t at = 0; at < tokens.size(); at += largest) {
    const Token* b = tokens.data() + at;
    ChooseBlocks(b, b + std::min(largest, tokens.size() - at), smallest, sizes);
  }
  const Token* at = tokens.data();
  // The sizes cover every token exactly once and in order, so the blocks are written back to back.
  for (size_t n : sizes) {
    WriteBlock(out, at, at + n);
    at += n;
  }
  return out.Finish();
}

}  // namespace trevlomax::pack
