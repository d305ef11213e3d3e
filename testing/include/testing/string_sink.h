// A TextSink that keeps what is written to it, for tests that read the
// JSON report back, and counts the pieces it came in.
#pragma once

#include <string>
#include <string_view>

#include "report/adapter_json.h"

namespace varnholt::testing {

struct StringSink : TextSink {
    std::string text;
    int pieces = 0;

    void Write(std::string_view piece) override {
        text.append(piece);
        ++pieces;
    }
};

}  // namespace varnholt::testing
