#pragma once
// On a terminal the status line is redrawn in place on standard output, without a line end. A
// note on standard error in the middle of it would be glued to its end: this buffer, put under
// the error stream while the console runs, ends the status line before anything reaches stderr.
#include <functional>
#include <ostream>
#include <streambuf>
#include <thread>

namespace trevlomax {

class StatusLineGuard : public std::streambuf {
 public:
  // Installs itself under `stream` until destroyed; `endLine` ends the status line.
  StatusLineGuard(std::ostream& stream, std::function<void()> endLine);
  ~StatusLineGuard() override;
  StatusLineGuard(const StatusLineGuard&) = delete;
  StatusLineGuard& operator=(const StatusLineGuard&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::ostream& stream_;
  std::streambuf* inner_;
  std::function<void()> endLine_;
  bool ending_ = false;  // the status line's own output, when it shares the stream
  // The status line is drawn on this thread only; a long command's worker (-v echoes its trace
  // line) must not touch it.
  std::thread::id owner_ = std::this_thread::get_id();

  void EndLine();
};

}  // namespace trevlomax
