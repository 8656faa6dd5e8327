/*
 * Decodes an in-memory -lh4- stream with liblhasa. A Source holds the coded vector and the read
 * position. Feed is the callback liblhasa pulls input through: it copies at most what remains and
 * returns 0 at the end. LhasaDecode reads until plainSize bytes are out or a read yields nothing.
 */
#include "lhasa_decode.h"

#include <lha_decoder.h>

#include <algorithm>
#include <cstring>

namespace trevlomax::bench {

namespace {

struct Source {
  const std::vector<uint8_t>* coded;
  size_t at;
};

size_t Feed(void* buf, size_t len, void* data) {
  auto* s = static_cast<Source*>(data);
  const size_t n = std::min(len, s->coded->size() - s->at);
  std::memcpy(buf, s->coded->data() + s->at, n);
  s->at += n;
  return n;
}

}  // namespace

bool LhasaDecode(const std::vector<uint8_t>& coded, size_t plainSize, std::vector<uint8_t>& out) {
  static char kName[] = "-lh4-";
  Source source{&coded, 0};
  LHADecoder* decoder = lha_decoder_new(lha_decoder_for_name(kName), Feed, &source, plainSize);
  if (!decoder) return false;
  out.resize(plainSize);
  size_t done = 0;
  while (done < plainSize) {
    const size_t n = lha_decoder_read(decoder, out.data() + done, plainSize - done);
    if (n == 0) break;
    done += n;
  }
  lha_decoder_free(decoder);
  return done == plainSize;
}

}  // namespace trevlomax::bench
