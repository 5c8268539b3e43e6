#pragma once

// The order in which the dynamic loader searches the libraries of WebKit's processes.
//
// A few of the libraries WebKitGTK loads refer to their own exported symbols tens of thousands
// of times (the speech synthesis voice above all). The loader resolves each reference by
// searching every library of the process in load order, where these come late, behind a
// hundred and more others: that search is most of the time a process linked with WebKitGTK
// spends before its main function. Placed first, they are found at once. None of them defines a
// symbol that another library of the process defines too, so every reference resolves to the
// same definition as before (tests/shell/gtk/lookup_order_test.py checks this of the program and
// of WebKit's helper programs).
//
// The program's own executable lists them first among the libraries it needs (see
// shell/gtk/CMakeLists.txt); WebKit's helper processes get them through LD_PRELOAD.
//
// On a machine without a GPU, each web process loads Mesa's software renderer for its GL, and
// with it the renderer's compiler library (LLVM), which refers to its own symbols some nine
// thousand times. Loaded by the driver, it comes after every library of the process, and each
// of those references searches all of them first: as many libraries searched as for all the
// other references of the process together. The web processes get it through LD_PRELOAD too,
// after the libraries above; nothing else does: the network process and this process load no
// GL, and it would cost the network process 20 MiB. It shares definitions with other libraries
// of the process, but only copies of C++ templates and inline functions that any library may
// carry and the loader merges into one, whichever it finds first
// (tests/shell/gtk/lookup_order_test.py checks that too).

#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

// The file names of the libraries to search first, in their order, as the build found them.
std::vector<std::string> libraries_searched_first();

// The LD_PRELOAD value that places the libraries first in the processes WebKit starts: the
// paths this process loaded each one from, in order, joined with ':'. A library this process
// has not loaded is left out; empty when none is loaded. `loaded` lists the paths of this
// process's libraries (see loaded_libraries).
std::string preload_for_web_processes(const std::vector<std::string>& names,
                                      const std::vector<std::string>& loaded);

// The paths of the libraries this process has loaded, in load order.
std::vector<std::string> loaded_libraries();

// The paths of the software renderer's libraries to search first in the web processes, as the
// build found them in the renderer's driver, less those that are not there now.
std::vector<std::string> software_renderer_libraries();

// The LD_PRELOAD value `preload` with `paths` after it, joined with ':'. A path the loader
// would split (a ':' or a space in it) is left out.
std::string preload_with(std::string_view preload, const std::vector<std::string>& paths);

} // namespace shell::gtk
