"""Writes, from the WebView2 SDK's header, a class for each interface named on the command line
that implements every method of the interface and of the interfaces it derives from (IUnknown
aside) by logging the call as unimplemented and answering E_NOTIMPL. The stand-in's objects derive
from these classes and override what they implement, so every slot of every vtable they hand out
is a method of the SDK's own declaration.

    python3 write_unimplemented.py WebView2.h output.h ICoreWebView2_22 ICoreWebView2Settings9 ...
"""

import re
import sys

INTERFACE = re.compile(
    r'MIDL_INTERFACE\("[0-9a-fA-F-]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n    \};',
    re.S)
METHOD = re.compile(r"virtual\s+(?:/\*.*?\*/\s*)?(\w+)\s+STDMETHODCALLTYPE\s+(\w+)\((.*?)\)\s*=\s*0;",
                    re.S)
COMMENT = re.compile(r"/\*.*?\*/", re.S)


def read_interfaces(header):
    interfaces = {}
    for name, base, body in INTERFACE.findall(header):
        methods = []
        for result, method, parameters in METHOD.findall(body):
            parameters = " ".join(COMMENT.sub("", parameters).split())
            methods.append((result, method, parameters))
        interfaces[name] = (base, methods)
    return interfaces


def chain(interfaces, name):
    """The interface and its ancestors below IUnknown, the most basic first."""
    names = []
    while name in interfaces:
        names.append(name)
        name = interfaces[name][0]
    if name != "IUnknown":
        raise SystemExit(f"{names[-1]} derives from {name}, which the header does not declare")
    return list(reversed(names))


def main():
    header_path, output_path, *wanted = sys.argv[1:]
    with open(header_path, encoding="utf-8", errors="replace") as header:
        interfaces = read_interfaces(header.read())
    lines = [
        "// Written by write_unimplemented.py from the WebView2 SDK's header; not in git.",
        "#pragma once",
        "",
        '#include "tests/shell/win32/webview_stand_in/unimplemented_call.h"',
        "",
        "#pragma GCC diagnostic push",
        '#pragma GCC diagnostic ignored "-Wunused-parameter"',
        '#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"',
        "",
        "namespace stand_in {",
        "",
        "template <typename Interface>",
        "class Unimplemented;",
        "",
    ]
    for name in wanted:
        if name not in interfaces:
            raise SystemExit(f"the header declares no interface {name}")
        names = chain(interfaces, name)
        lines.append("template <>")
        lines.append(f"class Unimplemented<{name}> : public {name} {{")
        lines.append("public:")
        lines.append(f"    // The identifiers of the interface and of those it derives from.")
        iids = ", ".join(f"&IID_{each}" for each in names)
        lines.append(f"    static constexpr const IID* interface_ids[] = {{{iids}}};")
        for each in names:
            for result, method, parameters in interfaces[each][1]:
                if result != "HRESULT":
                    raise SystemExit(f"{each}::{method} returns {result}, not HRESULT")
                lines.append(f"    HRESULT STDMETHODCALLTYPE {method}({parameters}) override {{")
                lines.append(f'        return unimplemented_call("{each}", "{method}");')
                lines.append("    }")
        lines.append("};")
        lines.append("")
    lines += ["} // namespace stand_in", "", "#pragma GCC diagnostic pop", ""]
    text = "\n".join(lines)
    try:
        with open(output_path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(output_path, "w", encoding="utf-8") as output:
        output.write(text)


if __name__ == "__main__":
    main()
