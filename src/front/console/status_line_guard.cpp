/*
 * Puts itself in place of a stream's buffer, forwards all output to the buffer it replaced, and
 * before each nonempty write calls the end-line callback, then restores the old buffer when
 * destroyed.
 */
#include "front/console/status_line_guard.h"

namespace trevlomax {

StatusLineGuard::StatusLineGuard(std::ostream& stream, std::function<void()> endLine)
    : stream_(stream), inner_(stream.rdbuf()), endLine_(std::move(endLine)) {
  stream_.rdbuf(this);
}

StatusLineGuard::~StatusLineGuard() { stream_.rdbuf(inner_); }

void StatusLineGuard::EndLine() {
  // ending_ stops recursion when the callback writes to this same stream; other threads never call
  // it.
  if (ending_ || std::this_thread::get_id() != owner_) return;
  ending_ = true;
  endLine_();
  ending_ = false;
}

StatusLineGuard::int_type StatusLineGuard::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  EndLine();
  return inner_->sputc(traits_type::to_char_type(c));
}

std::streamsize StatusLineGuard::xsputn(const char* s, std::streamsize n) {
  if (n > 0) EndLine();
  return inner_->sputn(s, n);
}

int StatusLineGuard::sync() { return inner_->pubsync(); }

}  // namespace trevlomax
