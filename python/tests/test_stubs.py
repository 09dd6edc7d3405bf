"""The type stubs describe the functions the package has, with the same parameters."""

import ast
import inspect
import pathlib

import recio


def stub_definitions():
    package = pathlib.Path(recio.__file__).parent
    assert (package / "py.typed").exists()
    tree = ast.parse((package / "__init__.pyi").read_text())
    return {node.name: node for node in tree.body
            if isinstance(node, (ast.FunctionDef, ast.ClassDef))}


def parameters(arguments):
    """(name, kind, has a default) of each parameter of a stub's ast.arguments."""
    positional = arguments.posonlyargs + arguments.args
    defaults = [False] * (len(positional) - len(arguments.defaults)) + [True] * len(
        arguments.defaults)
    result = [(a.arg, "positional", d) for a, d in zip(positional, defaults)]
    result += [(a.arg, "keyword", d is not None)
               for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return result


def runtime_parameters(function):
    kinds = {inspect.Parameter.POSITIONAL_OR_KEYWORD: "positional",
             inspect.Parameter.KEYWORD_ONLY: "keyword"}
    return [(p.name, kinds[p.kind], p.default is not inspect.Parameter.empty)
            for p in inspect.signature(function).parameters.values()]


def test_stubs_match_the_package():
    stubs = stub_definitions()
    for name in recio.__all__:
        value = getattr(recio, name)
        if inspect.isfunction(value):
            assert name in stubs, name
            assert parameters(stubs[name].args) == runtime_parameters(value), name
        elif inspect.isclass(value):
            assert name in stubs, name
            init = next(n for n in stubs[name].body
                        if isinstance(n, ast.FunctionDef) and n.name == "__init__")
            assert parameters(init.args)[1:] == runtime_parameters(value.__init__)[1:], name
        assert value.__doc__ or not callable(value), f"{name} has no docstring"
