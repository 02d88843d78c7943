#include "seal/seal_steps.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/error.h"
#include "codec/base64.h"
#include "codec/crc32.h"
#include "codec/fnv1a.h"
#include "codec/utf8.h"
#include "seal/seal_parts.h"

namespace bv::seal {
namespace {

// Where a run of strict UTF-8 checking of about `budget` bytes from `from`
// may end: the end, or a byte that starts a character (at most three bytes
// back). A text is valid exactly when each run is, so the runs are checked
// apart; four continuation bytes in a row are invalid either way.
std::size_t utf8Cut(const std::uint8_t* p, std::size_t from, std::size_t budget, std::size_t n) {
  std::size_t e = n - from <= std::max<std::size_t>(budget, 4) ? n : from + std::max<std::size_t>(budget, 4);
  for (int k = 0; k < 3 && e < n && (p[e] & 0xC0u) == 0x80u; ++k) --e;
  return e;
}

// Each base64 character's value; "=" and all else apart.
constexpr std::uint8_t kPadChar = 64, kBadChar = 255;
constexpr std::array<std::uint8_t, 256> makeValues() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kBadChar;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(codec::kBase64Alphabet[i])] = static_cast<std::uint8_t>(i);
  t['='] = kPadChar;
  return t;
}
constexpr std::array<std::uint8_t, 256> kValues = makeValues();

std::size_t less(std::size_t left, std::size_t used) { return used >= left ? 0 : left - used; }

// Work is counted in bytes of the sealing pass, the dearest stage; the other
// stages take this many bytes for one, so a step of given work takes about
// the same time in every stage and the page's sizing of steps holds. (The
// payload's move goes a byte at a time where its two places are not aligned
// alike, which the length of the header decides.)
constexpr std::size_t kUtf8Weight = 3, kMoveWeight = 2, kScanWeight = 16, kFillWeight = 8, kOutlineWeight = 2;

// The bytes `left` work pays for at `weight` bytes each.
std::size_t bytesFor(std::size_t left, std::size_t weight) { return left > SIZE_MAX / weight ? SIZE_MAX : left * weight; }

// The work `bytes` cost at `weight` bytes each.
std::size_t workOf(std::size_t bytes, std::size_t weight) { return bytes / weight + (bytes % weight != 0); }

}  // namespace

// ---- sealing ----

Packing::Packing(SealInput in)
    : in_(std::move(in)),
      n_(in_.text.size()),
      payload_((n_ + 2) / 3 * 4),
      room_(0),
      pass_(n_, in_.salt) {
  if (!parts::printableAscii(in_.magic)) throw Error("E_ARGS", "magic must be printable ASCII");
  room_ = parts::headerRoom(in_);
  in_.text = {};
}

bool Packing::step(std::span<const std::uint8_t> text, std::size_t budget) {
  if (text.size() != n_) throw Error("E_ARGS", "text is not the one the sealing began with");
  const std::uint8_t* p = text.data();
  std::size_t left = std::max<std::size_t>(budget, 1);
  while (left > 0 && at_ != At::kDone) {
    switch (at_) {
      case At::kUtf8: {
        const std::size_t e = utf8Cut(p, pos_, bytesFor(left, kUtf8Weight), n_);
        if (!codec::utf8Valid({p + pos_, e - pos_})) throw Error("E_ARGS", "text must be UTF-8");
        left = less(left, workOf(e - pos_, kUtf8Weight));
        pos_ = e;
        if (pos_ == n_) {
          out_.reserve(room_ + payload_ + 1);
          out_.resize(room_);
          at_ = At::kPass;
        }
        break;
      }
      case At::kPass: {
        const std::size_t from = pass_.done();
        const std::size_t upTo = pass_.stop(left);
        // Within the space reserved: the vector never moves.
        out_.resize(room_ + pass_.charsTo(upTo));
        const bool end = pass_.step(text, out_.data() + room_, upTo);
        left = less(left, upTo - from);
        if (end) {
          header_ = parts::headerText(in_, pass_.result());
          place_ = in_.magic.size() + header_.size() + 2;
          at_ = At::kPlace;
        }
        break;
      }
      case At::kPlace: {
        // The payload moves up to its place behind the header, which is
        // never longer than its room: front to back, a run at a time.
        const std::size_t run = std::min(bytesFor(left, kMoveWeight), payload_ - moved_);
        std::memmove(out_.data() + place_ + moved_, out_.data() + room_ + moved_, run);
        moved_ += run;
        left = less(left, workOf(run, kMoveWeight));
        if (moved_ == payload_) {
          out_.resize(room_ + payload_ + 1);
          out_.resize(parts::placeHeader(out_.data(), in_, header_, payload_));
          at_ = At::kDone;
        }
        break;
      }
      case At::kDone:
        break;
    }
  }
  return done();
}

