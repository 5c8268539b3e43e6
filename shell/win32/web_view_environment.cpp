/*
 * Makes the one WebView2 environment that web views share and hands it to each caller that asks,
 * now or once it exists. The first request starts the asynchronous creation, later ones join a
 * queue, and the completion handler settles the outcome and answers the queue in order. That
 * outcome, an environment or an error, is kept for good, so a failed start is not tried again. The
 * COM objects above the environment class carry its settings to the runtime, which reads them
 * through their getters. Nothing here takes a lock, so requests and the completion have to arrive
 * on the same thread.
 */
#include "shell/win32/web_view_environment.h"

#include "lib/win32/text.h"

#include <utility>

namespace shell::win32 {

namespace {

using win32_text::widen;

// COM interfaces have no virtual destructor by design: their objects are released, never deleted
// through the interface, and ours delete themselves through ComCounted's virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The registration of the shell's own scheme: its pages are secure contexts with an authority
// (scheme://localhost/...), and no other origin may request its addresses.
class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration, private ComCounted {
public:
    explicit SchemeRegistration(std::wstring scheme) : m_scheme(std::move(scheme)) {}

    // A successful answer carries a reference that the asker must release; a refused one leaves
    // the out pointer null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(wanted, IID_IUnknown) ||
            IsEqualIID(wanted, IID_ICoreWebView2CustomSchemeRegistration)) {
            *object = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return release_reference(); }

    // The string is a fresh task-memory copy that the caller frees, so the member is never
    // exposed. A null copy is reported as out of memory.
    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        *name = co_task_copy(m_scheme);
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
        *secure = TRUE;
        return S_OK;
    }
    // The registration is fixed once built: the setters refuse, so what the getters report cannot
    // change.
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        *count = 0;
        *origins = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 /*count*/, LPCWSTR* /*origins*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* authority) override {
        *authority = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL /*value*/) override {
        return E_NOTIMPL;
    }

private:
    std::wstring m_scheme;
};

// The options the environment is made with: the runtime's defaults, and the shell's own scheme.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4,
                                 private ComCounted {
public:
    // An empty scheme adds no registration, and the runtime is then told of none.
    explicit EnvironmentOptions(const std::string& scheme) {
        if (!scheme.empty()) {
            m_schemes.push_back(ComRef<ICoreWebView2CustomSchemeRegistration>(
                new SchemeRegistration(widen(scheme))));
        }
    }

    // The two interface bases sit at different addresses in the object, so each cast picks the
    // pointer that fits the interface asked for. IUnknown has to give the same pointer every time,
    // since COM compares objects by it; here it is that of the first base.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(wanted, IID_IUnknown) ||
            IsEqualIID(wanted, IID_ICoreWebView2EnvironmentOptions)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (IsEqualIID(wanted, IID_ICoreWebView2EnvironmentOptions4)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Both interfaces share this one count, so a reference taken through either keeps the
        // whole object alive.
        add_reference();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return release_reference(); }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return text(m_arguments, value);
    }
    // A null value is stored as empty text, because a std::wstring cannot be built from a null
    // pointer.
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        m_arguments = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return text(m_language, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        m_language = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return text(m_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        m_version = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        *allow = m_single_sign_on;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        m_single_sign_on = allow;
        return S_OK;
    }

    // Hands over an array in task memory that the caller frees, after releasing each element. With
    // one scheme the count is 1 and the array holds a single pointer; with none it is 0 and null,
    // which is still a success.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        *count = 0;
        *registrations = nullptr;
        if (m_schemes.empty()) {
            return S_OK;
        }
        auto** array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            ::CoTaskMemAlloc(m_schemes.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (array == nullptr) {
            return E_OUTOFMEMORY;
        }
        // Each pointer handed out needs its own reference: without it the caller's release would
        // take away the one m_schemes holds.
        for (std::size_t i = 0; i < m_schemes.size(); ++i) {
            array[i] = m_schemes[i].get();
            array[i]->AddRef();
        }
        *count = static_cast<UINT32>(m_schemes.size());
        *registrations = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        m_schemes.clear();
        for (UINT32 i = 0; i < count; ++i) {
            // The array belongs to the caller, so each registration is retained to outlive the
            // call.
            m_schemes.push_back(
                ComRef<ICoreWebView2CustomSchemeRegistration>::retain(registrations[i]));
        }
        return S_OK;
    }

private:
    static HRESULT text(const std::wstring& value, LPWSTR* out) {
        *out = co_task_copy(value);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    std::wstring m_arguments;
    std::wstring m_language;
    std::wstring m_version;
    BOOL m_single_sign_on = FALSE;
    std::vector<ComRef<ICoreWebView2CustomSchemeRegistration>> m_schemes;
};
#pragma GCC diagnostic pop

} // namespace

WebViewEnvironment::WebViewEnvironment(CreateEnvironmentFunction create, Options options)
    : m_create(create), m_options(std::move(options)) {}

// Answers at once, before returning, when the outcome is known; otherwise the callback is kept
// until finish runs. Callers must cope with both.
void WebViewEnvironment::when_ready(Ready ready) {
    if (m_environment) {
        ready(m_environment.get());
        return;
    }
    if (m_failure) {
        ready(std::unexpected(*m_failure));
        return;
    }
    // Queued before creation starts, because a failure of the call below runs finish straight away
    // and this caller has to be in the list to hear of it.
    m_waiting.push_back(std::move(ready));
    if (m_started) {
        return;
    }
    m_started = true;
    const ComRef<ICoreWebView2EnvironmentOptions> options(
        new EnvironmentOptions(m_options.asset_scheme));
    const std::wstring folder =
        m_options.data_folder ? m_options.data_folder->wstring() : std::wstring();
    // The runtime may complete after this object is gone. The handler holds only a weak reference
    // to the token, and checks it before it touches this.
    const std::weak_ptr<int> alive = m_alive;
    auto completed = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this, alive](HRESULT result, ICoreWebView2Environment* environment) {
            if (!alive.expired()) {
                finish(result, environment);
            }
            return S_OK;
        });
    // The null first argument selects the installed runtime, and a null folder leaves the choice
    // of the profile folder to it.
    const HRESULT started = m_create(nullptr, folder.empty() ? nullptr : folder.c_str(),
                                     options.get(), completed.get());
    // A call that fails outright is settled here, so that those waiting still get an answer.
    if (FAILED(started)) {
        finish(started, nullptr);
    }
}

// The first outcome wins: a second call returns before it can replace the result or answer anyone
// twice.
void WebViewEnvironment::finish(HRESULT result, ICoreWebView2Environment* environment) {
    if (m_environment || m_failure) {
        return;
    }
    // Success without an environment counts as a failure, so a null pointer is never handed to a
    // caller.
    if (SUCCEEDED(result) && environment != nullptr) {
        m_environment = ComRef<ICoreWebView2Environment>::retain(environment);
    } else {
        m_failure =
            Error{"the web view runtime could not start (HRESULT " + hresult_text(result) + ")"};
    }
    // The outcome is set and the list emptied before any callback runs, so one that calls
    // when_ready again is answered directly and leaves the list being walked alone. Three requests
    // made during the start thus cost one creation and get three answers, in the order they came.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& ready : waiting) {
        if (m_environment) {
            ready(m_environment.get());
        } else {
            ready(std::unexpected(*m_failure));
        }
    }
}

} // namespace shell::win32
