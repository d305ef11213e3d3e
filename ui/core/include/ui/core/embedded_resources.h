// Stored resources compiled into the program, for platforms whose
// executables carry no resource section of their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ui {

struct EmbeddedResource {
    const char* name;
    const char* data;
    std::size_t size;
};

// The program's resources, ended by an entry whose name is null. Each
// program links exactly one table.
extern const EmbeddedResource kEmbeddedResources[];

inline std::optional<std::string> FindEmbeddedResource(const std::string& name) {
    for (const EmbeddedResource* r = kEmbeddedResources; r->name != nullptr; ++r) {
        if (name == r->name) return std::string(r->data, r->size);
    }
    return std::nullopt;
}

}  // namespace ui
