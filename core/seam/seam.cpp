/*
 * Looks operations up by name in one process-wide table and runs them on JSON text, answering in
 * JSON text. A call empties the caller's byte buffer, finds the handler, measures the argument
 * text's nesting, parses it, runs the handler and wraps its value. Failures along that path become
 * error records. Names have to be registered before they are called.
 */
#include "seam/seam.h"

#include <algorithm>
#include <exception>
#include <new>

#include "base/js_write.h"

namespace bv::seam {
namespace {

// A function-local static is built on first use, so registrars running at load time in other
// source files find it ready whatever their order. `std::less<>` lets `find` take a string_view
// without building a string.
std::map<std::string, Op, std::less<>>& table() {
  static std::map<std::string, Op, std::less<>> ops;
  return ops;
}

std::string errorReply(const std::string& code, const std::string& detail) {
  Json r = Json::object();
  r["ok"] = false;
  r["code"] = code;
  r["detail"] = detail;
  return jsonText(r);
}

}  // namespace

void addOp(const std::string& name, Op op) {
  // `emplace` keeps the handler already there when the name is taken.
  if (!table().emplace(name, std::move(op)).second) throw Error("E_SEAM_DUP", name);
}

std::vector<std::string> opNames() {
  std::vector<std::string> names;
  for (const auto& [name, op] : table()) names.push_back(name);
  return names;
}

// The reference points into `args` and must not outlive it. A member that is present but null
// passes.
const Json& arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key)) throw Error("E_ARGS", std::string("missing argument ") + key);
  return args[key];
}

int nestingDepth(std::string_view json, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : json) {
    if (inString) {
      // An escape covers exactly one character: `\"` stays inside the string, while the quote
      // after `\\` ends it.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

std::string call(std::string_view name, std::string_view argsJson, std::span<const std::uint8_t> bytes,
                 Bytes& outBytes) {
  // The last answer's space goes now, not after this call's answer is made:
  // a file of megabytes would otherwise be held twice at the busiest moment.
  Bytes().swap(outBytes);
  try {
    const auto it = table().find(name);
    if (it == table().end()) throw Error("E_SEAM_OP", std::string(name));
    if (nestingDepth(argsJson) > kMaxDepth)
      throw Error("E_JSON_DEPTH", "arguments nested deeper than " + std::to_string(kMaxDepth) + " levels");
    // `parse` would reject an empty text, so it becomes null instead.
    Json args = argsJson.empty() ? Json() : Json::parse(argsJson);
    Reply reply = it->second(args, bytes);
    outBytes = std::move(reply.bytes);
    Json r = Json::object();
    r["ok"] = true;
    r["value"] = std::move(reply.value);
    return jsonText(r);
  } catch (const Error& e) {
    return errorReply(e.code(), e.detail());
  } catch (const Json::exception& e) {
    // Also catches type errors a handler raises while reading its arguments.
    return errorReply("E_JSON", e.what());
  } catch (const std::bad_alloc&) {
    return errorReply("E_MEMORY", "out of memory");
  } catch (const std::exception& e) {
    return errorReply("E_INTERNAL", e.what());
  } catch (...) {
    return errorReply("E_INTERNAL", "unknown exception");
  }
}

}  // namespace bv::seam
