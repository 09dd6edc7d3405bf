import os
from typing import IO, Any, Union

import numpy
import numpy.typing

Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, IO[bytes]]
Target = Union[str, os.PathLike[str], os.PathLike[bytes], IO[bytes], IO[str]]
Real = Union[int, float, numpy.floating[Any], numpy.integer[Any]]
FloatType = Union[type[numpy.float64], type[numpy.float32], numpy.dtype[Any], str]

default_max_values: int

class ParseError(ValueError):
    line: int
    column: int
    item: str
    def __init__(self, message: str, line: int = ..., column: int = ..., item: str = ...) -> None: ...

class BoundState:
    title: str
    points: int
    step: float
    flag: int
    values: numpy.typing.NDArray[numpy.float64]
    zeros: numpy.typing.NDArray[numpy.float64]
    def __init__(
        self,
        title: str,
        points: int,
        step: float,
        flag: int,
        values: numpy.typing.NDArray[numpy.float64],
        zeros: numpy.typing.NDArray[numpy.float64],
    ) -> None: ...

def read(
    source: Source, *, dtype: FloatType = ..., max_values: int | None = ...
) -> numpy.typing.NDArray[numpy.floating[Any]]: ...
def loadtxt(
    source: Source,
    *,
    columns: int | None = ...,
    dtype: FloatType = ...,
    skip_rows: int = ...,
    max_rows: int | None = ...,
) -> numpy.typing.NDArray[numpy.floating[Any]]: ...
def read_bound_state(source: Source) -> BoundState: ...
def read_plot_sets(
    source: Source, *, dtype: FloatType = ...
) -> list[numpy.typing.NDArray[numpy.floating[Any]]]: ...
def shortest(x: Real) -> str: ...
def format(values: numpy.typing.ArrayLike, layout: str | None = ...) -> str: ...
def savetxt(target: Target, values: numpy.typing.ArrayLike, layout: str | None = ...) -> None: ...
