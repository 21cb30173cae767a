"""The module's documentation: what help() shows, the Python declarations of the
public functions against the compiled bindings they call, and the guide's page
on the module (docs/python.md) against the module.

Needs what test_rainseries.py needs (CTest sets it).
"""
import ast
import inspect
import os
import pydoc
import re

import rainseries
from rainseries import _rainseries

README = os.environ["RAINSERIES_README"]
PYTHON_PAGE = os.path.join(os.path.dirname(README), "docs", "python.md")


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


# ---- The guide's page ----------------------------------------------------------

def page_calls():
    """Every `NAME(ARGUMENTS)` of the page whose NAME is a function of the module or
    Station.METHOD: (NAME, [argument, ...])."""
    text = open(PYTHON_PAGE).read()
    for match in re.finditer(r"`((?:Station\.)?\w+)\(([^`]*)\)`", text):
        yield match.group(1), [a.strip() for a in match.group(2).split(",")]


def test_the_guides_page_writes_the_functions_as_the_module_has_them():
    functions = {n: getattr(rainseries, n) for n in rainseries.__all__
                 if not inspect.isclass(getattr(rainseries, n))}
    functions.update({"Station." + n: getattr(rainseries.Station, n) for n in ("builtin", "from_file")})
    problems, written = [], set()
    for name, arguments in page_calls():
        if name not in functions:
            continue
        parameters = list(inspect.signature(functions[name]).parameters.values())
        by_name = {p.name: p for p in parameters}
        text = "%s(%s)" % (name, ", ".join(arguments))
        # A signature leaves parameters out only at its end ("..."); a call anywhere.
        named = [a for a in arguments if a != "..."]
        signature = arguments[:len(named)] == named
        if signature:
            written.add(name)
        places = []
        for argument in named:
            key, equals, value = argument.partition("=")
            if key not in by_name:
                problems.append("%s: no parameter %s" % (text, key))
                continue
            parameter = by_name[key]
            places.append(parameters.index(parameter))
            if not equals and parameter.kind != parameter.POSITIONAL_OR_KEYWORD:
                problems.append("%s: %s is a keyword-only parameter" % (text, key))
            if equals and signature and ast.literal_eval(value) != parameter.default:
                problems.append("%s: %s defaults to %r" % (text, key, parameter.default))
        if signature and places != sorted(places):
            problems.append("%s: not in the order of %s" % (text, inspect.signature(functions[name])))
    assert problems == []
    # Every function of the module is written there with its parameters.
    assert written == set(functions)
