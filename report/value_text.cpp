/*
 * Turns raw field values into report text: integers, hardware and IPv6 addresses, status codes,
 * times, UTF-16 strings and system error messages. The Append functions add to the end of the
 * caller's string and keep what it already holds; several build their text in a small stack array
 * first. The functions share no state and can be called in any order. The two status lookups
 * return views of string literals, so their results never dangle.
 */
#include "report/value_text.h"

#include <charconv>

#include "base/safe_text.h"
#include "base/text.h"
#include "report/adapter_records.h"

namespace varnholt {

void AppendDecimalText(std::string& out, std::uint32_t field) {
    char digits[12];  // "-2147483648"
    // The array fits every 32-bit value, so the conversion cannot fail. It writes no NUL; the
    // returned pointer marks the end. A field of 0xFFFFFFFF comes out as "-1".
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(field));
    out.append(digits, written.ptr);
}

void AppendHardwareAddressText(std::string& out, const std::uint8_t (&address)[8]) {
    // Six digit pairs and five colons, without a NUL, so the append below goes by the array's
    // size.
    char text[17];
    for (std::size_t i = 0; i < 6; ++i) {
        text[i * 3] = HexDigit(address[i] >> 4, true);
        // The whole byte goes in unmasked: this depends on HexDigit using only the low four bits.
        text[i * 3 + 1] = HexDigit(address[i], true);
        if (i < 5) text[i * 3 + 2] = ':';
    }
    out.append(text, sizeof text);
}

std::string_view OperStatusText(std::uint64_t status) {
    switch (status) {
        case IfOperStatusUp: return "up";
        case IfOperStatusDown: return "down";
        case IfOperStatusTesting: return "testing";
        case IfOperStatusDormant: return "dormant";
        case IfOperStatusNotPresent: return "notPresent";
        case IfOperStatusLowerLayerDown: return "lowerLayerDown";
        default: return "unknown";
    }
}

std::string_view DadStateText(std::int32_t state) {
    switch (state) {
        case IpDadStatePreferred: return "preferred";
        case IpDadStateDeprecated: return "deprecated";
        case IpDadStateTentative: return "tentative";
        case IpDadStateDuplicate: return "duplicate";
        default: return {};
    }
}

void AppendIpv6Text(std::string& out, const std::uint8_t (&address)[16]) {
    unsigned groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(address[2 * i]) << 8 | address[2 * i + 1];

    // The first longest run of zero groups, if two or more long.
    int runStart = -1;
    int runLength = 0;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        // Strictly greater, so the first of equal runs wins: in 2001:db8:0:0:1:0:0:1 the run at
        // group 2 stays chosen over the one at group 5.
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        // A non-zero group leaves j at i, so the step must be forced to one or the loop would
        // never end.
        i = j == i ? i + 1 : j;
    }
    if (runLength < 2) runStart = -1;

    // A run of exactly six keeps ::1 (seven zero groups) and :: (eight) in hexadecimal.
    const bool embedsIpv4 = runStart == 0 && (runLength == 6 || (runLength == 5 && groups[5] == 0xFFFF));
    const int hexGroups = embedsIpv4 ? 6 : 8;
    // Written into `text` and appended at once: the longest text,
    // "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", has 39 characters.
    char text[40];
    char* at = text;
    for (int i = 0; i < hexGroups; ++i) {
        if (i == runStart) {
            *at++ = ':';
            // A run further in follows the colon its preceding group wrote, so only a leading run
            // needs both.
            if (i == 0) *at++ = ':';
            i += runLength - 1;
            continue;
        }
        // The group's hexadecimal digits, without leading zeros.
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = groups[i] >> shift & 0xF;
            // The last digit is kept even when zero, so a lone zero group reads "0".
            if (leading && digit == 0 && shift != 0) continue;
            leading = false;
            *at++ = HexDigit(digit, false);
        }
        if (i + 1 < hexGroups) *at++ = ':';
    }
    out.append(text, at);
    if (embedsIpv4) {
        // Group 5 was the last hexadecimal group and wrote no colon after "ffff"; after a run of
        // six the "::" already separates.
        if (runLength == 5) out.push_back(':');
        const std::uint32_t last32 = std::uint32_t{address[12]} << 24 | std::uint32_t{address[13]} << 16 |
                                     std::uint32_t{address[14]} << 8 | address[15];
        char dotted[15];
        out.append(dotted, WriteDottedIpv4(last32, dotted));
    }
}

namespace {

// Two digits, zero-padded.
void AppendTwoDigits(std::string& out, unsigned value) {
    // Holds for values below 100 only.
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

void AppendRfc3339Time(std::string& out, std::int64_t seconds) {
    // Days to the proleptic Gregorian calendar, in eras of 400 years
    // counted from 0000-03-01 (after H. Hinnant, "chrono-compatible
    // low-level date algorithms").
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 gives day 0 and
    // second -1, corrected to day -1 and second 86399, which is 1969-12-31T23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // The days from 0000-03-01 to 1970-01-01. Years that start in March have their leap day at the
    // end, where it shifts no other month.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. For 1970-01-01, dayOfEra is 135080, which
    // gives year 369 of era 4 and dayOfYear 306.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on have 153 days. Day 306 gives month 10, January, and day 1 below.
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close a March-based year, so they belong to the next calendar year: 369
    // + 1600 + 1 = 1970.
    const unsigned year = static_cast<unsigned>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));

    AppendTwoDigits(out, year / 100);
    AppendTwoDigits(out, year % 100);
    out.push_back('-');
    AppendTwoDigits(out, month);
    out.push_back('-');
    AppendTwoDigits(out, day);
    out.push_back('T');
    const auto inDay = static_cast<unsigned>(secondOfDay);
    AppendTwoDigits(out, inDay / 3600);
    out.push_back(':');
    AppendTwoDigits(out, inDay / 60 % 60);
    out.push_back(':');
    AppendTwoDigits(out, inDay % 60);
    out.push_back('Z');
}

namespace {

template <typename Unit>
void AppendUtf16UnitsAsUtf8(std::string& out, const Unit* text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    for (const Unit* at = text; *at != 0; ++at) {
        char32_t c = static_cast<char16_t>(*at);
        // Reading one unit ahead stays inside the text, as the current unit is not the NUL; the
        // NUL itself never passes for a low surrogate.
        const char32_t next = static_cast<char16_t>(at[1]);
        if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = U+1F600; the extra step then skips the
            // low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            ++at;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

}  // namespace

void AppendUtf16AsUtf8(std::string& out, const char16_t* text) { AppendUtf16UnitsAsUtf8(out, text); }
#ifdef _WIN32
void AppendUtf16AsUtf8(std::string& out, const wchar_t* text) { AppendUtf16UnitsAsUtf8(out, text); }
#endif

std::string TrimmedErrorText(std::string text) {
    // Text of nothing but blanks is erased whole and replaced by the fixed phrase, so the result
    // is never empty.
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text.empty() ? std::string("no description of this error") : text;
}

}  // namespace varnholt
