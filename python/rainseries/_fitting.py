"""Fitting and records: fit_observed() fits a station to an observed record,
check_record() is the record's quality control."""
from . import _rainseries
from ._binding import calls


@calls(_rainseries.fit_observed)
def fit_observed(path, *, threshold=0.1, model="markov", classes=True, name=None, code=None,
                 format="auto", plain_ml=False, title=None, save=None, date_column=None,
                 value_column=None, missing=(), units=None, drop_flagged=False,
                 temperature_units=None, latitude=None, longitude=None, elevation=None):
    """Fits a daily model to the observed record at `path` (a date and a value per line,
    separated by a comma, semicolon or tab, or a series file, as `rainseries-fit
    observed` reads it) and returns the Station.

    date_column, value_column: the columns of the record (a header name or a 1-based
    number, as a str), missing: more values that stand for a missing day, units: the
    values' units ("mm", "cm" or "in"; None: mm, with a warning when they look
    like inches), drop_flagged: fit without the months that quality control flags
    (see check_record), temperature_units: the maximum and minimum temperatures'
    units ("C", "F" or "K"; None: those the columns' names give, else C;
    temperatures no place has in them are refused), as rainseries-fit observed
    --date-column, --value-column, --missing, --units, --drop-flagged and
    --temperature-units.

    latitude, longitude, elevation: the station's place (degrees north, degrees
    east, metres), as --latitude, --longitude and --elevation; with a latitude, a
    record that has maximum and minimum temperature gives the station its
    temperature and radiation beside the rain (a record whose weather cannot be
    fitted gives its rain, with a warning saying why).

    threshold: wet-day threshold, mm. model: "markov" (the Markov chain model; the
    station holds its parameters) or "classic" (the program's own model; the station
    holds its monthly parameters in memory until saved). classes: give the station
    the class table of the record's complete years (False: annual totals are not
    checked). name: the station's name (default: the record's file name without its
    extension). code: the station's code (default: the stem of `save`, else of the
    record's file name). format: "auto", "csv" or "series". plain_ml (classic):
    unconstrained maximum likelihood. title (classic): first line of the parameter
    file. save: a station file NAME.toml to write at once (see Station.save); the
    files are byte for byte those of `rainseries-fit observed RECORD -o NAME.toml
    [--model classic]` with the same options.

    The returned station generates its model with generate(): a markov fit gives
    exactly the series `rainseries-batch --station-file NAME.toml --seed SEED` writes
    of the saved file. Warnings of the fit (months pooled, no class table) come as
    UserWarning. The interpreter lock is released while the record is read and
    fitted; Ctrl-C (KeyboardInterrupt) stops the markov fit's search at once.

    Raises FileNotFoundError/OSError when the record cannot be read; ValueError
    naming the file (and line) when it does not parse or cannot be fitted, and for
    bad arguments; OSError when a file of `save` cannot be written.
    """


@calls(_rainseries.check_record)
def check_record(path, *, threshold=0.1, format="auto", date_column=None, value_column=None,
                 missing=(), units=None, temperature_units=None):
    """Quality control of the observed record at `path` (read as fit_observed reads it),
    as rainseries-fit qc prints it. Returns a dict: read (how the record was read),
    flags (a list of dicts: issue, first and last day, months, chance (None where
    there is none) and evidence), months (every flagged month of rain, "1965-07"),
    temperatures (the Tmax and Tmin values flagged) and text
    (the report). Warnings of reading come as UserWarning. Raises as fit_observed for
    a record that cannot be read.
    """
