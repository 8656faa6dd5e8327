#pragma once
// The decoding run's 4,096-byte window: bytes go in at R, every full window load is stored in
// the image at the next 4 KiB boundary (what falls past imageSize is dropped), and each load
// counts one '.' mark for the caller to write.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lh4/format.h"

namespace trevlomax {

struct DecodeWindow {
  static constexpr uint32_t kMask = kDecodeWindowSize - 1;

  uint8_t* w;
  uint8_t* image;
  uint32_t imageSize;
  uint32_t r = 0;
  uint32_t chunk = 0;
  uint32_t marks = 0;

  void Store(uint32_t count) {
    const uint32_t at = chunk * kDecodeWindowSize;
    if (at < imageSize) std::memcpy(image + at, w, std::min(count, imageSize - at));
  }
  // R reached the end of the window.
  void Wrap() {
    ++marks;
    Store(kDecodeWindowSize);
    ++chunk;
    r = 0;
  }
  void Put(uint8_t byte) {
    w[r] = byte;
    if (++r == kDecodeWindowSize) Wrap();
  }
  // Repeats n bytes from `distance` back, byte after byte as the stream means it (a distance
  // shorter than n repeats the pattern), in runs that stay inside the window.
  void Copy(uint32_t distance, uint32_t n) {
    const uint32_t s = (r - distance) & kMask;
    // The common case: neither side reaches the window's end and the two lie 8 or more apart.
    if (distance >= 8 && distance <= kDecodeWindowSize - 8 && r + n < kDecodeWindowSize &&
        s + n <= kDecodeWindowSize) {
      CopyApart(w + r, w + s, n);
      r += n;
      return;
    }
    CopyWrapping(distance, n);
  }

 private:
  void CopyWrapping(uint32_t distance, uint32_t n) {
    while (n > 0) {
      const uint32_t s = (r - distance) & kMask;
      const uint32_t run = std::min({n, kDecodeWindowSize - r, kDecodeWindowSize - s});
      CopyRun(w + r, w + s, run);
      r += run;
      n -= run;
      if (r == kDecodeWindowSize) Wrap();
    }
  }

  static void Copy8(uint8_t* to, const uint8_t* from) {
    uint64_t v;
    std::memcpy(&v, from, 8);
    std::memcpy(to, &v, 8);
  }
  // `from` behind `to` by the match distance, or ahead of it where the source wrapped.
  static void CopyRun(uint8_t* to, const uint8_t* from, uint32_t run) {
    if (from == to) return;  // a distance of 4,096 repeats the window's own byte
    // Eight bytes read before any is written: safe while the two ranges stay 8 bytes apart.
    const bool apart = from < to ? to - from >= 8 : from - to >= 8;
    if (!apart) {
      if (to - from == 1) {
        std::memset(to, *from, run);
        return;
      }
      for (uint32_t k = 0; k < run; ++k) to[k] = from[k];
      return;
    }
    CopyApart(to, from, run);
  }
  static void Copy4(uint8_t* to, const uint8_t* from) {
    uint32_t v;
    std::memcpy(&v, from, 4);
    std::memcpy(to, &v, 4);
  }
  // Ranges at least 8 bytes apart: pieces read whole before they are written; the last piece
  // may overlap the one before it and rewrite bytes already final.
  static void CopyApart(uint8_t* to, const uint8_t* from, uint32_t run) {
    if (run < 4) {
      for (uint32_t k = 0; k < run; ++k) to[k] = from[k];
      return;
    }
    if (run < 8) {
      Copy4(to, from);
      Copy4(to + run - 4, from + run - 4);
      return;
    }
    uint32_t k = 0;
    for (; k + 8 <= run; k += 8) Copy8(to + k, from + k);
    if (k < run) Copy8(to + run - 8, from + run - 8);
  }
};

}  // namespace trevlomax
