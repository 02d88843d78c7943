#pragma once
// Test helper: raw DEFLATE streams made by zlib, so our decoder is checked
// against an encoder it shares nothing with.
#include <zlib.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace bv::zip::test {

// `level` 0 gives stored blocks; `strategy` Z_FIXED forces fixed codes.
// `repeat` feeds the input that many times (a large output from a small
// buffer).
inline std::vector<std::uint8_t> zlibDeflate(std::span<const std::uint8_t> in, int level = 6,
                                             int strategy = Z_DEFAULT_STRATEGY, int repeat = 1) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buf(1 << 16);
  for (int r = 0; r < repeat; ++r) {
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    const int flush = r + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      rc = deflate(&z, flush);
      out.insert(out.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  return out;
}

}  // namespace bv::zip::test
