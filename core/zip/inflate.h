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
//
// A step's cost is counted in work units: one for each byte of output, and
// more for each byte of input and each block header, so that input which
// gives little or no output (millions of empty blocks) still ends its step.
class Inflater {
 public:
  // `expect` is how many bytes the stream is said to give (room is taken
  // for them at once, never more than `cap`); 0 when unknown.
  Inflater(std::span<const std::uint8_t> in, std::size_t cap, std::size_t expect = 0);
  // A decoder that keeps nothing: it checks the stream and counts its
  // output against the cap, for a caller that wants to know only how long
  // the output is.
  struct CountOnly {};
  Inflater(std::span<const std::uint8_t> in, std::size_t cap, CountOnly);

  // From here on only counts (see CountOnly): the output so far is let
  // go of and still counted.
  void countOnly();

  // Work units of a byte of input, of a block header, and of a dynamic
  // block's tables, each about the time so many bytes of output take.
  static constexpr std::size_t kInputCost = 16;
  static constexpr std::size_t kBlockCost = 16;
  static constexpr std::size_t kTablesCost = 2048;

  // Decodes until about `work` units are spent or the final block has
  // ended; true when it has.
  bool step(std::size_t work);
  // Work units the last step spent: at least its `work` when it answered
  // false, and not far past it.
  std::size_t spent() const { return spent_; }

  // The output so far (all of it once step answered true); empty when
  // counting only.
  std::vector<std::uint8_t>& output() { return out_; }
  const std::vector<std::uint8_t>& output() const { return out_; }
  // Whether it only counts.
  bool counting() const { return count_; }
  // Bytes of output so far, kept or counted.
  std::size_t length() const { return count_ ? counted_ : out_.size(); }

  // Bytes of input read so far.
  std::size_t consumed() const { return pos_; }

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
  template <bool kCount>
  bool codes(std::size_t until, std::size_t inUntil);
  // Where a symbol's bits come from: a word-filled buffer held in locals,
  // or the decoder's own buffer near the end of the input.
  struct WordBits;
  struct OwnBits;
  template <bool kCount, class Bits>
  bool symbol(Bits& b, const Code& lit, const Code& dist, std::uint8_t* buf, std::size_t& n);

  std::span<const std::uint8_t> in_;
  std::size_t cap_;
  std::size_t pos_ = 0;
  std::uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  std::vector<std::uint8_t> out_;
  bool count_ = false;
  std::size_t counted_ = 0;  // output bytes, when counting only
  std::size_t spent_ = 0;
  std::size_t tables_ = 0;  // dynamic blocks begun, for their cost
  State state_ = State::Header;
  bool last_ = false;
  std::size_t storedLeft_ = 0;
  bool fixedBuilt_ = false;
  Code fixedLit_, fixedDist_, lit_, dist_, cl_;
  const Code* curLit_ = nullptr;
  const Code* curDist_ = nullptr;
};

}  // namespace bv::zip
