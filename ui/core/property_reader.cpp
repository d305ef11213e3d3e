/*
 * Turns one parsed setting into the type its caller asks for, testing the kind stored with the
 * value before using it. Boolean, Enum and Handler start from Identifier, so a quoted string is
 * refused where a bare word is needed. A mismatch ends in Fail, which throws, so a getter never
 * returns a substitute value.
 */
#include "ui/core/property_reader.h"

#include <climits>


namespace ui {

void PropertyReader::Fail(const std::string& what) const {
    throw DescriptionError(source_, property_.line,
                           objectName_ + " (" + className_ + "), setting " + property_.name + ": " + what);
}

int PropertyReader::Integer() const {
    if (property_.value.kind != DescriptionValue::Kind::Integer) {
        Fail("expected a whole number, found " + DescribeValue(property_.value));
    }
    // The description holds a long long; 3000000000 would be changed by the cast below.
    if (property_.value.integer < INT_MIN || property_.value.integer > INT_MAX) Fail("number out of range");
    return static_cast<int>(property_.value.integer);
}

std::string PropertyReader::String() const {
    if (property_.value.kind != DescriptionValue::Kind::String) {
        Fail("expected a \"string\", found " + DescribeValue(property_.value));
    }
    return property_.value.text;
}

std::string PropertyReader::Identifier() const {
    if (property_.value.kind != DescriptionValue::Kind::Identifier) {
        Fail("expected a name, found " + DescribeValue(property_.value));
    }
    return property_.value.text;
}

bool PropertyReader::Boolean() const {
    // The spelling is matched exactly: TRUE is refused.
    return Enum<bool>({{"true", true}, {"false", false}, {"True", true}, {"False", false}});
}

TNotifyEvent PropertyReader::Handler() const {
    const std::string name = Identifier();
    // An empty lookup is not called, since that would throw std::bad_function_call without naming
    // the setting.
    TNotifyEvent handler = handlers_ ? handlers_(name) : TNotifyEvent();
    if (!handler) Fail("the form class publishes no handler " + name);
    return handler;
}

unsigned PropertyReader::Set(std::initializer_list<std::pair<const char*, unsigned>> members) const {
    if (property_.value.kind != DescriptionValue::Kind::Set) {
        Fail("expected a [set], found " + DescribeValue(property_.value));
    }
    unsigned bits = 0;
    // Repeats do no harm, as bits are or-ed; an empty set gives 0.
    for (const auto& item : property_.value.items) {
        bool known = false;
        for (const auto& [text, bit] : members) {
            if (item == text) {
                bits |= bit;
                known = true;
            }
        }
        if (!known) Fail("unknown set member " + item);
    }
    return bits;
}

}  // namespace ui
