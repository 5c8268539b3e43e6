// The loader library's entry points, as the program calls them (exports.def names them).

#include "tests/shell/win32/webview_stand_in/objects.h"

namespace stand_in {
namespace {

// Converts first and frees afterwards: the string a COM getter returns belongs to the caller, and
// this function takes that ownership over, so the pointer must not be used again.
std::string taken_text(LPWSTR text) {
    std::string result = utf8(text);
    ::CoTaskMemFree(text);
    return result;
}

// The options as the runtime reads them: their getters, and the custom schemes' registrations.
json describe(ICoreWebView2EnvironmentOptions* options) {
    // Null options are logged as JSON null, which keeps them apart from an options object that
    // answers nothing.
    if (options == nullptr) {
        return nullptr;
    }
    json described = json::object();
    LPWSTR text = nullptr;
    // A getter that fails leaves its key out of the log; the other properties are still read.
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&text))) {
        described["additional_browser_arguments"] = taken_text(text);
    }
    if (SUCCEEDED(options->get_Language(&text))) {
        described["language"] = taken_text(text);
    }
    if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&text))) {
        described["target_compatible_browser_version"] = taken_text(text);
    }
    ICoreWebView2EnvironmentOptions4* queried = nullptr;
    // Custom schemes sit on a later interface that an options object may lack. What has been
    // gathered so far is returned then, without the custom_schemes key.
    if (FAILED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                       reinterpret_cast<void**>(&queried))) ||
        queried == nullptr) {
        return described;
    }
    // QueryInterface has already added a reference, so the Ref takes it over and releases it on
    // each return below.
    const Ref<ICoreWebView2EnvironmentOptions4> schemes(queried);
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    if (FAILED(schemes->GetCustomSchemeRegistrations(&count, &registrations))) {
        return described;
    }
    described["custom_schemes"] = json::array();
    for (UINT32 i = 0; i < count; ++i) {
        // Each element comes with its own reference, released at the end of the turn; the array is
        // freed after the loop.
        const Ref<ICoreWebView2CustomSchemeRegistration> registration(registrations[i]);
        json scheme = json::object();
        if (SUCCEEDED(registration->get_SchemeName(&text))) {
            scheme["name"] = taken_text(text);
        }
        BOOL flag = FALSE;
        if (SUCCEEDED(registration->get_TreatAsSecure(&flag))) {
            scheme["treat_as_secure"] = flag != FALSE;
        }
        if (SUCCEEDED(registration->get_HasAuthorityComponent(&flag))) {
            scheme["has_authority_component"] = flag != FALSE;
        }
        UINT32 origin_count = 0;
        LPWSTR* origins = nullptr;
        if (SUCCEEDED(registration->GetAllowedOrigins(&origin_count, &origins))) {
            scheme["allowed_origins"] = json::array();
            for (UINT32 j = 0; j < origin_count; ++j) {
                // The strings and the array that holds them are separate allocations: taken_text
                // frees each string, and the array goes after the loop.
                scheme["allowed_origins"].push_back(taken_text(origins[j]));
            }
            ::CoTaskMemFree(origins);
        }
        described["custom_schemes"].push_back(std::move(scheme));
    }
    ::CoTaskMemFree(static_cast<void*>(registrations));
    return described;
}

} // namespace
} // namespace stand_in

using stand_in::json;
using stand_in::Outcome;
using stand_in::Runtime;

extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    Runtime& runtime = Runtime::get();
    const Outcome outcome = runtime.outcome("CreateCoreWebView2EnvironmentWithOptions");
    // The completion is queued before the call is logged, so that a step the call starts plays
    // its events after it.
    const HRESULT result = handler == nullptr
                               ? E_POINTER
                               : stand_in::complete_later(outcome, handler, [](auto* completed) {
                                     // Runs later, and only for a successful outcome. The local
                                     // reference lasts for the Invoke, so a handler that keeps the
                                     // environment adds its own.
                                     const auto environment = stand_in::make_environment();
                                     completed->Invoke(S_OK, environment.get());
                                 });
    // Logged even when the answer is E_POINTER. A folder that was not given stays null in the log.
    runtime.record(json{
        {"call", "CreateCoreWebView2EnvironmentWithOptions"},
        {"browser_folder",
         browser_folder != nullptr ? json(stand_in::utf8(browser_folder)) : json(nullptr)},
        {"user_data_folder",
         user_data_folder != nullptr ? json(stand_in::utf8(user_data_folder)) : json(nullptr)},
        {"options", stand_in::describe(options)},
    });
    return result;
}

extern "C" HRESULT STDAPICALLTYPE
CreateCoreWebView2Environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Goes through the longer entry point, so the log and the script know this call by that one's
    // name.
    return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler);
}

extern "C" HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
    Runtime& runtime = Runtime::get();
    runtime.record(json{{"call", "GetAvailableCoreWebView2BrowserVersionString"},
                        {"browser_folder", stand_in::utf8(browser_folder)}});
    // The call is in the log already, even when it is refused here.
    if (version == nullptr) {
        return E_POINTER;
    }
    // An empty version is reported as a null string together with S_OK, so the result code alone
    // does not tell.
    const std::string installed = runtime.browser_version();
    *version = installed.empty() ? nullptr : stand_in::task_text(installed);
    return S_OK;
}
