#pragma once
// The one message form between the page and the host.
//   request: {"id": <number>, "method": <text>, "params": <object, optional>,
//             "key": <text: the bridge's key of this run>}
//   answer:  {"id": …, "ok": true, "result": …}
//            {"id": …, "ok": false, "error": {"code": "E_…", "detail": <text, optional>}}
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bv::host {

using Json = nlohmann::ordered_json;

/** A request taken apart. */
struct Request {
  Json id;             ///< echoed back in the answer
  std::string method;  ///< e.g. "fs.readTextFile"
  Json params;         ///< always an object
  std::string key;     ///< the bridge's key; "" when absent
};

/** What a service gives back: a result, or a coded failure. */
struct Outcome {
  bool ok = true;
  Json result;         ///< when ok
  std::string code;    ///< E_… when not ok
  std::string detail;  ///< optional words for the log and the page's message

  static Outcome success(Json value) { return {true, std::move(value), {}, {}}; }
  static Outcome failure(std::string code, std::string detail = {}) {
    return {false, nullptr, std::move(code), std::move(detail)};
  }
};

/** Parses one request; on a malformed one gives the E_BAD_ENVELOPE outcome
 *  and, when it could be read, the id to answer to. */
struct Parsed {
  std::optional<Request> request;
  Outcome error;
  Json id;  ///< the id, or null when none could be read
};
Parsed parseRequest(std::string_view text);

/** The answer text for one request. Text that is not valid UTF-8 (a file read
 *  as text) has its bad bytes replaced, never dropped silently. */
std::string answerText(const Json& id, const Outcome& outcome);

/** Strict base64 (standard alphabet, "=" padding, length a multiple of 4,
 *  no white space): the bytes, or nullopt for any other text. */
std::optional<std::string> decodeBase64(std::string_view text);

/** Parameter readers: the named member as the type, or nullopt when it is
 *  absent or of another type. */
std::optional<std::string> textParam(const Json& params, const char* name);
std::optional<bool> flagParam(const Json& params, const char* name);

}  // namespace bv::host
