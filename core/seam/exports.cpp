// The C functions the page calls. Text goes in and out as UTF-8; byte output
// stays in core memory until the next call, where the page copies it out.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "seam/seam.h"

namespace {
std::string g_reply;
bv::seam::Bytes g_out;
}  // namespace

extern "C" {

const char* bv_call(const char* name, const char* args) {
  g_reply = bv::seam::call(name, args ? args : "", {}, g_out);
  return g_reply.c_str();
}

const char* bv_call_bin(const char* name, const char* args, const std::uint8_t* bytes, std::size_t len) {
  g_reply = bv::seam::call(name, args ? args : "", {bytes, len}, g_out);
  return g_reply.c_str();
}

const std::uint8_t* bv_out_ptr() { return g_out.data(); }
std::size_t bv_out_len() { return g_out.size(); }

}  // extern "C"
