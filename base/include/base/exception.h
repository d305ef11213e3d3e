// The program's failures: every failure that is shown to the user travels as
// an Exception carrying its message text. The report, the adapter sources,
// the class library and the command-line program all throw these.
#pragma once

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A silent failure: it ends the current action and is never displayed.
class EAbort : public Exception {
public:
    using Exception::Exception;
};
