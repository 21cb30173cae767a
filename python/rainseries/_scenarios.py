"""Scenarios: perturb() changes a markov station by a climate scenario's targets."""
from . import _rainseries
from ._binding import calls


@calls(_rainseries.perturb)
def perturb(station, *, wet_days=None, wet_day_mean=None, dry_spell=None, p99=None,
            year_cv=None, total=None, classes="shift", transient=False, name="", code=None,
            years=20000, seed=1):
    """Returns a markov station changed by the targets named, each a change in percent
    (a number for every month or twelve, one per month; year_cv one number), as
    `rainseries-fit scenario STATION SCENARIO -o NEW.toml` does with the keys of the
    same names in a scenario file's [change] table. Statistics no target names:
    wet-day share and dry spells held, the 99th percentile moving with the mean
    amount. classes: "shift" (the changed model's class shares) or "drop".
    transient: a ramp from the station's climate in a series' first year to the
    changed one in its last (the years in order, no class table). The
    changed station's fit_report is the scenario's table: per month the station's
    value, target, reached and spread on a verifying sample of `years` years. name:
    the scenario's name; code: the changed station's (default: the station's).

    Raises ValueError for a target no chain can meet (naming the month) or bad
    arguments; RuntimeError (with the table) when a target is missed on the
    verifying sample. The interpreter lock is released; Ctrl-C stops it.
    """
