// A line list that writes its lines to a stream as they come, each followed
// by a newline, through a buffer of fixed size: the report of a thousand
// adapters never has to be held whole. The buffer comes from the heap at the
// first line, not with the object: a list on the caller's stack does not
// make the stack 16 KiB deeper, and a list given no line takes no buffer.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "report/line_list.h"

namespace varnholt {

class StreamLineList : public LineList {
public:
    // Holds this much text before it writes; a report that fits is written
    // only by Finish, so a failure before then leaves nothing written.
    static constexpr std::size_t kBufferSize = 16 * 1024;

    explicit StreamLineList(std::FILE* stream) : stream_(stream) {}

    // Lines not yet written are dropped; written ones cannot be taken back.
    void Clear() override { used_ = 0; }

    void Append(std::string line) override { AppendText(line); }
    void AppendText(std::string_view line) override {
        if (buffer_ != nullptr && line.size() < kBufferSize - used_) {
            std::copy(line.begin(), line.end(), buffer_.get() + used_);
            used_ += line.size();
            buffer_[used_++] = '\n';
            return;
        }
        Put(line);
        Put("\n");
    }
    void AppendLines(std::string_view lines) override {
        Put(lines);
        if (!lines.empty() && lines.back() != '\n') Put("\n");
    }

    // Writes what is left and flushes the stream. Throws an Exception that
    // says why when the stream does not take it.
    void Finish() {
        Write();
        if (std::fflush(stream_) != 0) Fail();
    }

private:
    void Put(std::string_view text) {
        if (buffer_ == nullptr && !text.empty()) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
        while (!text.empty()) {
            if (used_ == kBufferSize) Write();
            const std::size_t part = std::min(text.size(), kBufferSize - used_);
            std::memcpy(buffer_.get() + used_, text.data(), part);
            used_ += part;
            text.remove_prefix(part);
        }
    }

    void Write() {
        const std::size_t size = used_;
        used_ = 0;
        if (size != 0 && std::fwrite(buffer_.get(), 1, size, stream_) != size) Fail();
    }

    [[noreturn]] static void Fail() {
        throw Exception(std::string("cannot write the report: ") + std::strerror(errno));
    }

    std::FILE* stream_;
    std::size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace varnholt
