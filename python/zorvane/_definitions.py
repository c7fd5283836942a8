"""The definitions zorvane-render and the playground page read too: each command's defaults
(defaults.txt), the presets (presets.txt) and the palettes (palettes.txt).

They are installed with the library, in share/zorvane beside its lib/ (or bin/ on Windows), with
the Debian package python3-zorvane in /usr/share/zorvane, inside the self-contained wheel in
zorvane/definitions, and in this source tree they are tools/zorvane-render/. The first of these
that holds all three is used: inside the package, beside the library it loads, beside the package
as `cmake --install` puts it, the source tree, /usr/share/zorvane.
"""
import os
import threading
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

import numpy as np

FILES = ("defaults.txt", "presets.txt", "palettes.txt")

_lock = threading.Lock()
_cache: Dict[str, Any] = {}


def _places(library: Optional[str]) -> List[Path]:
    here = Path(__file__).resolve().parent
    places = [here / "definitions"]  # the self-contained wheel's
    if library and os.path.sep in library:
        # <prefix>/lib/libzorvane.so.0, or the Windows zip's bin/zorvane.dll.
        places.append(Path(library).resolve().parent.parent / "share" / "zorvane")
    parents = list(here.parents)
    if len(parents) > 3:
        places.append(parents[3] / "share" / "zorvane")  # <prefix>/lib/python3/dist-packages/zorvane
    if len(parents) > 1:
        places.append(parents[1] / "share" / "zorvane")  # the Windows zip's python/zorvane
        places.append(parents[1] / "tools" / "zorvane-render")  # this source tree's python/zorvane
    places.append(Path("/usr/share/zorvane"))
    return places


def directory(library: Optional[str] = None) -> Path:
    """The directory the definitions are read from; OSError listing the places tried."""
    with _lock:
        if "dir" not in _cache:
            tried = []
            for place in _places(library):
                if all((place / name).is_file() for name in FILES):
                    _cache["dir"] = place
                    break
                tried.append(str(place))
            else:
                raise OSError("cannot find Zorvane's definitions (%s); tried %s" % (", ".join(FILES), "; ".join(tried)))
        return _cache["dir"]


def _lines(name: str, library: Optional[str]) -> List[Tuple[int, str]]:
    text = (directory(library) / name).read_text(encoding="utf-8")
    return [(n, line) for n, line in enumerate(text.splitlines(), start=1)
            if line.strip() and not line.lstrip().startswith("#")]


def _ints(text: str) -> Tuple[int, ...]:
    return tuple(int(v) for v in text.split(","))


def keywords(command: str, options: List[str], where: str) -> Dict[str, Any]:
    """zorvane-render options of `command` as the keyword arguments of color() or warp()."""
    kw: Dict[str, Any] = {}
    for i in range(0, len(options) - 1, 2):
        option, value = options[i], options[i + 1]
        if option in ("--seed", "--octaves", "--bits"):
            kw[option[2:]] = int(value)
        elif option == "--type":
            kw["type"] = int(value) if value.isdigit() else value
        elif option in ("--amplitude", "--offset"):
            kw[option[2:]] = int(value) if command == "color" else _ints(value)
        elif option in ("--drift", "--scale"):
            kw[option[2:]] = _ints(value)
        elif option == "--size":
            kw["size"] = tuple(int(v) for v in value.split("x"))
        elif option == "--base":
            kw["source"] = value
        elif option == "--image":
            kw["image"] = value
        elif option == "--palette":
            kw["palette"] = value
        elif option == "--alpha":
            kw["alpha_mode"] = 1 if value == "half" else 0
        elif option == "--key":
            kw["key"] = value
        elif option == "--key-color":
            kw["key_color"] = int(value, 16)
        else:
            raise ValueError("%s: %s has no keyword in Python" % (where, option))
    return kw


def defaults(command: str, library: Optional[str] = None) -> Dict[str, Any]:
    """The defaults of `command` ("color" or "warp") as keyword arguments."""
    key = "defaults:" + command
    if key not in _cache:
        found: Dict[str, Any] = {}
        for number, line in _lines("defaults.txt", library):
            head, _, options = line.partition(" | ")
            if head.strip() == command:
                found = keywords(command, options.split(), "defaults.txt, line %d" % number)
        _cache[key] = found
    return dict(_cache[key])


def presets(library: Optional[str] = None) -> Dict[str, Tuple[str, str, Dict[str, Any]]]:
    """Every preset: name -> (command, description, keyword arguments)."""
    if "presets" not in _cache:
        found = {}
        for number, line in _lines("presets.txt", library):
            head, _, options = line.partition(" | ")
            words = head.split()
            if len(words) < 3 or words[1] not in ("color", "warp"):
                raise ValueError("presets.txt, line %d: expected NAME color|warp DESCRIPTION | OPTIONS" % number)
            found[words[0]] = (words[1], " ".join(words[2:]),
                               keywords(words[1], options.split(), "presets.txt, line %d" % number))
        _cache["presets"] = found
    return dict(_cache["presets"])


def _gradient(stops: List[Tuple[int, Tuple[int, int, int]]]) -> Any:
    """256 RGB entries through the stops, each byte a + (b - a) * t // span truncated toward 0."""
    palette = np.zeros((256, 3), dtype=np.uint8)
    k = 0
    for i in range(256):
        while k + 2 < len(stops) and i > stops[k + 1][0]:
            k += 1
        (at_a, a), (at_b, b) = stops[k], stops[k + 1]
        span = at_b - at_a
        t = min(max(i - at_a, 0), span) if span > 0 else 0
        for c in range(3):
            delta = (b[c] - a[c]) * t
            # Truncated toward zero, as C++ divides.
            step = (abs(delta) // span if delta >= 0 else -(abs(delta) // span)) if span > 0 else 0
            palette[i, c] = a[c] + step
    return palette


def palettes(library: Optional[str] = None) -> Dict[str, Any]:
    """Every built-in palette: name -> (256, 3) uint8 RGB."""
    if "palettes" not in _cache:
        found = {}
        for number, line in _lines("palettes.txt", library):
            words = line.split()
            stops = []
            for word in words[1:]:
                at, _, rgb = word.partition(":")
                value = int(rgb, 16)
                stops.append((int(at), (value >> 16, value >> 8 & 0xFF, value & 0xFF)))
            if len(stops) < 2 or stops[0][0] != 0 or stops[-1][0] != 255:
                raise ValueError("palettes.txt, line %d: expected NAME 0:RRGGBB ... 255:RRGGBB" % number)
            found[words[0]] = _gradient(stops)
        _cache["palettes"] = found
    return {name: p.copy() for name, p in _cache["palettes"].items()}


def base_image(name: str, width: int, height: int) -> Any:
    """zorvane-render's generated sources: flat (128), gradient (down the rows), diagonal."""
    y, x = np.mgrid[0:height, 0:width]
    if name == "flat":
        return np.full((height, width), 128, dtype=np.uint8)
    if name == "gradient":
        if height < 2:
            return np.full((height, width), 128, dtype=np.uint8)
        return (255 * y // (height - 1)).astype(np.uint8)
    if name == "diagonal":
        return ((x + y) * 255 // max(1, width + height - 2)).astype(np.uint8)
    raise ValueError("source=%r: expected an array, a value, or flat, gradient or diagonal" % (name,))
