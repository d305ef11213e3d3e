// Reads one setting of a form description as the type that its property
// needs, failing with a message that names the description, line, object
// and setting.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "ui/core/classes.h"
#include "ui/core/form_description.h"

namespace ui {

class PropertyReader {
public:
    using HandlerLookup = std::function<TNotifyEvent(const std::string& handlerName)>;

    PropertyReader(const DescriptionProperty& property, const std::string& source,
                   const std::string& objectName, const std::string& className,
                   const HandlerLookup& handlers)
        : property_(property), source_(source), objectName_(objectName), className_(className),
          handlers_(handlers) {}

    const std::string& Name() const { return property_.name; }

    int Integer() const;
    std::string String() const;
    bool Boolean() const;
    std::string Identifier() const;
    // The published handler named by the value.
    TNotifyEvent Handler() const;

    template <typename E>
    E Enum(std::initializer_list<std::pair<const char*, E>> names) const {
        const std::string name = Identifier();
        for (const auto& [text, value] : names) {
            if (name == text) return value;
        }
        Fail("unknown value " + name);
    }

    unsigned Set(std::initializer_list<std::pair<const char*, unsigned>> members) const;

    [[noreturn]] void Fail(const std::string& what) const;

private:
    const DescriptionProperty& property_;
    const std::string& source_;
    const std::string& objectName_;
    const std::string& className_;
    const HandlerLookup& handlers_;
};

}  // namespace ui
