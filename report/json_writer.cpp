/*
 * Appends string values in place after their separator; both nesting errors throw before the level
 * array is indexed out of range.
 */
#include "report/json_writer.h"

#include <stdexcept>

#include "base/safe_text.h"

namespace varnholt {

void JsonWriter::String(std::string_view utf8) { AppendJsonString(ValueText(), utf8); }

void JsonWriter::TooDeep() { throw std::logic_error("JSON nested deeper than the writer keeps"); }

void JsonWriter::NotOpen() { throw std::logic_error("JSON container closed that was not open"); }

}  // namespace varnholt
