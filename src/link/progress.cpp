/*
 * Counts records between start and clear and redraws one terminal line. drawn_ms_ tells whether
 * there is a line to erase, kind_ whether steps count.
 */
#include "link/progress.h"

#include "ground/console.h"

namespace zentrek {

namespace {
constexpr int64_t redraw_ms = 100;
}  // namespace

void progress_line::start(const char* kind, int total) {
  if (!on_) return;
  // Must come before kind_ is set, because clear resets it.
  clear();
  kind_ = kind;
  total_ = total;
  done_ = 0;
  started_ms_ = keyboard_.milliseconds();
}

void progress_line::step() {
  if (!on_ || kind_ == nullptr) return;
  ++done_;
  const int64_t now = keyboard_.milliseconds();
  // The first step and the last of a known total are drawn regardless of the interval.
  if (drawn_ms_ < 0 || now - drawn_ms_ >= redraw_ms || done_ == total_) draw(now);
}

void progress_line::draw(int64_t now_ms) {
  const int64_t elapsed = now_ms - started_ms_;
  const long rate = elapsed > 0 ? static_cast<long>(done_ * 1000LL / elapsed) : 0;
  if (total_ >= 0)
    std::fprintf(out_, "\r%s %d of %d, %ld a second\033[K", kind_, done_, total_, rate);
  else
    std::fprintf(out_, "\r%s %d, %ld a second\033[K", kind_, done_, rate);
  std::fflush(out_);
  drawn_ms_ = now_ms;
}

void progress_line::clear() {
  if (drawn_ms_ >= 0) {
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
  }
  drawn_ms_ = -1;
  kind_ = nullptr;
}

}  // namespace zentrek
