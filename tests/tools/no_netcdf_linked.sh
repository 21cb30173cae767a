#!/usr/bin/env bash
# rainseries-batch starts without NetCDF: neither the shared libraries it loads
# at start (ldd) nor, without ldd, those its dynamic section names (readelf -d)
# include NetCDF or HDF5; its plugin loads them when NetCDF is written.
# Skipped (77) where neither tool is installed.
#
#   no_netcdf_linked.sh RAINSERIES_BATCH
set -euo pipefail
program=$1
if command -v ldd >/dev/null; then
    libraries=$(ldd "$program")
    how="ldd"
elif command -v readelf >/dev/null; then
    libraries=$(readelf -d "$program" | grep NEEDED)
    how="readelf -d (direct dependencies only)"
else
    echo "no_netcdf_linked.sh: skipped: neither ldd nor readelf is installed"
    exit 77
fi
if grep -Ei 'netcdf|hdf5' <<<"$libraries"; then
    echo "no_netcdf_linked.sh: error: $program loads NetCDF or HDF5 at start ($how)" >&2
    exit 1
fi
echo "no_netcdf_linked.sh: $(grep -c . <<<"$libraries") libraries ($how), none of NetCDF or HDF5"
