// The shared-string list (xl/sharedStrings.xml): each <si> item is the join
// of its <t> texts (rich text runs joined; phonetic runs <rPh>, a reading
// aid, left out), its _xHHHH_ escapes decoded (xstring.h), trimmed. An item
// of one plain text, the most common, is taken in one go
// (Scanner::plainElement).
#include <algorithm>

#include "xlsx/read_parts.h"
#include "xlsx/read_values.h"
#include "xlsx/xstring.h"

namespace bv::xlsx::detail {

using xml::Kind;

namespace {

// The item a message names, counted from 0.
std::string nameOf(std::size_t item) { return "shared string " + std::to_string(item); }

}  // namespace

bool SharedStrings::read(xml::Scanner& s, std::size_t& work, std::size_t partSize, std::vector<std::string>& texts) {
  s.allow(work);
  const std::size_t from = s.reached();
  for (;;) {
    if (s.reached() - from >= work) {
      work = 0;
      return false;
    }
    s.next(tok_);
    if (inText_) {
      if (tok_.kind == Kind::Text) xml::appendText(item_, tok_);
      if (item_.size() > kMaxTextBytes) tooLong(nameOf(texts.size()));
      if (tok_.kind == Kind::End || (tok_.kind == Kind::Close && tok_.name == "t")) {
        unescapeFrom(item_, textFrom_, scratch_);  // rich text runs are joined
        inText_ = false;
      }
      if (tok_.kind == Kind::End) break;
      continue;
    }
    if (tok_.kind == Kind::End) break;
    std::string_view plain;
    if (tok_.kind == Kind::Open && tok_.name == "sst") {
      // Room for the items the list declares, as far as its bytes can hold.
      const xml::Attr* count = tok_.attr("uniqueCount");
      const long long n = count ? digitsValue(count->raw) : -1;
      if (n > 0) texts.reserve(std::min<std::size_t>(static_cast<std::size_t>(n), partSize / 9));
    } else if (tok_.kind == Kind::Open && tok_.name == "si") {
      item_.clear();
      inItem_ = !tok_.selfClosing;
      phonetic_ = 0;
      if (tok_.selfClosing) {
        texts.emplace_back();
      } else if (s.plainElement("<t>", "</t></si>", plain)) {
        add(texts, unescaped(plain, scratch_));
        inItem_ = false;
      }
    } else if (phoneticRun(tok_, inItem_, phonetic_)) {
    } else if (tok_.kind == Kind::Open && tok_.name == "t" && inItem_ && phonetic_ == 0) {
      textFrom_ = item_.size();
      inText_ = !tok_.selfClosing;
    } else if (tok_.kind == Kind::Close && tok_.name == "si" && inItem_) {
      add(texts, item_);
      inItem_ = false;
    }
  }
  work -= std::min(work, s.reached() - from);
  return true;
}

void SharedStrings::add(std::vector<std::string>& texts, std::string_view text) {
  if (overLength(text)) tooLong(nameOf(texts.size()));
  texts.emplace_back(trimmedView(text));
}

}  // namespace bv::xlsx::detail