double Packing::progress() const {
  const double total = static_cast<double>(2 * n_ + payload_);
  return total == 0 || done() ? 1.0 : static_cast<double>(pos_ + pass_.done() + moved_) / total;
}

std::vector<std::uint8_t> Packing::take() {
  if (!done()) throw Error("E_ARGS", "the file is not sealed yet");
  return std::move(out_);
}

// ---- opening ----

Opening::Opening(std::size_t size, std::string magic, std::size_t piece)
    : n_(size), magic_(std::move(magic)), piece_(piece) {}

void Opening::fail(const char* code, const char* stage) {
  parts::fail(o_, code, stage);
  std::vector<std::uint8_t>().swap(o_.bytes);
  at_ = At::kDone;
}

// Line 3 on, and the same without its last line feed.
std::string_view Opening::rest(std::string_view all) const { return all.substr(rest_); }

std::string_view Opening::written(std::string_view all) const {
  const std::string_view r = rest(all);
  return !r.empty() && r.back() == '\n' ? r.substr(0, r.size() - 1) : r;
}

void Opening::slowWay(std::string_view all) {
  std::vector<std::uint8_t>& plain = o_.bytes;
  plain.clear();
  plain.reserve(rest(all).size() / 4 * 3 + 9);
  pos_ = rest_;
  inGroup_ = 0;
  hasPending_ = false;
  outAt_ = 0;
  at_ = At::kDecode;
}

bool Opening::step(std::span<const std::uint8_t> file, std::size_t budget) {
  if (file.size() != n_) throw Error("E_ARGS", "file is not the one the opening began with");
  const std::string_view all(reinterpret_cast<const char*>(file.data()), n_);
  std::size_t left = std::max<std::size_t>(budget, 1);
  while (left > 0 && at_ != At::kDone) {
    switch (at_) {
      case At::kMagic: stepMagic(all); break;
      case At::kLine2: stepLine2(all, left); break;
      case At::kHeader: stepHeader(all, left); break;
      case At::kRoom: stepRoom(left); break;
      case At::kFast: stepFast(all, left); break;
      case At::kDecode: stepDecode(all, left); break;
      case At::kSlowFwd: stepSlowFwd(left); break;
      case At::kSlowBack: stepSlowBack(left); break;
      case At::kCheck: stepCheck(); break;
      case At::kUtf8: stepUtf8(left); break;
      case At::kOutline: stepOutline(left); break;
      case At::kDone: break;
    }
  }
  return done();
}

void Opening::stepMagic(std::string_view all) {
  // Line 1 is the magic exactly when the file begins with it and a line
  // feed or its end follows; no search for the first line feed.
  const std::size_t m = magic_.size();
  if (n_ == 0) return fail("E_EMPTY", "read");
  if (magic_.find('\n') != std::string::npos || n_ < m || all.compare(0, m, magic_) != 0 ||
      (n_ > m && all[m] != '\n'))
    return fail("E_MAGIC", "magic");
  if (n_ == m) return fail("E_HEADER", "header");
  line2_ = pos_ = m + 1;
  at_ = At::kLine2;
}

void Opening::stepLine2(std::string_view all, std::size_t& left) {
  const std::size_t run = std::min(bytesFor(left, kScanWeight), n_ - pos_);
  const void* lf = run ? std::memchr(all.data() + pos_, '\n', run) : nullptr;
  left = less(left, workOf(run, kScanWeight));
  if (lf) {
    pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - all.data());
    rest_ = pos_ + 1;
    at_ = At::kHeader;
  } else {
    pos_ += run;
    if (pos_ == n_) {
      rest_ = n_;
      at_ = At::kHeader;
    }
  }
}

void Opening::stepHeader(std::string_view all, std::size_t& left) {
  const std::string_view line2 = all.substr(line2_, pos_ - line2_);
  left = less(left, line2.size());
  if (!parts::readHeader(o_, true, line2)) {
    at_ = At::kDone;
    return;
  }
  salt_ = parts::headerSalt(o_.header);
  // A file as written is read where it lies, in one pass with its checks;
  // any other the long way, which names the fault.
  if (salt_ && fast_.start(written(all), *salt_)) {
    o_.bytes.reserve(fast_.size());
    at_ = At::kRoom;
  } else {
    slowWay(all);
  }
}

