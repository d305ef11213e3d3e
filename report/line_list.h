// The list of text lines that the report writes into.
#pragma once

#include <string>

namespace varnholt {

class LineList {
public:
    virtual ~LineList() = default;
    virtual void Clear() = 0;
    virtual void Append(std::string line) = 0;

    // Brackets a series of appends so that a list shown on screen can draw
    // them at once. Calls nest; the outermost EndUpdate shows the lines.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
};

// Keeps a list in update state for one scope, ending it on every way out so
// that lines appended before an exception are still shown.
class LineListUpdate {
public:
    explicit LineListUpdate(LineList& lines) : lines_(lines) { lines_.BeginUpdate(); }
    ~LineListUpdate() { lines_.EndUpdate(); }
    LineListUpdate(const LineListUpdate&) = delete;
    LineListUpdate& operator=(const LineListUpdate&) = delete;

private:
    LineList& lines_;
};

}  // namespace varnholt
