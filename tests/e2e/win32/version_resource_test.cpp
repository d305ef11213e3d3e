// The programs as Explorer and the loader see them: the version resource
// of Varnholt.exe and varnholt-report.exe, read back with
// GetFileVersionInfo and VerQueryValue, and Varnholt.exe's manifest, which
// must bring in the controls of Common Controls 6 when Windows activates it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <winver.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "version.h"

namespace {

struct ProgramCase {
    const char* variable;  // environment variable with the program's path
    const char* fileName;
};

class VersionInfo {
public:
    // A missing resource or a failed read leaves data_ empty, which is what Found reports, so
    // callers test Found before they query.
    explicit VersionInfo(const std::string& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) return;
        data_.resize(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, data_.data())) data_.clear();
    }

    bool Found() const { return !data_.empty(); }

    // The result points into data_ and is valid only while this object lives. It is null when the
    // root block is missing or shorter than the structure.
    const VS_FIXEDFILEINFO* Fixed() const {
        UINT length = 0;
        void* value = Query("\\", length);
        return value != nullptr && length >= sizeof(VS_FIXEDFILEINFO) ? static_cast<VS_FIXEDFILEINFO*>(value)
                                                                      : nullptr;
    }

    // A string of the first language and code page that the resource lists.
    std::optional<std::string> String(const char* name) const {
        UINT length = 0;
        // The block is an array of WORD pairs, language first and code page second, and its length
        // is in bytes. Only the first pair is used, so at least two WORDs must be there.
        const auto* translation = static_cast<const WORD*>(Query("\\VarFileInfo\\Translation", length));
        if (translation == nullptr || length < 2 * sizeof(WORD)) return std::nullopt;
        char key[128];
        // The key needs four hex digits for each part, zeros included: language 0x0409 and code
        // page 0x04b0 with the name ProductName give \StringFileInfo\040904b0\ProductName.
        std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
        const auto* text = static_cast<const char*>(Query(key, length));
        if (text == nullptr) return std::nullopt;
        return std::string(text);
    }

private:
    // Returns a pointer into data_, not a copy, and null when the key is not found.
    void* Query(const char* key, UINT& length) const {
        void* value = nullptr;
        if (!VerQueryValueA(data_.data(), key, &value, &length)) return nullptr;
        return value;
    }

    std::vector<char> data_;
};

// VARNHOLT_VERSION as the four 16-bit parts of a version resource.
std::vector<unsigned> VersionParts() {
    unsigned major = 0, minor = 0, patch = 0;
    // Parts that the text lacks stay 0, and the fourth is always 0: "1.4.2" gives {1, 4, 2, 0}.
    std::sscanf(VARNHOLT_VERSION, "%u.%u.%u", &major, &minor, &patch);
    return {major, minor, patch, 0};
}

// Splits the two DWORDs from the highest part down: 0x00010004 and 0x00020000 give {1, 4, 2, 0},
// the same form as VersionParts, so that the vectors compare directly.
std::vector<unsigned> PartsOf(DWORD high, DWORD low) {
    return {HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low)};
}

class VersionResourceTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(VersionResourceTest, NamesTheVersionTheProductAndTheLicence) {
    const std::string path = e2e::PathFromEnvironment(GetParam().variable);
    ASSERT_FALSE(path.empty()) << GetParam().variable << " is not set";
    const VersionInfo info(path);
    ASSERT_TRUE(info.Found()) << "no version resource in " << path;

    const VS_FIXEDFILEINFO* fixed = info.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(PartsOf(fixed->dwFileVersionMS, fixed->dwFileVersionLS), VersionParts());
    EXPECT_EQ(PartsOf(fixed->dwProductVersionMS, fixed->dwProductVersionLS), VersionParts());
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    // Only the flag bits that the mask marks as valid count, so the others are cleared before the
    // comparison.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a release is no debug or pre-release build";

    // String returns an optional, so a missing entry compares unequal and fails the check without
    // being dereferenced.
    EXPECT_EQ(info.String("FileVersion"), VARNHOLT_VERSION);
    EXPECT_EQ(info.String("ProductVersion"), VARNHOLT_VERSION);
    EXPECT_EQ(info.String("ProductName"), "Varnholt");
    EXPECT_EQ(info.String("OriginalFilename"), GetParam().fileName);
    EXPECT_EQ(info.String("CompanyName"), "The Varnholt developers");
    const auto description = info.String("FileDescription");
    ASSERT_TRUE(description.has_value());
    EXPECT_NE(description->find("Varnholt"), std::string::npos) << *description;
    EXPECT_EQ(info.String("LegalCopyright"), "Copyright (c) 2026 The Varnholt developers. MIT License.");
}

