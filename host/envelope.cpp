/*
 * Turns the page's message text into a Request and an Outcome back into answer text, and holds the
 * readers services use on parameters. parseRequest reads the id before it checks the method and
 * the parameters, so a later refusal can still be sent to the right request.
 */
#include "envelope.h"

namespace bv::host {

Parsed parseRequest(std::string_view text) {
  Parsed out;
  // The last argument turns exceptions off: broken text comes back as a discarded value, tested on
  // the next line.
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    out.error = Outcome::failure("E_BAD_ENVELOPE", "not a JSON object");
    return out;
  }
  auto id = doc.find("id");
  // A number with a fraction part, even 1.0, is not an integer to the parser and is refused.
  if (id == doc.end() || !id->is_number_integer()) {
    out.error = Outcome::failure("E_BAD_ENVELOPE", "id must be an integer");
    return out;
  }
  out.id = *id;
  auto method = doc.find("method");
  if (method == doc.end() || !method->is_string() || method->get_ref<const std::string&>().empty()) {
    out.error = Outcome::failure("E_BAD_ENVELOPE", "method must be a text");
    return out;
  }
  auto params = doc.find("params");
  if (params != doc.end() && !params->is_object() && !params->is_null()) {
    out.error = Outcome::failure("E_BAD_ENVELOPE", "params must be an object");
    return out;
  }
  // Params start as an empty object, so services can call find on them even when the page sent
  // none or null.
  Request req{*id, *method, Json::object(), {}};
  if (params != doc.end() && params->is_object()) req.params = *params;
  if (auto key = doc.find("key"); key != doc.end() && key->is_string()) req.key = *key;
  out.request = std::move(req);
  return out;
}

std::string answerText(const Json& id, const Outcome& outcome) {
  Json doc = Json::object();
  doc["id"] = id;
  doc["ok"] = outcome.ok;
  if (outcome.ok) {
    doc["result"] = outcome.result;
  } else {
    Json err = Json::object();
    err["code"] = outcome.code;
    if (!outcome.detail.empty()) err["detail"] = outcome.detail;
    doc["error"] = std::move(err);
  }
  // Without the replace handler, dump throws on text that is not valid UTF-8.
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> decodeBase64(std::string_view text) {
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Empty text passes this test, skips the loop and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be padded; an "=" elsewhere reaches value(), gets -1 and refuses the
    // text.
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k)
      if ((v[k] = value(text[i + k])) < 0) return std::nullopt;
    for (int k = 4 - pad; k < 4; ++k) v[k] = 0;
    // Four 6-bit values make 24 bits. "TQ==" has T = 19 and Q = 16, so bits is 0x4D0000 and one
    // byte, "M", comes out. "TR==" gives 0x4D1000, whose leftover bits are not 0, and is refused.
    const unsigned bits = unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
    // Bits a padded group leaves over must be 0, so one text means one byte string.
    if ((pad == 1 && (bits & 0xFF)) || (pad == 2 && (bits & 0xFFFF))) return std::nullopt;
    out.push_back(char(bits >> 16));
    if (pad < 2) out.push_back(char(bits >> 8 & 0xFF));
    if (pad < 1) out.push_back(char(bits & 0xFF));
  }
  return out;
}

std::optional<std::string> textParam(const Json& params, const char* name) {
  auto it = params.find(name);
  if (it == params.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> flagParam(const Json& params, const char* name) {
  auto it = params.find(name);
  if (it == params.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace bv::host
