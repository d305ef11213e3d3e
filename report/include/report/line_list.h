// The list of text lines that the report writes into.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnholt {

class LineList {
public:
    virtual ~LineList() = default;
    virtual void Clear() = 0;
    virtual void Append(std::string line) = 0;
    // Appends a copy of `line`. Lists that copy the text anyway take it
    // here without a string of its own for each line.
    virtual void AppendText(std::string_view line) { Append(std::string(line)); }
    // Appends each line of `lines`, every one ended by '\n' (a last one
    // without it is appended too). Lists that keep text as one run take the
    // lines in one piece.
    virtual void AppendLines(std::string_view lines) {
        while (!lines.empty()) {
            const std::size_t end = lines.find('\n');
            AppendText(lines.substr(0, end));
            if (end == std::string_view::npos) break;
            lines.remove_prefix(end + 1);
        }
    }

    // Brackets a series of appends so that a list shown on screen can draw
    // them at once. Calls nest; the outermost EndUpdate shows the lines.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
};

// Keeps a list in update state for one scope. End() closes it on the normal
// way out, where a failure to show the lines may propagate; when an exception
// leaves the scope instead, the destructor still shows the lines appended
// before it, and a second failure while doing so is dropped so that the first
// one is the one reported.
class LineListUpdate {
public:
    explicit LineListUpdate(LineList& lines) : lines_(lines) { lines_.BeginUpdate(); }
    ~LineListUpdate() {
        if (open_) {
            try {
                lines_.EndUpdate();
            } catch (...) {
            }
        }
    }
    LineListUpdate(const LineListUpdate&) = delete;
    LineListUpdate& operator=(const LineListUpdate&) = delete;

    void End() {
        open_ = false;
        lines_.EndUpdate();
    }

private:
    LineList& lines_;
    bool open_ = true;
};

}  // namespace varnholt
