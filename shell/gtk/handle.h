#pragma once

// GLib, GObject, GTK and WebKit handles of the backend, each held by the tree's one owner type.

#include "lib/handle/handle.h"
#include "shell/core/result.h"

#include <glib-object.h>

namespace shell::gtk {

// The tree's owner of C handles (lib/handle), with the GLib releases the backend uses most.
using handle::Handle;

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
    // GLib stores every handler as the generic function type and calls it with its real type.
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data,
                                 nullptr, GConnectFlags{});
}

} // namespace shell::gtk