void Opening::stepRoom(std::size_t& left) {
  // The document's space, taken a run at a time: fresh memory of a hundred
  // megabytes costs a long step of its own to clear.
  std::vector<std::uint8_t>& plain = o_.bytes;
  const std::size_t run = std::min(bytesFor(left, kFillWeight), fast_.size() - plain.size());
  plain.resize(plain.size() + run);
  left = less(left, workOf(run, kFillWeight));
  if (plain.size() == fast_.size()) at_ = At::kFast;
}

void Opening::stepFast(std::string_view all, std::size_t& left) {
  const OpenPassRun::Step s = fast_.step(written(all), o_.bytes, left);
  left = s == OpenPassRun::Step::kOn ? 0 : less(left, written(all).size());
  if (s == OpenPassRun::Step::kRefused) {
    slowWay(all);
  } else if (s == OpenPassRun::Step::kDone) {
    got_ = fast_.result();
    at_ = At::kCheck;
  }
}

void Opening::stepDecode(std::string_view all, std::size_t& left) {
  // Canonical base64 of line 3 on with every blank left out: groups of four
  // alphabet characters, the last padded with one or two "=" and its unused
  // bits zero.
  std::vector<std::uint8_t>& plain = o_.bytes;
  const auto* t = reinterpret_cast<const std::uint8_t*>(all.data());
  const std::size_t end = n_ - pos_ <= left ? n_ : pos_ + left;
  left -= end - pos_;
  // Room for what this run can give, cleared a run at a time.
  plain.resize(std::max(plain.size(), outAt_ + (end - pos_) / 4 * 3 + 9));
  std::uint8_t* o = plain.data();
  for (; pos_ < end; ++pos_) {
    const std::uint8_t c = t[pos_];
    if (parts::isBlank(static_cast<char>(c))) continue;
    group_[inGroup_++] = c;
    if (inGroup_ < 4) continue;
    inGroup_ = 0;
    if (hasPending_) {
      const std::uint8_t* g = pending_;
      const std::uint32_t a = kValues[g[0]], b = kValues[g[1]], cc = kValues[g[2]], d = kValues[g[3]];
      if ((a | b | cc | d) >= 64) return fail("E_B64", "payload");
      const std::uint32_t v = a << 18 | b << 12 | cc << 6 | d;
      o[outAt_] = static_cast<std::uint8_t>(v >> 16);
      o[outAt_ + 1] = static_cast<std::uint8_t>(v >> 8);
      o[outAt_ + 2] = static_cast<std::uint8_t>(v);
      outAt_ += 3;
    }
    std::memcpy(pending_, group_, 4);
    hasPending_ = true;
  }
  if (pos_ < n_) return;
  if (inGroup_ != 0) return fail("E_B64", "payload");
  if (hasPending_ && !decodeLastGroup(o)) return fail("E_B64", "payload");
  plain.resize(outAt_);
  pos_ = 0;
  keys_ = Keystream::start(salt_.value_or(0));
  got_ = {};
  plainReg_ = 0;
  cipherReg_ = 0;
  f_ = codec::kFnvOffset;
  at_ = At::kSlowFwd;
}

bool Opening::decodeLastGroup(std::uint8_t* o) {
  std::uint32_t v[4];
  int pads = 0;
  bool bad = false;
  for (int k = 0; k < 4; ++k) {
    v[k] = kValues[pending_[k]];
    if (v[k] == kBadChar) {
      bad = true;
    } else if (v[k] == kPadChar) {
      if (k < 2) bad = true;
      ++pads;
      v[k] = 0;
    } else if (pads > 0) {
      bad = true;
    }
  }
  const std::uint32_t x = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
  if (bad || (pads == 1 && (x & 0xFF) != 0) || (pads == 2 && (x & 0xFFFF) != 0)) return false;
  const std::uint8_t last[3] = {static_cast<std::uint8_t>(x >> 16), static_cast<std::uint8_t>(x >> 8),
                                static_cast<std::uint8_t>(x)};
  for (int k = 0; k < 3 - pads; ++k) o[outAt_++] = last[k];
  return true;
}

