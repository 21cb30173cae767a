"""The Python module rainseries, built with CMake from the repository around
this folder:

    pip install --no-build-isolation ./python

setuptools drives the build (Debian packages no scikit-build-core): build_ext
configures the repository with the module on and the tools and tests off,
builds the CMake target rainseries_python with the interpreter that runs pip,
and copies the compiled bindings (rainseries._rainseries) into the wheel beside
the package's Python files (rainseries/). ensemble() needs Dask and xarray
(extra "dask"), imported only when it is called. Needs cmake (3.25 or later), a C++20
compiler, pybind11 (pybind11-dev), the Python headers (python3-dev), toml++
(libtomlplusplus-dev) and numpy. The build's jobs: CMAKE_BUILD_PARALLEL_LEVEL,
else one per core.
"""
import os
import pathlib
import re
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent.parent


def project_version():
    """The version of the CMake project, which the module reports too."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(rainseries\s+VERSION\s+([0-9.]+)", text)
    if match is None:
        raise RuntimeError(f"{ROOT / 'CMakeLists.txt'}: no project(rainseries VERSION ...)")
    return match.group(1)


class CMakeExtension(Extension):
    """A module that a CMake target builds: its sources are CMake's business."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    """Builds each CMakeExtension's target and copies the module where setuptools wants it."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=" + ("Debug" if self.debug else "Release"),
                        "-DRAINSERIES_DEVELOPER_MODE=OFF", "-DRAINSERIES_TOOLS=OFF",
                        "-DRAINSERIES_PYTHON=ON", "-DPython3_EXECUTABLE=" + sys.executable],
                       check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", ext.target, "--parallel", jobs],
                       check=True)
        module = ext.name.replace(".", os.sep) + sysconfig.get_config_var("EXT_SUFFIX")
        built = build / "python" / module
        if not built.is_file():
            raise RuntimeError(f"the CMake build made no {built}")
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(destination))


setup(
    name="rainseries",
    version=project_version(),
    description="Synthetic daily rainfall series for weather stations",
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"dask": ["dask[array]", "distributed", "xarray"]},
    packages=["rainseries"],
    ext_modules=[CMakeExtension("rainseries._rainseries", target="rainseries_python")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
