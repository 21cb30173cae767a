#!/usr/bin/env bash
# Installs the Python module as its users do, with pip from a copy of the
# repository into a scratch virtual environment (its numpy the system's,
# --system-site-packages; no network), and checks that `import rainseries`
# there loads the installed package (its bindings and Python files) and
# generates, bit for bit, what the build tree's package generates.
#
#   pip_install.sh PYTHON SOURCE_DIR BUILT_PACKAGE_PARENT_DIR
#
# Exit status 77 (skipped) only where PYTHON cannot make a virtual environment
# with pip (Debian python3-venv and python3-pip missing).
set -euo pipefail
python=$1 source=$2 built=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset PYTHONPATH

if ! "$python" -m venv --system-site-packages "$scratch/venv" >"$scratch/venv.log" 2>&1 ||
   ! "$scratch/venv/bin/python" -m pip --version >/dev/null 2>&1; then
    cat "$scratch/venv.log"
    echo "pip_install.sh: skipped: $python cannot make a virtual environment with pip" \
         "(install python3-venv and python3-pip)"
    exit 77
fi

# A copy of the repository as a fresh clone has it: pip builds in the tree it
# is given, and the source tree stays as it is.
mkdir "$scratch/repository"
tar -C "$source" --anchored --exclude='./build*' --exclude=./.git --exclude=./run \
    --exclude=./python/build --exclude='./python/*.egg-info' -cf - . |
    tar -C "$scratch/repository" -xf -
"$scratch/venv/bin/python" -m pip install --no-build-isolation --no-index \
    "$scratch/repository/python" >"$scratch/pip.log" 2>&1 || { cat "$scratch/pip.log"; exit 1; }

# The same series from both modules, as raw float32 bytes: catalogue station 4
# and the markov station file of the samples.
generate='
import sys, rainseries
samples = sys.argv[1]
windhoek = rainseries.generate(rainseries.Station.builtin(4), 20, 3, seed=42, params_dir=samples)
grandj = rainseries.generate(rainseries.Station.from_file(samples + "/GrandJ.toml"), 20, 3, seed=42)
sys.stdout.buffer.write(windhoek.tobytes() + grandj.tobytes())
'
cd "$scratch"
"$scratch/venv/bin/python" - <<EOF
import os, sys, rainseries, rainseries.dask_ensemble
for module in (rainseries, rainseries._rainseries, rainseries.dask_ensemble):
    here = os.path.realpath(module.__file__)
    assert here.startswith(os.path.realpath(sys.prefix) + os.sep), here + " is not in the virtual environment"
assert callable(rainseries.ensemble) and callable(rainseries.generate)
print("pip_install.sh: rainseries", rainseries.__version__, "from", os.path.dirname(here))
EOF
"$scratch/venv/bin/python" -c "$generate" "$source/samples" >"$scratch/installed.bin"
PYTHONPATH=$built "$python" -c "$generate" "$source/samples" >"$scratch/built.bin"
[ "$(stat -c %s "$scratch/built.bin")" -eq $(((20 * 3 + 20 * 3) * 365 * 4)) ] ||
    { echo "pip_install.sh: error: the build tree's module generated the wrong size" >&2; exit 1; }
cmp "$scratch/installed.bin" "$scratch/built.bin" ||
    { echo "pip_install.sh: error: the installed module generates other values" >&2; exit 1; }
echo "pip_install.sh: the installed module generates the build tree's series bit for bit"
