#!/usr/bin/env python3
"""A stress test of a station: a 5 x 5 grid of changes (wet-day share x mean
wet-day amount), 100 series x 30 years of each, written as one NetCDF file with
`scenario` and `realization` dimensions, and a picture of two statistics over
the grid: the mean annual total and the 20-year dry spell (the longest dry
spell of a year, exceeded in one year out of 20).

    PYTHONPATH=build/python python3 scripts/stress-test.py STATION.toml OUT.nc PICTURE.png

Needs the rainseries module, numpy, xarray (with netCDF4) and matplotlib.
"""
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import xarray as xr  # noqa: E402

import rainseries  # noqa: E402

WET_DAYS = [-20, -10, 0, 10, 20]       # % change of the wet-day share
WET_DAY_MEAN = [-10, 0, 10, 20, 30]    # % change of the mean wet-day amount
SERIES, YEARS, SEED = 100, 30, 1


def longest_dry_spell(days):
    """The longest run of dry days of each year: days (..., 365) -> (...)."""
    dry = days <= 0
    run = np.zeros(dry.shape[:-1], dtype=np.int32)
    longest = np.zeros_like(run)
    for d in range(dry.shape[-1]):
        run = np.where(dry[..., d], run + 1, 0)
        longest = np.maximum(longest, run)
    return longest


def main(station_file, netcdf, picture):
    start = time.monotonic()
    base = rainseries.Station.from_file(station_file)
    stations, names = [], []
    for w in WET_DAYS:
        for a in WET_DAY_MEAN:
            name = f"wet_days{w:+d}_mean{a:+d}"
            # 10,000 solving years per scenario: targets within 2 % or their spread.
            stations.append(rainseries.perturb(base, wet_days=w, wet_day_mean=a, name=name,
                                               years=10000))
            names.append(name)
    solved = time.monotonic()
    pr = rainseries.generate(stations, YEARS, SERIES, SEED)  # (scenario, realization, year, day)
    data = xr.Dataset(
        {"pr": (("scenario", "realization", "year", "day"), pr,
                {"units": "mm d-1", "long_name": "daily precipitation"})},
        coords={"scenario": names,
                "wet_days_change": ("scenario", np.repeat(WET_DAYS, len(WET_DAY_MEAN)),
                                    {"units": "%"}),
                "wet_day_mean_change": ("scenario", np.tile(WET_DAY_MEAN, len(WET_DAYS)),
                                        {"units": "%"}),
                "realization": np.arange(SERIES), "year": np.arange(1, YEARS + 1),
                "day": np.arange(1, 366)},
        attrs={"title": f"stress test of {base.code}: wet-day share x mean wet-day amount",
               "source": f"rainseries {rainseries.__version__}, seed {SEED}"})
    data.to_netcdf(netcdf)
    written = time.monotonic()

    totals = pr.sum(axis=-1).mean(axis=(1, 2)).reshape(len(WET_DAYS), len(WET_DAY_MEAN))
    spells = longest_dry_spell(pr).reshape(len(stations), -1)
    spell20 = np.quantile(spells, 1 - 1 / 20, axis=1).reshape(len(WET_DAYS), len(WET_DAY_MEAN))
    fig, axes = plt.subplots(1, 2, figsize=(10, 4.2), constrained_layout=True)
    for ax, values, title, unit in [(axes[0], totals, "mean annual total", "mm"),
                                    (axes[1], spell20, "20-year dry spell", "days")]:
        image = ax.imshow(values, origin="lower", cmap="viridis")
        ax.set_xticks(range(len(WET_DAY_MEAN)), [f"{a:+d}" for a in WET_DAY_MEAN])
        ax.set_yticks(range(len(WET_DAYS)), [f"{w:+d}" for w in WET_DAYS])
        ax.set_xlabel("mean wet-day amount, % change")
        ax.set_ylabel("wet-day share, % change")
        ax.set_title(f"{base.name}: {title}")
        for i in range(len(WET_DAYS)):
            for j in range(len(WET_DAY_MEAN)):
                ax.text(j, i, f"{values[i, j]:.0f}", ha="center", va="center", color="white")
        fig.colorbar(image, ax=ax, label=unit)
    fig.savefig(picture, dpi=90)
    print(f"{len(stations)} scenarios solved in {solved - start:.1f} s; {SERIES} x {YEARS} years "
          f"of each generated and written to {netcdf} in {written - solved:.1f} s; picture: "
          f"{picture}; {time.monotonic() - start:.1f} s in all")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: stress-test.py STATION.toml OUT.nc PICTURE.png")
    main(*sys.argv[1:])
