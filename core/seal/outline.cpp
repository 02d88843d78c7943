/*
 * Finds the long lists in the top-level object of a JSON text and the commas where each can be cut
 * into pieces, without parsing the values. The scan is a state machine whose position and state
 * outlive a call, so step can work in slices of budget bytes. It returns false when a slice runs
 * out and true when the scan is over; failure also returns true, with out_ emptied. Each call
 * needs the same text, as the kept offsets index into it.
 */
#include "seal/outline.h"

#include <cstring>

#include "seal/seal.h"

namespace bv::seal {
namespace {

bool jsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether any byte of `w` is `c`.
bool holdsByte(std::uint64_t w, std::uint8_t c) {
  // XOR turns matching bytes into zero, and subtracting 1 from a zero byte sets its top bit. A
  // borrow can also mark a byte above a real match, so the result tells whether there is one, not
  // where.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t x = w ^ (kOnes * c);
  return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

}  // namespace

bool Outliner::fail() {
  out_.clear();
  at_ = At::kDone;
  return true;
}

// A cut list must be the one value of its key, or the page would fill the
// wrong list.
bool Outliner::finish() {
  for (const std::string_view k : cutKeys_)
    if (seen_[k] != 1) return fail();
  at_ = At::kDone;
  return true;
}

bool Outliner::step(std::string_view t, std::size_t budget) {
  if (at_ == At::kDone) return true;
  const std::size_t n = t.size();
  const char* p = t.data();
  if (at_ == At::kStart) {
    // Offsets go out as 32-bit numbers, so longer text is refused.
    if (n > 0xFFFFFFFFu || piece_ == 0) return fail();
    at_ = At::kOpen;
  }
  // Compared this way round because pos_ + budget would wrap for SIZE_MAX.
  const std::size_t end = budget >= n - pos_ ? n : pos_ + budget;
  // Over blanks; false when the slice ran out first.
  const auto skip = [&] {
    while (pos_ < end && jsonSpace(p[pos_])) ++pos_;
    // True at the end of the text as well, so that the state's own check fails there instead of
    // asking for another slice.
    return pos_ < end || pos_ == n;
  };
  for (;;) {
    if (inString_) {
      while (pos_ < end) {
        // Stored plans are long strings: runs with neither a quote nor a
        // backslash are passed eight bytes at a time.
        for (std::uint64_t w; pos_ + 8 <= end; pos_ += 8) {
          std::memcpy(&w, p + pos_, 8);
          if (holdsByte(w, '"') || holdsByte(w, '\\')) break;
        }
        if (pos_ >= end) break;
        if (p[pos_] == '\\') {
          escaped_ = true;
          // Passing the escaped byte too keeps an escaped quote from ending the string. This can
          // step beyond the slice, or beyond the text, which fails below.
          pos_ += 2;
        } else if (p[pos_] == '"') {
          ++pos_;
          inString_ = false;
          break;
        } else {
          ++pos_;
        }
      }
      if (inString_) return pos_ >= n ? fail() : false;
    }
    switch (at_) {
      case At::kOpen:
        if (!skip()) return false;
        if (pos_ >= n || p[pos_] != '{') return fail();
        ++pos_;
        at_ = At::kValue;  // first: a key or, for an empty object, nothing to cut
        break;
      case At::kValue:
        if (!skip()) return false;
        if (pos_ < n && p[pos_] == '}') return fail();
        at_ = At::kKey;
        break;
      case At::kKey:
        if (!skip()) return false;
        if (pos_ >= n || p[pos_] != '"') return fail();
        keyStart_ = pos_++;
        escaped_ = false;
        inString_ = true;
        at_ = At::kKeyEnd;
        break;
      case At::kKeyEnd:
        // Keys are counted by their raw bytes, so finish would miss a duplicate spelled with
        // escapes.
        if (escaped_) return fail();
        key_ = t.substr(keyStart_, pos_ - keyStart_);
        ++seen_[key_];
        at_ = At::kColon;
        break;
      case At::kColon:
        if (!skip()) return false;
        if (pos_ >= n || p[pos_] != ':') return fail();
        ++pos_;
        at_ = At::kValueSpace;
        break;
      case At::kValueSpace:
        if (!skip()) return false;
        if (pos_ >= n) return fail();
        list_ = p[pos_] == '[';
        inside_ = pos_ + 1;
        lastCut_ = inside_;
        cuts_.clear();
        depth_ = 0;
        // With the list's own bracket passed, depth_ 0 means directly inside the list.
        if (list_) pos_ = inside_;
        at_ = At::kScan;
        break;
      case At::kScan: {
        // To the comma or bracket that ends the value (for a list, its
        // closing bracket), over strings and nested values.
        bool ended = false;
        while (pos_ < end) {
          const char c = p[pos_];
          if (c == '"') {
            ++pos_;
            inString_ = true;
            break;
          }
          if (c == '[' || c == '{') {
            ++depth_;
          } else if (c == ']' || c == '}') {
            if (depth_ == 0) {
              ended = true;
              break;
            }
            --depth_;
          } else if (c == ',' && depth_ == 0) {
            if (!list_) {
              ended = true;
              break;
            }
            // A piece ends at the first outer comma that is at least piece_ bytes past the start
            // of the piece.
            if (pos_ - lastCut_ >= piece_) {
              cuts_.push_back(static_cast<std::uint32_t>(pos_));
              lastCut_ = pos_ + 1;
            }
          }
          ++pos_;
        }
        if (inString_) break;
        if (!ended) return pos_ >= n ? fail() : false;
        if (list_) {
          if (p[pos_] != ']') return fail();
          if (pos_ - inside_ >= piece_) {
            // For {"a":[1,2]} with piece_ 1 the record is 1, 4, 6, 9, 1, 7: the quoted key from 1
            // to 4, the list's inside from 6 to 9, one cut, its comma at 7.
            out_.push_back(static_cast<std::uint32_t>(keyStart_));
            out_.push_back(static_cast<std::uint32_t>(keyStart_ + key_.size()));
            out_.push_back(static_cast<std::uint32_t>(inside_));
            out_.push_back(static_cast<std::uint32_t>(pos_));
            out_.push_back(static_cast<std::uint32_t>(cuts_.size()));
            out_.insert(out_.end(), cuts_.begin(), cuts_.end());
            cutKeys_.push_back(key_);
          }
          ++pos_;
        }
        at_ = At::kAfter;
        break;
      }
      case At::kAfter:
        if (!skip()) return false;
        if (pos_ >= n) return fail();
        if (p[pos_] == '}') return finish();
        if (p[pos_] != ',') return fail();
        ++pos_;
        at_ = At::kKey;
        break;
      case At::kStart:
      case At::kDone:
        return true;
    }
  }
}

std::vector<std::uint32_t> outline(std::string_view text, std::size_t piece) {
  Outliner o(piece);
  // With this budget the slice is the whole text, so a single step finishes the scan.
  o.step(text, SIZE_MAX);
  return o.take();
}

}  // namespace bv::seal
