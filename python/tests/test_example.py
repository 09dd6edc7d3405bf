"""The worked example of docs/python.md runs on the example run's files, and the page shows
the example file as it is."""

import re
import shutil
import subprocess
import sys

import numpy

import recio


def test_example_runs_on_the_example_files(source_dir, programs, tmp_path):
    subprocess.run([source_dir / "examples" / "run-example.sh", programs["mkbnd"],
                    programs["rsum"], tmp_path], check=True, capture_output=True)
    done = subprocess.run([sys.executable, source_dir / "examples" / "python" / "tables.py",
                           tmp_path], check=True, capture_output=True, text=True)
    assert "fort.1: 400 pairs, norm 1.000000" in done.stdout
    assert "set 1: 1000 points, volume 1.0000, rms 1.7321" in done.stdout
    assert "set 2: 4000 points, volume 1.0000, rms 6.4807" in done.stdout
    pairs = recio.loadtxt(tmp_path / "fort.1")
    numpy.testing.assert_array_equal(recio.loadtxt(tmp_path / "density.dat")[:, 1],
                                     pairs[:, 1] ** 2)
    if shutil.which("gnuplot"):
        assert (tmp_path / "tables.png").read_bytes().startswith(b"\x89PNG")


def test_the_page_shows_the_example_file(source_dir):
    page = (source_dir / "docs" / "python.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", page, re.S)
    example = (source_dir / "examples" / "python" / "tables.py").read_text()
    assert example in blocks
