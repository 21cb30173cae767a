"""The module's documentation: what help() shows, and the Python declarations
of the public functions against the compiled bindings they call.

Needs what test_rainseries.py needs (CTest sets it).
"""
import ast
import inspect
import pydoc

import rainseries
from rainseries import _rainseries


def test_help_shows_the_signatures_and_the_documentation():
    text = pydoc.render_doc(rainseries.generate, renderer=pydoc.plaintext)
    assert "generate(station, years, series=1, seed=None, *, params=None, params_dir=None," in text
    assert "Generates `series` series of `years` years for `station`" in text
    station = pydoc.render_doc(rainseries.Station, renderer=pydoc.plaintext)
    for line in ("save(self, path)", "Writes the station to the station file `path`", "builtin(n)",
                 "Returns catalogue station n", "fit_report", "For a station of fit_observed"):
        assert line in station
    package = pydoc.render_doc(rainseries, renderer=pydoc.plaintext)
    assert "Quality control of the observed record at `path`" in package  # check_record
    assert "A series was given up" in package  # StallError


# ---- The declarations against the bindings -----------------------------------

def compiled_parameters(function):
    """The parameters of a compiled function as its signature line names them:
    (name, keyword only, default or inspect.Parameter.empty)."""
    line = function.__doc__.splitlines()[0]
    inside = line[line.index("(") + 1:line.rindex(") -> ")]
    items, depth, start = [], 0, 0
    for i, c in enumerate(inside + ","):
        depth += c == "["
        depth -= c == "]"
        if c == "," and depth == 0:
            items.append(inside[start:i].strip())
            start = i + 1
    parameters, keyword_only = [], False
    for item in items:
        if item == "*":
            keyword_only = True
            continue
        name, _, rest = item.partition(":")
        _, equals, default = rest.partition(" = ")
        parameters.append((name, keyword_only,
                           ast.literal_eval(default) if equals else inspect.Parameter.empty))
    return parameters


def declared_parameters(function):
    """The same of a function the package declares (its missing=() is [] there)."""
    return [(p.name, p.kind == p.KEYWORD_ONLY,
             list(p.default) if isinstance(p.default, tuple) else p.default)
            for p in inspect.signature(function).parameters.values()]


def test_every_binding_is_declared_with_the_signature_it_has():
    compiled = {n for n in vars(_rainseries) if not n.startswith("_")}
    assert compiled == set(rainseries.__all__) - {"ensemble"}
    assert rainseries.Station is _rainseries.Station and rainseries.StallError is _rainseries.StallError
    functions = {n: getattr(rainseries, n) for n in compiled if not inspect.isclass(getattr(rainseries, n))}
    for name, member in vars(rainseries.Station).items():
        if isinstance(member, property):
            assert len(member.__doc__) > 20, name
        elif not name.startswith("__"):
            functions["Station." + name] = getattr(rainseries.Station, name)
    assert len(functions) == 8
    for name, function in functions.items():
        # A declaration over the compiled function of its name, with its parameters.
        assert inspect.isbuiltin(function.__wrapped__), name
        assert function.__wrapped__.__name__ == name.rpartition(".")[2]
        assert declared_parameters(function) == compiled_parameters(function.__wrapped__), name
