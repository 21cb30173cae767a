"""How the package's modules give the compiled bindings (rainseries._rainseries)
their documentation: each declares a public function or class in Python, its
signature and docstrings, and the decorators here put the declaration on the
compiled work.

The compiled functions check and convert their arguments themselves, so a
function of the package passes its arguments on exactly as given: a call the
bindings cannot take raises their TypeError, worded as they word it. The
bindings' warnings name the line that called the package's function (its
frame here is the one they skip).
"""
import functools
import inspect


def calls(compiled):
    """The function this decorates is a declaration (a signature and a docstring,
    no body): it becomes a function of that name, signature and documentation
    that calls `compiled` with its arguments as they are given."""

    def decorate(declared):
        def call(*args, **kwargs):
            return compiled(*args, **kwargs)

        functools.update_wrapper(call, declared)
        call.__module__ = __package__  # where users find it: rainseries
        # What it calls; inspect.signature and help() show the declared signature.
        call.__wrapped__ = compiled
        call.__signature__ = inspect.signature(declared)
        return call

    return decorate


def documents(compiled):
    """The class this decorates is a declaration of the compiled class `compiled`
    (its docstring, and of some of its members the signature and docstring):
    puts the documentation on the compiled class and returns that class. A
    declared property gives the compiled property its docstring; a declared
    method or static method becomes one that calls the compiled one (see calls).
    Raises AttributeError for a declared member the compiled class lacks,
    TypeError for one it has as another kind (a property, a static method or
    an instance method)."""

    def decorate(declared):
        compiled.__doc__ = declared.__doc__
        for name, member in vars(declared).items():
            if name.startswith("__"):
                continue
            if name not in vars(compiled):
                raise AttributeError("%s has no member %s to document" % (compiled.__name__, name))
            have = vars(compiled)[name]
            if isinstance(member, property) != isinstance(have, property) or \
                    isinstance(member, staticmethod) != isinstance(have, staticmethod):
                raise TypeError("%s.%s is declared as another kind of member" % (compiled.__name__, name))
            if isinstance(member, property):
                have.__doc__ = member.__doc__
            elif isinstance(member, staticmethod):
                setattr(compiled, name, staticmethod(calls(have.__func__)(member.__func__)))
            else:
                # The compiled function an instance method holds, which takes the instance first.
                setattr(compiled, name, calls(have.__func__)(member))
        return compiled

    return decorate
