// The linked program's resources as Windows itself reads them: tarnwick-desktop.exe loaded as a
// data file and read with the resource and version APIs (tests/e2e/win32/program_executable_test.py
// reads the same bytes with pefile). TARNWICK_PROGRAM_EXE names the program; a path from the
// Linux side is read on Wine's Z: drive.

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <winver.h>
// clang-format on

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr WORD english_us = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
static_assert(english_us == 1033);
constexpr WORD icon_group_id = 32512;

std::wstring program_path() {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"TARNWICK_PROGRAM_EXE", path.data(),
                                                   static_cast<DWORD>(path.size()));
    path.resize(length);
    if (!path.empty() && path.front() == L'/') {
        for (wchar_t& character : path) {
            if (character == L'/') {
                character = L'\\';
            }
        }
        path.insert(0, L"Z:");
    }
    return path;
}

// The program loaded as a data file: its resources are readable, none of its code runs.
class ProgramResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_module = ::LoadLibraryExW(program_path().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (s_module != nullptr) {
            ::FreeLibrary(s_module);
        }
    }
    void SetUp() override {
        ASSERT_NE(s_module, nullptr) << "cannot load the program: error " << ::GetLastError();
    }

    // The languages a resource exists in.
    static std::vector<WORD> languages_of(LPCWSTR type, WORD id) {
        std::vector<WORD> found;
        ::EnumResourceLanguagesW(
            s_module, type, MAKEINTRESOURCEW(id),
            [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) -> BOOL {
                reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&found));
        return found;
    }

    static std::vector<std::uint8_t> resource_bytes(LPCWSTR type, WORD id) {
        const HRSRC found = ::FindResourceExW(s_module, type, MAKEINTRESOURCEW(id), english_us);
        if (found == nullptr) {
            return {};
        }
        const auto* bytes =
            static_cast<const std::uint8_t*>(::LockResource(::LoadResource(s_module, found)));
        return {bytes, bytes + ::SizeofResource(s_module, found)};
    }

    static inline HMODULE s_module = nullptr;
};

TEST_F(ProgramResources, EveryResourceIsInEnglishUnitedStatesOnly) {
    struct Case {
        LPCWSTR type;
        WORD id;
    };
    const Case cases[] = {
        {RT_VERSION, 1}, {RT_MANIFEST, 1}, {RT_GROUP_ICON, icon_group_id},
        {RT_ICON, 1},    {RT_ICON, 2},     {RT_ICON, 3},
        {RT_ICON, 4},
    };
    for (const Case& resource : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << reinterpret_cast<std::uintptr_t>(resource.type) << ", id "
                     << resource.id);
        EXPECT_EQ(languages_of(resource.type, resource.id), std::vector<WORD>{english_us});
    }
}

TEST_F(ProgramResources, TheIconGroupGivesEachSizeItsOwnImage) {
    auto group = resource_bytes(RT_GROUP_ICON, icon_group_id);
    ASSERT_EQ(group.size(), 6u + 4u * 14u);
    struct Case {
        int size;
        int image_id;
    };
    for (const Case image : {Case{256, 1}, Case{48, 2}, Case{32, 3}, Case{16, 4}}) {
        SCOPED_TRACE(image.size);
        const int id = ::LookupIconIdFromDirectoryEx(group.data(), TRUE, image.size, image.size,
                                                     LR_DEFAULTCOLOR);
        ASSERT_EQ(id, image.image_id);
        auto bytes = resource_bytes(RT_ICON, static_cast<WORD>(id));
        ASSERT_FALSE(bytes.empty());
        const HICON icon =
            ::CreateIconFromResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), TRUE,
                                       0x00030000, image.size, image.size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP colour{};
        ::GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, image.size);
        EXPECT_EQ(colour.bmHeight, image.size);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}

class ProgramVersion : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = program_path();
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version information: error " << ::GetLastError();
        m_block.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, m_block.data()));
    }

    // The value under the path, or nothing.
    std::pair<const void*, UINT> value(const wchar_t* path) {
        void* data = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(m_block.data(), path, &data, &length)) {
            return {nullptr, 0};
        }
        return {data, length};
    }

    std::wstring string_value(const std::wstring& name) {
        const auto [data, length] = value((L"\\StringFileInfo\\000004b0\\" + name).c_str());
        if (data == nullptr) {
            return L"(missing)";
        }
        // The length counts the terminating null.
        std::wstring text(static_cast<const wchar_t*>(data), length);
        while (!text.empty() && text.back() == L'\0') {
            text.pop_back();
        }
        return text;
    }

    std::vector<std::uint8_t> m_block;
};

TEST_F(ProgramVersion, TheFixedPartSaysVersion0_1_2_0OfAWindowsApplication) {
    const auto [data, length] = value(L"\\");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(data);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00000001u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00020000u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00000001u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00020000u);
    EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed.dwFileFlags, 0u);
    EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed.dwFileSubtype, 0u);
}

TEST_F(ProgramVersion, TheStringsAndTheTranslationAreLanguageNeutralUnicode) {
    const auto [data, length] = value(L"\\VarFileInfo\\Translation");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(length, 4u);
    const auto* translation = static_cast<const WORD*>(data);
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 0x04B0);

    struct Case {
        const wchar_t* name;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"CompanyName", L"tarnwick"}, {L"FileDescription", L"Tarnwick"},
        {L"FileVersion", L"0.1.2"},    {L"ProductName", L"Tarnwick"},
        {L"ProductVersion", L"0.1.2"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.name);
        EXPECT_EQ(string_value(entry.name), entry.value);
    }
}

} // namespace
