#pragma once

// One owner for every GLib, GObject, GTK and WebKit handle of the backend.

#include "shell/core/types.h"

#include <glib-object.h>
#include <utility>

namespace shell::gtk {

// Owns one reference (or the one copy) of a C handle and gives it back with Release.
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

template <typename T>
using ObjectHandle = Handle<T, g_object_unref>;
using ErrorHandle = Handle<GError, g_error_free>;
using StringHandle = Handle<char, g_free>;

// A new reference on an object someone else owns.
template <typename T>
ObjectHandle<T> retain(T* object) {
    return ObjectHandle<T>(static_cast<T*>(g_object_ref(object)));
}

// Takes the floating reference of a new GInitiallyUnowned object (a widget) as our own.
template <typename T>
ObjectHandle<T> adopt_floating(T* object) {
    return ObjectHandle<T>(static_cast<T*>(g_object_ref_sink(object)));
}

// GLib's errors become the shell's at the edge of the backend.
inline Error to_error(const GError* error, const char* what) {
    return Error{std::string(what) + ": " + (error != nullptr ? error->message : "unknown error")};
}

// Connects a typed handler to a signal; GLib stores every handler as a bare function pointer.
template <typename Function>
gulong connect_signal(gpointer instance, const char* signal, Function* handler, gpointer data) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data,
                                 nullptr, GConnectFlags{});
}

} // namespace shell::gtk
