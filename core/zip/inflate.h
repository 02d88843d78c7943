#pragma once
// DEFLATE decoder (RFC 1951): stored, fixed-code and dynamic-code blocks of a
// raw stream, as ZIP method 8 holds them. Workbooks come from outside, so the
// output has a hard cap and every way a stream can be wrong is refused with
// E_INFLATE and one of these details:
//   "inflate: too big"      the output would grow past the cap
//   "inflate: eof"          the compressed data ends early
//   "inflate: bad code"     a Huffman code not in its table, or a table that
//                           cannot be a prefix code
//   "inflate: bad block"    block type 3
//   "inflate: bad distance" a back-reference before the start of the output
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bv::zip {

// The bytes of the stream, at most `cap` of them; nothing past the final
// block is read. A stored block starts at the next byte boundary and its
// length is taken without comparing it with the stored complement.
std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> in, std::size_t cap);

// The same decoding a slice at a time, so a caller can let other work run
// between slices. Refusals are the same and come at the same point of the
// stream. The input must outlive the decoder.
class Inflater {
 public:
  // `expect` is how many bytes the stream is said to give (room is taken
  // for them at once, never more than `cap`); 0 when unknown.
  Inflater(std::span<const std::uint8_t> in, std::size_t cap, std::size_t expect = 0);

  // Decodes until the output has grown by `work` bytes or the final block
  // has ended; true when it has.
  bool step(std::size_t work);

  // The output so far (all of it once step answered true).
  std::vector<std::uint8_t>& output() { return out_; }
  const std::vector<std::uint8_t>& output() const { return out_; }

  // Bytes of input read so far.
  std::size_t consumed() const { return pos_; }

  // Lets go of the output but its last kWindow bytes, which later matches
  // may still copy from, for a caller that wants to know only how long the
  // output is: forgotten bytes count against the cap as before.
  static constexpr std::size_t kWindow = 32768;  // the longest distance
  void forget();
  // Output bytes let go of so far; the output's length is this plus what
  // output() still holds.
  std::size_t forgotten() const { return forgotten_; }

  // A canonical Huffman code: the count of codes of each length, the
  // symbols in code order, and a table giving the symbol and length of
  // every code of up to kFastBits bits straight from the next input bits.
  static constexpr int kFastBits = 10;
  struct Code {
    std::uint16_t count[16] = {};
    std::uint16_t symbol[288] = {};
    std::uint16_t fast[1 << kFastBits] = {};  // symbol << 4 | length; 0: not there
  };

 private:
  enum class State { Header, Stored, Codes, Done };
  void refill();
  int bits(int need);
  void room(std::size_t n) const;
  int decodeSlow(const Code& h);
  int decode(const Code& h);
  void header();
  void dynamic();
  bool codes(std::size_t until);

  std::span<const std::uint8_t> in_;
  std::size_t cap_;
  std::size_t pos_ = 0;
  std::uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  std::vector<std::uint8_t> out_;
  std::size_t forgotten_ = 0;
  State state_ = State::Header;
  bool last_ = false;
  std::size_t storedLeft_ = 0;
  bool fixedBuilt_ = false;
  Code fixedLit_, fixedDist_, lit_, dist_;
  const Code* curLit_ = nullptr;
  const Code* curDist_ = nullptr;
};

}  // namespace bv::zip
