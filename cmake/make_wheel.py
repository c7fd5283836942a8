"""Writes the self-contained wheel of the Python package: python/zorvane with the component
library inside it, so that `pip install zorvane-VERSION-TAG.whl` is all a user does.

    make_wheel.py --source SOURCE_DIR --library LIBRARY --name NAME_IN_PACKAGE --tag TAG --out DIR

The wheel's metadata come from python/pyproject.toml; the package's files are python/zorvane's
(*.py and py.typed). Entries are written in a fixed order with a fixed time, so the same inputs
give the same bytes. Prints the wheel's path.
"""
import argparse
import base64
import hashlib
import os
import re
import sys
import tomllib
import zipfile
from pathlib import Path

# Zip times start in 1980; SOURCE_DATE_EPOCH, when set, gives the time instead.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "sha256=" + digest


def metadata(project, readme):
    lines = [
        "Metadata-Version: 2.1",
        "Name: " + project["name"],
        "Version: " + project["version"],
        "Summary: " + project["description"],
        "License: " + project.get("license", {}).get("text", ""),
        "Requires-Python: " + project["requires-python"],
    ]
    lines += ["Requires-Dist: " + dependency for dependency in project.get("dependencies", [])]
    lines += ["Classifier: " + classifier for classifier in project.get("classifiers", [])]
    lines += ["Description-Content-Type: text/markdown", "", readme]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, type=Path, help="the repository")
    parser.add_argument("--library", required=True, type=Path, help="the component library to put inside")
    parser.add_argument("--name", required=True, help="its file name inside the package (libzorvane.so.0)")
    parser.add_argument("--tag", required=True, help="the wheel's tag, e.g. py3-none-linux_x86_64")
    parser.add_argument("--out", required=True, type=Path, help="the directory to write the wheel into")
    args = parser.parse_args()

    python_dir = args.source / "python"
    project = tomllib.loads((python_dir / "pyproject.toml").read_text())["project"]
    name = project["name"]
    version = project.get("version")
    if version is None and "version" in project.get("dynamic", []):
        # The version is the component's, which the package's generated tables carry.
        match = re.search(r'^VERSION = "([^"]+)"$', (python_dir / name / "_abi.py").read_text(), re.M)
        if match is None:
            sys.exit("make_wheel: %s/_abi.py names no VERSION" % name)
        version = match.group(1)
    project = dict(project, version=version)
    readme = (python_dir / project.get("readme", "README.md")).read_text()
    package = python_dir / name

    files = []  # (path in the wheel, bytes, executable)
    for path in sorted(package.iterdir()):
        if path.suffix == ".py" or path.name == "py.typed":
            files.append(("%s/%s" % (name, path.name), path.read_bytes(), False))
    files.append(("%s/%s" % (name, args.name), args.library.read_bytes(), True))
    # The definitions of the defaults, presets and palettes, which the package reads.
    for definition in ("defaults.txt", "presets.txt", "palettes.txt"):
        path = args.source / "tools" / "zorvane-render" / definition
        files.append(("%s/definitions/%s" % (name, definition), path.read_bytes(), False))
    info = "%s-%s.dist-info" % (name, version)
    wheel_text = "Wheel-Version: 1.0\nGenerator: zorvane make_wheel.py\nRoot-Is-Purelib: false\nTag: %s\n" % args.tag
    license_text = (args.source / "LICENSE").read_bytes()
    files += [
        (info + "/METADATA", metadata(project, readme).encode(), False),
        (info + "/WHEEL", wheel_text.encode(), False),
        (info + "/LICENSE", license_text, False),
    ]
    record = "".join("%s,%s,%d\n" % (path, record_hash(data), len(data)) for path, data, _ in files)
    record += info + "/RECORD,,\n"
    files.append((info + "/RECORD", record.encode(), False))

    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = FIXED_TIME
    if epoch:
        import time
        when = time.gmtime(max(int(epoch), 315532800))[:6]
    args.out.mkdir(parents=True, exist_ok=True)
    wheel = args.out / ("%s-%s-%s.whl" % (name, version, args.tag))
    partial = wheel.with_suffix(".whl.partial")
    with zipfile.ZipFile(partial, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for path, data, executable in files:
            entry = zipfile.ZipInfo(path, date_time=when)
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    # Written whole or not at all.
    os.replace(partial, wheel)
    print(wheel)


if __name__ == "__main__":
    sys.exit(main())
