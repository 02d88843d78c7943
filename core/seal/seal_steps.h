#pragma once
// Sealing and opening a file in slices, for the page: a file of a hundred
// megabytes sealed or opened in one call holds the page for a third of a
// second and more. Each step does about a given number of bytes of work and
// the caller's turn comes between steps. The input (the document text, or
// the file) stays with the caller and comes to every step, the same bytes
// each time, so no second copy of it is held; the output is the very file
// sealBytes writes, or the very outcome unsealBytes gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "seal/outline.h"
#include "seal/seal.h"
#include "seal/seal_pass.h"

namespace bv::seal {

class Packing {
 public:
  // E_ARGS when the magic is empty or not printable ASCII; `in.text` gives
  // the length only (its bytes come to each step).
  explicit Packing(SealInput in);
  // About `budget` more bytes of work; true once the file is made. E_ARGS
  // when `text` is not as long as begun with, or not UTF-8.
  bool step(std::span<const std::uint8_t> text, std::size_t budget);
  bool done() const { return at_ == At::kDone; }
  double progress() const;
  // The file, once done.
  std::vector<std::uint8_t> take();

 private:
  enum class At { kUtf8, kPass, kPlace, kDone };
  SealInput in_;  // without its text
  std::size_t n_, payload_, room_, pos_ = 0, place_ = 0, moved_ = 0;
  At at_ = At::kUtf8;
  SealPassRun pass_;
  std::string header_;
  std::vector<std::uint8_t> out_;
};

class Opening {
 public:
  // `piece` > 0 asks for the document's outline (seal::outline) too.
  Opening(std::size_t size, std::string magic, std::size_t piece);
  // About `budget` more bytes of work; true once the outcome is known.
  // E_ARGS when `file` is not as long as begun with.
  bool step(std::span<const std::uint8_t> file, std::size_t budget);
  bool done() const { return at_ == At::kDone; }
  double progress() const;
  // The outcome, once done, with the document in `bytes` when it opened,
  // and the outline asked for.
  Opened& outcome() { return o_; }
  bool asksOutline() const { return piece_ > 0; }
  std::vector<std::uint32_t> takeOutline() { return outliner_ ? outliner_->take() : std::vector<std::uint32_t>{}; }

 private:
  enum class At { kMagic, kLine2, kHeader, kRoom, kFast, kDecode, kSlowFwd, kSlowBack, kCheck, kUtf8, kOutline, kDone };
  void fail(const char* code, const char* stage);
  // One state's work of a step: each takes what it spends from `left` and
  // moves `at_` on when its part of the file is done.
  std::string_view rest(std::string_view all) const;
  std::string_view written(std::string_view all) const;
  void slowWay(std::string_view all);
  void stepMagic(std::string_view all);
  void stepLine2(std::string_view all, std::size_t& left);
  void stepHeader(std::string_view all, std::size_t& left);
  void stepRoom(std::size_t& left);
  void stepFast(std::string_view all, std::size_t& left);
  void stepDecode(std::string_view all, std::size_t& left);
  bool decodeLastGroup(std::uint8_t* o);
  void stepSlowFwd(std::size_t& left);
  void stepSlowBack(std::size_t& left);
  void stepCheck();
  void stepUtf8(std::size_t& left);
  void stepOutline(std::size_t& left);
  std::size_t n_;
  std::string magic_;
  std::size_t piece_;
  At at_ = At::kMagic;
  Opened o_;
  std::size_t line2_ = 0, pos_ = 0, rest_ = 0;
  std::optional<std::uint32_t> salt_;
  OpenPassRun fast_;
  PassResult got_;
  // The long way: base64 with blanks skipped, then the checks over the bytes.
  std::uint8_t group_[4] = {}, pending_[4] = {};
  int inGroup_ = 0;
  bool hasPending_ = false;
  std::size_t outAt_ = 0;
  Keystream keys_;
  std::uint32_t plainReg_ = ~0u, cipherReg_ = ~0u, f_ = 0, b_ = 0;
  std::optional<Outliner> outliner_;
};

}  // namespace bv::seal
