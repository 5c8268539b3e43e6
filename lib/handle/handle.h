#pragma once

// One owner type for every handle a C library gives out: GLib objects in the GTK backend, ICU's
// IDNA objects in lib/url, PCRE2's compiled expressions in lib/url_pattern, X displays in tests.

#include <utility>

namespace handle {

// Owns one reference (or the one copy) of a C handle and gives it back with Release when it is
// dropped or replaced. Release is the C library's own function (g_object_unref, uidna_close, ...).
template <typename T, auto Release>
class Handle {
public:
    Handle() = default;
    // Takes over a reference the caller owns.
    explicit Handle(T* pointer) : m_pointer(pointer) {}
    Handle(Handle&& other) noexcept : m_pointer(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    T* get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    T* release() { return std::exchange(m_pointer, nullptr); }
    void reset(T* pointer = nullptr) {
        if (T* old = std::exchange(m_pointer, pointer)) {
            Release(old);
        }
    }
    // For out-parameters such as GError**: releases what is held, then lets the callee fill it.
    T** out() {
        reset();
        return &m_pointer;
    }

private:
    T* m_pointer = nullptr;
};

} // namespace handle
