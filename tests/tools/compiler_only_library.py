"""The library's generation part builds with a C++ compiler alone.

Walks the sources of the rainseries_library target as src/CMakeLists.txt
first lists them (before the optional parts are added) and every project
header they include, and fails on an include of a library that only the
optional parts may use: Boost, Eigen, NLopt, toml++ or NetCDF. The compiler
would find such a header wherever it is installed, as on the machines that
build everything, so only a build on a bare machine would show it.

    compiler_only_library.py SOURCE_DIR
"""
import os
import re
import sys

OPTIONAL = ("boost/", "Eigen/", "nlopt", "toml++", "netcdf")
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')


def base_sources(root):
    text = open(os.path.join(root, "src", "CMakeLists.txt"), encoding="utf-8").read()
    listed = re.search(r"add_library\(rainseries_library STATIC(.*?)\)", text, re.S)
    if listed is None:
        sys.exit("compiler_only_library.py: error: no rainseries_library in src/CMakeLists.txt")
    return [os.path.join("src", name) for name in listed.group(1).split()]


def main():
    root = sys.argv[1]
    seen = set()
    faults = []

    def walk(path, chain):
        if path in seen:
            return
        seen.add(path)
        with open(os.path.join(root, path), encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                found = INCLUDE.match(line)
                if not found:
                    continue
                kind, name = found.groups()
                if name.startswith(OPTIONAL):
                    faults.append(" <- ".join([f"{path}:{number} includes {name}"] + chain))
                if kind != '"':
                    continue
                for base in (os.path.dirname(path), "src", "include"):
                    header = os.path.normpath(os.path.join(base, name))
                    if os.path.isfile(os.path.join(root, header)):
                        walk(header, [path] + chain)
                        break

    sources = base_sources(root)
    for source in sources:
        walk(source, [])
    for fault in faults:
        print(f"compiler_only_library.py: error: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"compiler_only_library.py: {len(sources)} sources and {len(seen) - len(sources)} "
          "headers of the library's generation part include no optional library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
