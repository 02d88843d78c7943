#pragma once
// The pieces of sealing and opening that the one-call forms and the forms in
// slices share, so both write and judge a file alike.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "seal/seal.h"
#include "seal/seal_pass.h"

namespace bv::seal::parts {

bool isBlank(char c);  // space, tab, CR or LF
bool printableAscii(std::string_view s);
bool sameNumber(const Json& obj, const char* key, std::uint32_t want);
std::optional<std::uint32_t> headerSalt(const Json& header);

// Line 2 into o.header; false with o's code and stage set when refused.
bool readHeader(Opened& o, bool hasLine2, std::string_view line2);

// The cipher and byte checks of an opened payload of `size` bytes; false
// with o's code and stage set when refused.
bool bytesMatch(Opened& o, std::size_t size, const PassResult& got, bool salted);

void fail(Opened& o, const char* code, const char* stage, std::string detail = {});

std::string headerText(const SealInput& in, const PassResult& r);

// Room for the longest header the document can have, with the magic and
// both line feeds: the payload is written after it and moved up once the
// header is known.
std::size_t headerRoom(const SealInput& in);

// Writes the magic, the header and the line feeds around a payload already
// in its place; the file's size.
std::size_t placeHeader(std::uint8_t* o, const SealInput& in, const std::string& header, std::size_t payload);

}  // namespace bv::seal::parts
