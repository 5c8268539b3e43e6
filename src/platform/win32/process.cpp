#include "src/platform/process.h"

#include "src/platform/win32/command_line.h"
#include "src/platform/win32/handle.h"

#include <array>
#include <memory>
#include <vector>
#include <windows.h>

namespace tarnwick::platform {
namespace {

using win32::Handle;

// A drive with a root (C:\x, C:/x) or a network share (\\host\share). "C:x" and "\x" depend on
// the current folder or drive. Checked by hand: GCC 12's std::filesystem on Windows does not take
// \\host as a root name, so it calls a share's path relative.
bool is_absolute_folder(const std::filesystem::path& folder) {
    const std::wstring& text = folder.native();
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool drive =
        text.size() >= 3 &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
        text[1] == L':' && separator(text[2]);
    const bool share =
        text.size() >= 3 && separator(text[0]) && separator(text[1]) && !separator(text[2]);
    return drive || share;
}

bool is_program_file(const std::filesystem::path& candidate) {
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// An inheritable copy of one of this process's standard handles, for the child; nothing when
// the process has none (a GUI-subsystem program normally has none).
Handle inheritable_standard_handle(DWORD which) {
    const HANDLE original = ::GetStdHandle(which);
    if (original == nullptr || original == INVALID_HANDLE_VALUE) {
        return {};
    }
    HANDLE copy = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS) == FALSE) {
        return {};
    }
    return Handle(copy);
}

// The list of handles a child may inherit, so that it gets the standard handles and nothing
// else this process holds.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : m_handles(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_storage = std::make_unique<std::byte[]>(size);
        // The attribute list is an opaque type that lives in storage of the size Windows asked for.
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.get());
        if (::InitializeProcThreadAttributeList(list, 1, 0, &size) == FALSE) {
            return;
        }
        m_list = list;
        if (::UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                        m_handles.data(), m_handles.size() * sizeof(HANDLE),
                                        nullptr, nullptr) == FALSE) {
            ::DeleteProcThreadAttributeList(m_list);
            m_list = nullptr;
        }
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    ~InheritedHandles() {
        if (m_list != nullptr) {
            ::DeleteProcThreadAttributeList(m_list);
        }
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return m_list; }

private:
    std::vector<HANDLE> m_handles;
    std::unique_ptr<std::byte[]> m_storage;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

} // namespace

std::optional<std::filesystem::path> executable_folder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        // A path that filled the buffer may have been cut short.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::filesystem::path> absolute_search_folders(std::string_view search_path) {
    std::vector<std::filesystem::path> folders;
    while (!search_path.empty()) {
        const auto separator = search_path.find(';');
        std::string_view entry = search_path.substr(0, separator);
        search_path = separator == std::string_view::npos ? std::string_view{}
                                                          : search_path.substr(separator + 1);
        // An entry may be written in double quotes (a folder with a ";" in its name).
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
            entry = entry.substr(1, entry.size() - 2);
        }
        std::filesystem::path folder(std::u8string(entry.begin(), entry.end()));
        if (is_absolute_folder(folder)) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::span<const std::filesystem::path> folders) {
    const std::filesystem::path file(std::u8string(name.begin(), name.end()));
    for (const auto& folder : folders) {
        if (is_absolute_folder(folder) && is_program_file(folder / file)) {
            return folder / file;
        }
    }
    return std::nullopt;
}

std::optional<int> run_and_wait(const std::filesystem::path& program,
                                std::span<const std::string_view> arguments) {
    std::wstring command_line = win32::command_line_of(program, arguments);

    const std::array standard = {inheritable_standard_handle(STD_INPUT_HANDLE),
                                 inheritable_standard_handle(STD_OUTPUT_HANDLE),
                                 inheritable_standard_handle(STD_ERROR_HANDLE)};
    std::vector<HANDLE> inherited;
    for (const auto& standard_handle : standard) {
        if (standard_handle) {
            inherited.push_back(standard_handle.get());
        }
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = 0;
    std::optional<InheritedHandles> handle_list;
    if (!inherited.empty()) {
        handle_list.emplace(inherited);
        if (handle_list->get() != nullptr) {
            startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
            startup.lpAttributeList = handle_list->get();
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = standard[0].get();
        startup.StartupInfo.hStdOutput = standard[1].get();
        startup.StartupInfo.hStdError = standard[2].get();
    }

    PROCESS_INFORMATION started{};
    // The program is named in full, so the system does not search for it again (its search
    // would look in the current folder first).
    if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                         inherited.empty() ? FALSE : TRUE, flags, nullptr, nullptr,
                         &startup.StartupInfo, &started) == FALSE) {
        return std::nullopt;
    }
    const Handle process(started.hProcess);
    const Handle thread(started.hThread);
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD status = 0;
    if (::GetExitCodeProcess(process.get(), &status) == FALSE) {
        return std::nullopt;
    }
    return static_cast<int>(status);
}

} // namespace tarnwick::platform
