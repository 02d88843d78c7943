#include "envelope.h"

namespace bv::host {

Parsed parseRequest(std::string_view text) {
  Parsed out;
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    out.error = Outcome::failure("E_BAD_ENVELOPE", "not a JSON object");
    return out;
  }
  auto id = doc.find("id");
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
  Request req{*id, *method, Json::object()};
  if (params != doc.end() && params->is_object()) req.params = *params;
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
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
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
