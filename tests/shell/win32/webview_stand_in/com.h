#pragma once

// The stand-in's COM objects: a reference owner, objects of ours on the SDK's declarations (the
// methods they do not override answer E_NOTIMPL, unimplemented.h), and the program's event
// handlers held per event.

#include "tests/shell/win32/webview_stand_in/runtime.h"
#include "unimplemented.h"

#include <atomic>
#include <utility>
#include <vector>

namespace stand_in {

template <typename T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns.
    explicit Ref(T* pointer) : m_pointer(pointer) {}
    static Ref retain(T* pointer) {
        if (pointer != nullptr) {
            pointer->AddRef();
        }
        return Ref(pointer);
    }
    Ref(const Ref& other) : m_pointer(other.m_pointer) {
        if (m_pointer != nullptr) {
            m_pointer->AddRef();
        }
    }
    Ref(Ref&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~Ref() { reset(); }
    void reset() {
        if (T* old = std::exchange(m_pointer, nullptr)) {
            old->Release();
        }
    }
    T* get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    // Hands a new reference to the caller's out parameter.
    HRESULT give(T** out) const {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = m_pointer;
        if (m_pointer != nullptr) {
            m_pointer->AddRef();
        }
        return S_OK;
    }

private:
    T* m_pointer = nullptr;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// An object of ours that implements the interface and those it derives from.
template <typename Interface>
class Object : public Unimplemented<Interface> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        bool known = IsEqualIID(wanted, IID_IUnknown) != FALSE;
        for (const IID* id : Unimplemented<Interface>::interface_ids) {
            known = known || IsEqualIID(wanted, *id) != FALSE;
        }
        if (!known) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_count;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<ULONG> m_count{1};
};

#pragma GCC diagnostic pop

// A new object of ours, owned by the reference returned.
template <typename T, typename... Arguments>
Ref<T> make(Arguments&&... arguments) {
    return Ref<T>(new T(std::forward<Arguments>(arguments)...));
}

// The handlers the program added for one event, each with its token.
template <typename Handler>
class Handlers {
public:
    explicit Handlers(const char* event) : m_event(event) {}

    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) {
            return E_POINTER;
        }
        token->value = ++next_token();
        m_handlers.emplace_back(token->value, Ref<Handler>::retain(handler));
        Runtime::get().record(
            json{{"call", std::string("add_") + m_event}, {"token", token->value}});
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token) {
        std::size_t removed = 0;
        std::erase_if(m_handlers, [&](const auto& entry) {
            return entry.first == token.value && ++removed > 0;
        });
        Runtime::get().record(json{{"call", std::string("remove_") + m_event},
                                   {"token", token.value},
                                   {"known", removed > 0}});
        return S_OK;
    }
    // Calls every handler (those added while it runs wait for the next time).
    template <typename... Arguments>
    void fire(Arguments... arguments) {
        const Delivering delivering(m_event);
        const auto handlers = m_handlers;
        for (const auto& entry : handlers) {
            entry.second->Invoke(arguments...);
        }
    }
    std::size_t size() const { return m_handlers.size(); }
    // The runtime lets go of every handler when the web view closes.
    void clear() { m_handlers.clear(); }

private:
    static std::int64_t& next_token() {
        static std::int64_t token = 0;
        return token;
    }

    const char* m_event;
    std::vector<std::pair<std::int64_t, Ref<Handler>>> m_handlers;
};

// Carries out the scripted outcome of an asynchronous call and returns what the call returns: the
// completion, when one comes, is called later from the message loop, with the scripted failure
// or, on success, by succeed(handler). A call without a handler only returns.
template <typename Handler, typename Succeed>
HRESULT complete_later(const Outcome& outcome, Handler* handler, Succeed succeed) {
    if (outcome.kind == Outcome::Kind::ReturnAtOnce) {
        return outcome.result;
    }
    if (outcome.kind == Outcome::Kind::Never || outcome.kind == Outcome::Kind::Held ||
        handler == nullptr) {
        return S_OK;
    }
    Runtime::get().later([completed = Ref<Handler>::retain(handler), outcome, succeed] {
        if (outcome.kind == Outcome::Kind::CompleteWithError) {
            completed->Invoke(outcome.result, nullptr);
        } else {
            succeed(completed.get());
        }
    });
    return S_OK;
}

} // namespace stand_in
