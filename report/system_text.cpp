#include "report/system_text.h"

#include <climits>

#include "report/adapter_records.h"

namespace varnholt {

std::string SystemTextAsUtf8(std::string_view text) {
    // Should a conversion fail, the bytes go on as they are and the JSON
    // writer replaces what is not UTF-8 in them: nothing is dropped.
    if (text.empty() || text.size() > INT_MAX / 4) return std::string(text);
    const int size = static_cast<int>(text.size());
    // Without MB_ERR_INVALID_CHARS a byte the code page has no character for
    // becomes its default character instead of failing the conversion.
    std::wstring wide(text.size(), L'\0');
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
    if (wideLength <= 0) return std::string(text);
    std::string utf8(static_cast<std::size_t>(wideLength) * 3, '\0');
    const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(),
                                               static_cast<int>(utf8.size()), nullptr, nullptr);
    if (utf8Length <= 0) return std::string(text);
    utf8.resize(static_cast<std::size_t>(utf8Length));
    return utf8;
}

}  // namespace varnholt