// The case of the first letter picks the test's name: 'V' in Varnholt.exe gives Window, 'v' in
// varnholt-report.exe gives Report. Names within a suite must be unique, so a further program
// needs a name of its own here.
INSTANTIATE_TEST_SUITE_P(Programs, VersionResourceTest,
                         ::testing::Values(ProgramCase{"VARNHOLT_EXE", "Varnholt.exe"},
                                           ProgramCase{"VARNHOLT_REPORT_EXE", "varnholt-report.exe"}),
                         [](const auto& info) { return std::string(info.param.fileName[0] == 'V' ? "Window" : "Report"); });

// How long a window may take to be made, before scaling: the desktop's
// process may have to start first (twice this stays within the test's
// time limit).
constexpr DWORD kWindowLimitMs = 20000;

// The text of the program's manifest resource (CREATEPROCESS_MANIFEST_RESOURCE_ID).
std::optional<std::string> ManifestOf(const std::string& path) {
    // Mapped as data, the program's resources can be read without running any of its code.
    const HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return std::nullopt;
    std::optional<std::string> text;
    // Resource type 24 is RT_MANIFEST.
    if (const HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        const HGLOBAL loaded = LoadResource(module, resource);
        const auto* bytes = static_cast<const char*>(LockResource(loaded));
        // The resource is not null-terminated, so its size sets the length. The text is copied
        // because FreeLibrary unmaps the bytes.
        if (bytes != nullptr) text.emplace(bytes, SizeofResource(module, resource));
    }
    FreeLibrary(module);
    return text;
}

// A button made in the caller's current activation context, or null when
// none can be made. The window tests' fixture holds the prefix's desktop
// open (hold-desktop.sh); without it, as when this program runs on its own
// under Wine, the desktop may be closing or have to start first, so the
// button is asked for until one is made, within a generous limit.
HWND MadeButton(DWORD& lastError) {
    HWND button = nullptr;
    e2e::WaitUntil(
        [&] {
            button = CreateWindowExA(0, "Button", "Start", WS_POPUP, 0, 0, 105, 33, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
            if (button == nullptr) lastError = GetLastError();
            return button != nullptr;
        },
        kWindowLimitMs);
    return button;
}

// Whether a button made in the caller's current activation context answers
// BCM_GETIDEALSIZE, which only the buttons of Common Controls 6 know;
// nothing when no window can be made at all (`lastError` says why).
std::optional<bool> ButtonIsCommonControls6(DWORD& lastError) {
    const HWND button = MadeButton(lastError);
    if (button == nullptr) return std::nullopt;
    SIZE ideal{};
    const bool answered = SendMessageA(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) != 0;
    DestroyWindow(button);
    return answered;
}

TEST(ManifestTest, DeclaresTheSupportedSystemsAndKeepsDensityAwareness) {
    const auto manifest = ManifestOf(e2e::PathFromEnvironment("VARNHOLT_EXE"));
    ASSERT_TRUE(manifest.has_value()) << "Varnholt.exe has no manifest resource";
    for (const char* system : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // Windows 7
                               "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // Windows 8
                               "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // Windows 8.1
                               "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // Windows 10 and 11
        // The search is for the exact spelling, so other quotes or a space before the slash in the
        // manifest would fail it.
        EXPECT_NE(manifest->find(std::string("<supportedOS Id=\"") + system + "\"/>"), std::string::npos) << system;
    }
    EXPECT_NE(manifest->find("<dpiAware>true</dpiAware>"), std::string::npos);
}

TEST(ManifestTest, ActivatedItGivesCommonControls6Buttons) {
    const std::string path = e2e::PathFromEnvironment("VARNHOLT_EXE");
    ACTCTXA request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEA(1);
    const HANDLE context = CreateActCtxA(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest does not make an activation context: "
                                             << GetLastError();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    DWORD lastError = 0;
    const std::optional<bool> withManifest = ButtonIsCommonControls6(lastError);
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);
    const std::optional<bool> withoutManifest = ButtonIsCommonControls6(lastError);

    ASSERT_TRUE(withManifest.has_value() && withoutManifest.has_value())
        << "no button window could be made within " << e2e::Scaled(kWindowLimitMs) / 1000
        << " s (last error " << lastError << "): is there a display, and does the desktop start?";
    EXPECT_TRUE(*withManifest);
    EXPECT_FALSE(*withoutManifest) << "the check tells nothing: buttons are version 6 without the manifest too";
}

}  // namespace
