// JSON string literals for any bytes.
#pragma once

#include <string>
#include <string_view>

namespace varnholt {

// Appends `text` to `out` as a JSON string, quotes included. `text` is read
// as UTF-8: what is not well-formed UTF-8 becomes U+FFFD, one for each
// maximal ill-formed part, so the result is valid JSON whatever the bytes
// are. Quotes and backslashes are escaped, and so is every character that
// a terminal or a text viewer would act on rather than show (C0 controls,
// DEL, C1 controls, U+2028 and U+2029): the value stays the same, only
// written as an escape.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace varnholt
