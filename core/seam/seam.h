#pragma once
// The one door between the page and the core. Each module registers named
// operations; a call names one, passes JSON arguments (and, for byte formats,
// a byte buffer) and gets back {"ok":true,"value":…} or
// {"ok":false,"code":…,"detail":…}. Nothing else crosses into the page.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace bv::seam {

using Bytes = std::vector<std::uint8_t>;

struct Reply {
  Json value;   // the operation's result record
  Bytes bytes;  // byte output (spreadsheets, sealed files); empty for most ops
};

using Op = std::function<Reply(const Json& args, std::span<const std::uint8_t> bytes)>;

// Adds an operation; a second registration of one name is a programming
// error and throws E_SEAM_DUP at start-up.
void addOp(const std::string& name, Op op);

// Deepest nesting of lists and records the arguments may have. The page's
// records nest about a dozen deep; far deeper text is refused with
// E_JSON_DEPTH before it is parsed, so no reader or writer recurses on it.
inline constexpr int kMaxDepth = 100;

// Deepest nesting of lists and records in a JSON text (strings skipped),
// counted no further than limit + 1.
int nestingDepth(std::string_view json, int limit = kMaxDepth);

// Runs one call and answers with the reply text; every exception stops here.
std::string call(std::string_view name, std::string_view argsJson, std::span<const std::uint8_t> bytes,
                 Bytes& outBytes);

// Names of all registered operations, sorted.
std::vector<std::string> opNames();

// Registers an operation at load time: BV_SEAM_OP(name, handler).
struct Registrar {
  Registrar(const char* name, Op op) { addOp(name, std::move(op)); }
};
#define BV_SEAM_CAT2(a, b) a##b
#define BV_SEAM_CAT(a, b) BV_SEAM_CAT2(a, b)
#define BV_SEAM_OP(name, ...) \
  static const ::bv::seam::Registrar BV_SEAM_CAT(bvSeamOp_, __LINE__)(name, __VA_ARGS__)

// Stateful objects behind numeric handles: create gives an id, calls take it,
// free releases it. An unknown or freed id is E_HANDLE.
template <class T>
class Handles {
 public:
  int create(T value) {
    const int id = ++last_;
    items_.emplace(id, std::move(value));
    return id;
  }
  T& get(const Json& id) {
    const auto it = items_.find(idOf(id));
    if (it == items_.end()) throw Error("E_HANDLE", "no object with id " + id.dump());
    return it->second;
  }
  void free(const Json& id) { items_.erase(idOf(id)); }
  std::size_t size() const { return items_.size(); }

 private:
  static int idOf(const Json& id) { return id.is_number_integer() ? id.get<int>() : -1; }
  std::map<int, T> items_;
  int last_ = 0;
};

// A required member of the call's arguments, or E_ARGS naming it.
const Json& arg(const Json& args, const char* key);

}  // namespace bv::seam
