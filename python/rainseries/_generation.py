"""Generation: generate(), and StallError, raised when a series is given up."""
from . import _rainseries
from ._binding import calls, documents


@documents(_rainseries.StallError)
class StallError:
    """A series was given up: ten million candidate years in a row were rejected because
    the station's parameters do not reach the annual classes still open.
    """


@calls(_rainseries.generate)
def generate(station, years, series=1, seed=None, *, params=None, params_dir=None,
             return_seed=False, weather=False, first_index=0, streams="sequential"):
    """Generates `series` series of `years` years for `station` and returns them as a
    numpy float32 array of shape (series, years, 365): daily amounts in mm, the years
    of a series in the order rainseries-batch writes them (shuffled), the days in
    the model's 365-day calendar. With the same station and seed the values are
    exactly those of `rainseries-batch --seed SEED` (series i is file <code>_i_rain.txt).

    The monthly parameters are read from `params` (a file path) when given, else
    from the file a station file names, else from <code>.txt in the folder
    `params_dir`, else from <code>.txt in the working folder, as rainseries-batch
    does. seed=None draws a fresh seed from the system's random device;
    return_seed=True returns (array, seed) so that a run can be repeated. The
    interpreter lock is released while the series are generated; Ctrl-C
    (KeyboardInterrupt) is seen between series and every 65536 candidate years,
    and then stops the run at once, returning nothing.

    A station of the markov model (a station file with model = "markov", or a
    markov fit of fit_observed) generates that model and reads no parameter file
    (params= and params_dir= are then refused), exactly as rainseries-batch
    --station-file does. A classic station of fit_observed not yet saved uses its
    fitted parameters, held in memory, unless params= is given.

    Raises ValueError for years below 1, a negative series count, a seed outside
    0 ... 2**64-1 or a malformed parameter file; FileNotFoundError when the
    parameter file cannot be read; StallError when a series is given up;
    MemoryError when the daily matrix cannot be had.

    A list of stations (the stations of a stress test, say) gives an array of shape
    (stations, series, years, 365), every station run with the same seed.

    weather=True, for a station with a weather model (a station file with
    [temperature] and [radiation]), returns a dict of four float32 arrays of that
    shape instead: rain (mm), tmax and tmin (daily maximum and minimum temperature,
    degrees C) and srad (radiation, MJ m-2 day-1), day for day beside the rain and
    exactly the values of the tmax_c, tmin_c and srad_mj columns of
    `rainseries-batch --format csv --seed SEED` (to the files' tenth); the rain is
    the same as without them. Raises ValueError for a station without a weather
    model.

    streams="independent" gives each series a random stream of its own, seeded from
    the seed and the series' index (rainseries-batch --streams independent): series
    first_index, first_index + 1, ... are then those of the whole ensemble, whichever
    are generated together, so chunks of an ensemble can be generated apart (on
    other cores, processes or machines) and put together. The default,
    "sequential", is the one stream of rainseries-batch's default; first_index then
    only numbers the series.
    """
