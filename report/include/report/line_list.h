// The list of text lines that the report writes into.
#pragma once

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