void Opening::stepSlowFwd(std::size_t& left) {
  // The cipher's CRC, then unscrambled, the forward checks: in runs of whole
  // words, so the key stream goes as veilInPlace takes it.
  std::vector<std::uint8_t>& plain = o_.bytes;
  const std::size_t size = plain.size();
  std::size_t end = size - pos_ <= left ? size : pos_ + std::max<std::size_t>(8, left / 8 * 8);
  if (end > size) end = size;
  left = less(left, end - pos_);
  std::span<std::uint8_t> run(plain.data() + pos_, end - pos_);
  cipherReg_ = codec::crc32Update(cipherReg_, run);
  if (salt_) {
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= run.size(); i += 8) {
      std::memcpy(&w, run.data() + i, 8);
      w ^= keys_.next8();
      std::memcpy(run.data() + i, &w, 8);
    }
    for (; i < run.size(); ++i) run[i] = static_cast<std::uint8_t>(run[i] ^ keys_.next1());
    plainReg_ = codec::crc32Update(plainReg_, run);
    for (const std::uint8_t c : run) f_ = codec::fnvMix(f_ ^ c);
  }
  pos_ = end;
  if (pos_ < size) return;
  got_.cipherCrc = cipherReg_;
  b_ = codec::kFnvPrime;
  at_ = salt_ ? At::kSlowBack : At::kCheck;
}

void Opening::stepSlowBack(std::size_t& left) {
  const std::vector<std::uint8_t>& plain = o_.bytes;
  const std::size_t run = std::min(left, pos_);
  left -= run;
  const std::uint8_t* p = plain.data();
  for (std::size_t k = 0; k < run; ++k, --pos_) b_ = codec::fnvMix(b_ ^ p[pos_ - 1]);
  if (pos_ > 0) return;
  got_.plain = {static_cast<std::uint32_t>(plain.size()), plainReg_, f_, b_};
  at_ = At::kCheck;
}

void Opening::stepCheck() {
  if (!parts::bytesMatch(o_, o_.bytes.size(), got_, salt_.has_value())) {
    std::vector<std::uint8_t>().swap(o_.bytes);
    at_ = At::kDone;
    return;
  }
  pos_ = 0;
  at_ = At::kUtf8;
}

void Opening::stepUtf8(std::size_t& left) {
  const std::vector<std::uint8_t>& plain = o_.bytes;
  const std::size_t e = utf8Cut(plain.data(), pos_, bytesFor(left, kUtf8Weight), plain.size());
  if (!codec::utf8Valid({plain.data() + pos_, e - pos_})) return fail("E_UTF8", "utf8");
  left = less(left, workOf(e - pos_, kUtf8Weight));
  pos_ = e;
  if (pos_ == plain.size()) at_ = piece_ > 0 ? At::kOutline : At::kDone;
}

void Opening::stepOutline(std::size_t& left) {
  if (!outliner_) outliner_.emplace(piece_);
  const std::string_view text(reinterpret_cast<const char*>(o_.bytes.data()), o_.bytes.size());
  const bool end = outliner_->step(text, bytesFor(left, kOutlineWeight));
  left = end ? less(left, workOf(text.size(), kOutlineWeight)) : 0;
  if (end) at_ = At::kDone;
}

double Opening::progress() const {
  const double n = static_cast<double>(std::max<std::size_t>(n_, 1));
  const double size = static_cast<double>(std::max<std::size_t>(o_.bytes.size(), 1));
  switch (at_) {
    case At::kMagic:
    case At::kLine2:
    case At::kHeader:
      return 0.02 * static_cast<double>(pos_) / n;
    case At::kRoom:
      return 0.02;
    case At::kFast:
      return 0.02 + 0.78 * fast_.progress();
    case At::kDecode:
      return 0.02 + 0.4 * static_cast<double>(pos_ - rest_) / n;
    case At::kSlowFwd:
      return 0.42 + 0.2 * static_cast<double>(pos_) / size;
    case At::kSlowBack:
      return 0.62 + 0.18 * (1 - static_cast<double>(pos_) / size);
    case At::kCheck:
      return 0.8;
    case At::kUtf8:
      return 0.8 + 0.1 * static_cast<double>(pos_) / size;
    case At::kOutline:
      return outliner_ ? 0.9 + 0.1 * outliner_->progress(o_.bytes.size()) : 0.9;
    case At::kDone:
      break;
  }
  return 1.0;
}

}  // namespace bv::seal
