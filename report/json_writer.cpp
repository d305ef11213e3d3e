#include "report/json_writer.h"

#include <stdexcept>

#include "base/safe_text.h"

namespace varnholt {

void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    AppendJsonString(out_, key);
    out_.append(": ");
    afterKey_ = true;
}

void JsonWriter::String(std::string_view utf8) { AppendJsonString(ValueText(), utf8); }

void JsonWriter::Literal(std::string_view json) { ValueText().append(json); }

std::string& JsonWriter::ValueText() {
    BeforeValue();
    return out_;
}

void JsonWriter::Open(char bracket, Layout layout) {
    BeforeValue();
    if (depth_ == kMaxDepth) throw std::logic_error("JSON nested deeper than the writer keeps");
    out_.push_back(bracket);
    levels_[depth_++] = {layout, true};
}

void JsonWriter::Close(char bracket) {
    if (depth_ == 0) throw std::logic_error("JSON container closed that was not open");
    const Level level = levels_[--depth_];
    if (level.layout == Layout::kLines && !level.empty) NewLine(depth_);
    out_.push_back(bracket);
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ == 0) return;
    Level& level = levels_[depth_ - 1];
    if (!level.empty) out_.push_back(',');
    if (level.layout == Layout::kLines) {
        NewLine(depth_);
    } else if (!level.empty) {
        out_.push_back(' ');
    }
    level.empty = false;
}

void JsonWriter::NewLine(int depth) {
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}  // namespace varnholt
