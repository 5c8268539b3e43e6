#pragma once

// The little of COM the web view needs: an owner of interface references, and objects of our own
// (event handlers, options) that the runtime holds references to.

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace shell::win32 {

// Owns one reference to a COM interface and releases it when dropped or replaced.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller owns.
    explicit ComRef(T* pointer) : m_pointer(pointer) {}
    ComRef(const ComRef& other) : m_pointer(other.m_pointer) {
        if (m_pointer != nullptr) {
            m_pointer->AddRef();
        }
    }
    ComRef(ComRef&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~ComRef() { reset(); }

    // A new reference of the caller's own to an interface someone else owns.
    static ComRef retain(T* pointer) {
        if (pointer != nullptr) {
            pointer->AddRef();
        }
        return ComRef(pointer);
    }

    void reset() {
        if (T* old = std::exchange(m_pointer, nullptr)) {
            old->Release();
        }
    }
    // Where a call that gives out a reference writes it; the old one is released first.
    T** put() {
        reset();
        return &m_pointer;
    }
    T* get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // The object's interface of the other kind, or nothing when it has none.
    template <typename Other>
    ComRef<Other> query(const IID& iid) const {
        ComRef<Other> other;
        if (m_pointer != nullptr) {
            m_pointer->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
        }
        return other;
    }

private:
    T* m_pointer = nullptr;
};

// The reference count of an object of our own; it deletes itself at the last release.
class ComCounted {
protected:
    ComCounted() = default;
    virtual ~ComCounted() = default;

    ULONG add_reference() { return ++m_count; }
    ULONG release_reference() {
        const ULONG left = --m_count;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<ULONG> m_count{1};
};

// An event or completion handler of the runtime: one interface whose only method, Invoke, calls
// the function. The runtime calls it on the thread that made the web view (the main thread).
// The signature of Invoke is the interface's own (64-bit Windows has one calling convention).
template <typename Interface, const IID& iid, typename Function,
          typename Signature = decltype(&Interface::Invoke)>
class Callback;

// COM interfaces have no virtual destructor by design: their objects are released, never deleted
// through the interface, and ours delete themselves through ComCounted's virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface, const IID& iid, typename Function, typename... Arguments>
class Callback<Interface, iid, Function, HRESULT (Interface::*)(Arguments...)> final
    : public Interface,
      private ComCounted {
public:
    explicit Callback(Function function) : m_function(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(wanted, IID_IUnknown) || IsEqualIID(wanted, iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return release_reference(); }
    // The runtime that calls Invoke is no C++: an exception must not unwind into it. A handler
    // that throws has failed, and says so the way COM does.
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) noexcept override {
        try {
            return m_function(arguments...);
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    Function m_function;
};
#pragma GCC diagnostic pop

// A new handler for the interface, owned by the reference returned.
template <typename Interface, const IID& iid, typename Function>
ComRef<Interface> make_callback(Function function) {
    return ComRef<Interface>(new Callback<Interface, iid, Function>(std::move(function)));
}

// A copy of the text in memory the runtime frees with CoTaskMemFree, as COM's getters return
// text; nullptr when there is no memory.
inline wchar_t* co_task_copy(std::wstring_view text) {
    auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) {
        text.copy(copy, text.size());
        copy[text.size()] = L'\0';
    }
    return copy;
}

// An HRESULT as the system writes it (0x80070002), for error messages.
inline std::string hresult_text(HRESULT result) {
    char code[16] = {};
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return code;
}

// Text the runtime gave out, freed with CoTaskMemFree.
class CoTaskText {
public:
    CoTaskText() = default;
    CoTaskText(const CoTaskText&) = delete;
    CoTaskText& operator=(const CoTaskText&) = delete;
    ~CoTaskText() { ::CoTaskMemFree(m_text); }
    wchar_t** put() {
        ::CoTaskMemFree(std::exchange(m_text, nullptr));
        return &m_text;
    }
    std::wstring_view view() const { return m_text != nullptr ? m_text : L""; }

private:
    wchar_t* m_text = nullptr;
};

} // namespace shell::win32
