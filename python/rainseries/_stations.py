"""Stations: the compiled class Station (the catalogue's stations, station
files read and written, what a station holds), documented here."""
from . import _rainseries
from ._binding import documents


@documents(_rainseries.Station)
class Station:
    """A weather station: its code (which names the parameter file
    <code>.txt and the series), name, scale factor, class table and daily
    model (classic: monthly parameters from a parameter file; markov: held
    by the station). Made by Station.builtin, Station.from_file or
    fit_observed; generate() and check() take it.
    """

    @staticmethod
    def builtin(n):
        """Returns catalogue station n (1 ... 17, as in the interactive program's menu).
        Raises ValueError for any other number.
        """

    @staticmethod
    def from_file(path):
        """Reads a station file (TOML: code, name, scale, classes, params, source,
        model, [markov]). generate() then reads the parameter file it names, or
        generates the markov model the file holds. Raises ValueError
        naming the file, line, key and reason when the file cannot be used;
        a class table whose shares do not sum to about 1 gives a UserWarning.
        """

    def save(self, path):
        """Writes the station to the station file `path` (NAME.toml), exactly as
        `rainseries-fit observed RECORD -o NAME.toml` writes it: for the markov model
        one file holding the parameters; for the classic model first the parameter
        file NAME.txt beside it, then the station file naming it. Each file appears
        whole or not at all. Afterwards `file` (and `params`) name what was written.
        The station's code stays as it is (it need not be NAME).

        Raises ValueError for a path not ending in .toml or a station that holds no
        model of its own (a catalogue station or a classic station file: its
        parameter file is already there); OSError when a file cannot be written.
        """

    @property
    def params(self):
        """The parameter file a station file names (a pathlib.Path), or None for a
        catalogue station.
        """

    @property
    def number(self):
        """Catalogue menu number 1 ... 17; 0 for a station outside the catalogue."""

    @property
    def code(self):
        """Station code: names the parameter file <code>.txt and the output files."""

    @property
    def name(self):
        """Station name, for people."""

    @property
    def scale(self):
        """Factor applied to every wet-day amount."""

    @property
    def classes(self):
        """Target shares of years in the ten 100-mm classes of annual rainfall
        ([0, 100), [100, 200), ... [900, 1000) mm) as a list of ten floats, or None
        when the station checks no annual distribution.
        """

    @property
    def quota(self):
        """How the class table takes years: "capped" (a class takes years while below its
        share; the catalogue's rule) or "stratified" (each class's count drawn before
        the series so that its expectation is the share times the years).
        """

    @property
    def source(self):
        """Where the parameters come from (free text; may be empty)."""

    @property
    def model(self):
        """The daily model: "classic" (the program's own, from monthly parameters) or
        "markov" (a Markov chain of wet days per month with gamma or mixture amounts).
        """

    @property
    def markov(self):
        """The markov model's parameters as a dict (family, tail ("none" or "gpd"),
        order (1 or 2), threshold, year_cv, year_rho, month_sd, month_rho, tail_shape
        with a tail, and months: twelve dicts of p_wet_dry, p_wet_wet, with order 2
        p_wet_dry_dry, p_wet_dry_wet, p_wet_wet_dry and p_wet_wet_wet, shape and scale
        or weight, mean1 and mean2, with a tail tail_from and tail_scale, limit), or
        None for a station of the classic model.
        """

    @property
    def file(self):
        """The station file this station was read from or last saved to (a pathlib.Path),
        or None.
        """

    @property
    def fit_report(self):
        """For a station of fit_observed: the report rainseries-fit observed prints of the
        fit (text); None otherwise.
        """
