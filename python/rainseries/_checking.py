"""Checking: check() checks generated series against the model and an observed
record, as rainseries-check does."""
from . import _rainseries
from ._binding import calls


@calls(_rainseries.check)
def check(series, station=None, *, params=None, params_dir=None, observed=None, threshold=0.1,
          observed_format="auto", model=True, observed_date_column=None,
          observed_value_column=None, observed_missing=(), observed_units=None,
          drop_flagged=False):
    """Checks generated series as rainseries-check does and returns its findings.

    series: a numpy array of shape (series, years, 365) such as generate() returns
    (or (years, 365) for one series), or a series file path, or a list of them.
    station: the Station whose scale factor and class table the series were made
    with (None: scale factor 1, no class table, as rainseries-check --no-station).
    The parameters are read from `params` when given, else from the station's
    parameter file as generate() finds it (params_dir too), or taken from a classic
    station of fit_observed. observed: also compare the series with this observed
    record (threshold: its wet-day threshold, mm; observed_format: "auto", "csv" or
    "series"; observed_date_column, observed_value_column, observed_missing and
    observed_units as date_column, ... of fit_observed), as rainseries-check --observed;
    drop_flagged: compare with it without the months and temperatures its quality
    control flags, as --drop-flagged).
    Series files are checked in the order of their paths (as text), whatever the order
    given; arrays follow them in the order given. model=False leaves the check against
    the model's expected values out (only the observed comparison is made). A markov
    station is checked against reference years of its own model, as
    rainseries-check --station-file does.

    Returns a dict:
      rows: list of dicts, one per statistic, the model part first. Every row has
        part ("model" or "observed"), group, name and verdict. Model rows (name as
        the report's verdict line names it, e.g. "wet-day share January") also have
        generated, expected (None when the model gives none), p (None for a bound or
        no test), test, bound, verdict ("ok", "OFF" or "-" when untested) and why
        (the reason when untested); monthly rows month (1-12), spell rows spells,
        season and for the longest range ((low, high) or None). Observed rows have
        unit, observed, generated (mean over blocks), sd, low and high (5% and 95%
        over blocks), z, blocks, verdict ("ok", "weak", "OFF", "-") and
        held_by_fit (the model holds it by construction after a fit to the record).
        Undefined numbers are None.
      model: None with model=False, else a dict of tests, bounds, level, years,
        file_years, station (the report's description), selected, reference_years,
        off (names of the OFF rows).
      observed: None without observed=, else a dict of record_years, complete_years,
        missing_days, generated_years, blocks, unused_years, threshold, season, off
        and weak.
      off: the names of every OFF row; passed: True when there is none (the tool's
        exit status 0).
      text: the text report, as rainseries-check prints it (series from an array
        are named "series 0", "series 1", ...).
    Warnings on the parameters come as UserWarning. The interpreter lock is released
    while files are read and the check runs; Ctrl-C (KeyboardInterrupt) stops the
    simulation of the model's years at once.

    Raises FileNotFoundError when a parameter, series or record file is missing;
    ValueError naming the file (line, value) and reason when one cannot be used,
    for an array of another shape or with a value that is not finite, for params=
    or params_dir= with a markov station, and for too few years for the observed
    comparison.
    """
