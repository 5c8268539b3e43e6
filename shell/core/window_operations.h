#pragma once

// The operations of one window, listed once. The window handle (shell::Window), the checked
// public layer of the backend interface (shell::WindowBackend) and the operations every backend
// implements (the protected *_impl members) are all made from this list, so a new operation is
// one line here and its implementation in each backend (whose class declares the
// implementations with SHELL_WINDOW_OPERATION_OVERRIDES).
//
// Each row is X(result type, name, parameter list, argument list).
#define SHELL_WINDOW_OPERATIONS(X)                                                                 \
    X(Result<PhysicalSize>, inner_size, (), ())                                                    \
    X(Result<PhysicalPosition>, outer_position, (), ())                                            \
    X(Result<bool>, is_maximized, (), ())                                                          \
    X(Result<bool>, is_minimized, (), ())                                                          \
    X(Result<bool>, is_visible, (), ())                                                            \
    X(Result<bool>, is_decorated, (), ())                                                          \
    X(Result<bool>, is_fullscreen, (), ())                                                         \
    X(Result<double>, scale_factor, (), ())                                                        \
    X(Result<std::vector<Monitor>>, available_monitors, (), ())                                    \
    X(Result<void>, set_decorations, (bool decorated), (decorated))                                \
    X(Result<void>, set_outer_position, (PhysicalPosition position), (position))                   \
    X(Result<void>, set_inner_size, (PhysicalSize size), (size))                                   \
    X(Result<void>, maximize, (), ())                                                              \
    X(Result<void>, unmaximize, (), ())                                                            \
    X(Result<void>, minimize, (), ())                                                              \
    X(Result<void>, set_fullscreen, (bool fullscreen), (fullscreen))                               \
    /* Maps the window (and takes it out of the minimised state) without asking for focus. */      \
    X(Result<void>, show, (), ())                                                                  \
    /* Raises the window and gives it the keyboard focus. */                                       \
    X(Result<void>, set_focus, (), ())                                                             \
    /* Starts a native move that follows the pointer while the primary button is held. */          \
    X(Result<void>, start_dragging, (), ())

// In a backend's window class: the declarations of its implementations of every listed
// operation, so that a backend states the list only by implementing it.
#define SHELL_WINDOW_OPERATION_OVERRIDE(type, name, parameters, arguments)                         \
    type name##_impl parameters override;
#define SHELL_WINDOW_OPERATION_OVERRIDES SHELL_WINDOW_OPERATIONS(SHELL_WINDOW_OPERATION_OVERRIDE)
