#!/usr/bin/env python3
"""check_readme.py SOURCE BUILD WORK REFERENCE

Runs every code block of SOURCE/README.md as it stands, in order, as a user at the top of the
repository would, and fails naming the README line that did not work.

A new directory outside the build tree becomes a stand-in for the top of the repository:
`build/native` there is a link to the build tree BUILD (a link inside BUILD would make a cycle
of the paths that cpack walks), `examples` and `scripts` are links to the source's, `python` a
copy of the source's (pip builds in the directory it installs from). The README's install prefix
/opt/zorvane becomes a directory in it. It is removed after a run that passed; the session's
output goes to WORK/session.log.

- ```sh blocks: every command runs in one bash session (set -e), except those that build or test
  this very tree (`scripts/...`, `cmake --preset ...`, `cmake --build build/native ...`), which are
  only checked to exist: the script is executable, the preset is in CMakePresets.json.
- ```cpp and ```cmake blocks: the file named in backquotes in the text before the block
  (`examples/linked/host.cpp`) must hold exactly the block, so the commands that build it build
  what the README shows.
- ```python blocks run in that session with the virtual environment's interpreter the README
  makes (env/bin/python3); a ```text block right after one is what it must print.
The session runs with Debian's PATH and none of the caller's ZORVANE_, PKG_CONFIG, PYTHON, PIP_
or LD_ variables. After it, the frame.pgm that the README's hosts wrote must have the pixels of
REFERENCE, the example host's frame.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PREFIX = "/opt/zorvane"


class Block:
    def __init__(self, language, first_line, lines, before):
        self.language = language
        self.first_line = first_line  # README line number of the block's first content line
        self.lines = lines
        self.before = before  # the README text since the previous block

    @property
    def text(self):
        return "".join(line + "\n" for line in self.lines)


def read_blocks(readme):
    blocks, before, lines, language, start = [], [], None, None, 0
    for number, line in enumerate(readme.read_text(encoding="utf-8").split("\n"), start=1):
        fence = re.match(r"^```(\S*)\s*$", line)
        if lines is None:
            if fence:
                lines, language, start = [], fence.group(1), number + 1
            else:
                before.append(line)
        elif fence and not fence.group(1):
            blocks.append(Block(language, start, lines, "\n".join(before)))
            lines, before = None, []
        else:
            lines.append(line)
    if lines is not None:
        sys.exit("README.md:%d: a code block is not closed" % (start - 1))
    return blocks


def commands(block):
    """(README line, command) for each command of a shell block, continuation lines joined."""
    pending, first = "", None
    for offset, line in enumerate(block.lines):
        if first is None:
            first = block.first_line + offset
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        command = (pending + line).strip()
        pending, start, first = "", first, None
        if command and not command.startswith("#"):
            yield start, command


def builds_this_tree(command, source):
    """Why a command is not run here (None: it is run), after checking what it names."""
    words = shlex.split(command, comments=True)
    if words[0].startswith("scripts/"):
        script = source / words[0]
        if not (script.is_file() and os.access(script, os.X_OK)):
            return "FAIL: %s is not an executable script" % words[0]
        return "builds or tests this tree"
    if words[:2] == ["cmake", "--preset"]:
        presets = json.loads((source / "CMakePresets.json").read_text())["configurePresets"]
        if words[2] not in {p["name"] for p in presets}:
            return "FAIL: no configure preset %r" % words[2]
        return "configures and builds this tree"
    if words[:3] == ["cmake", "--build", "build/native"]:
        return "builds this tree"
    return None


def main(source, build, log_dir, reference):
    source, build, log_dir = Path(source).resolve(), Path(build).resolve(), Path(log_dir).resolve()
    log_dir.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="zorvane-readme-"))
    result = run_readme(source, build, work, reference, log_dir / "session.log")
    if result == 0:
        shutil.rmtree(work)
    else:
        print("the README's stand-in repository is kept in %s" % work, file=sys.stderr)
    return result


def broken_links(source):
    """Links and pictures of the README (and of the docs pages it links) to files that do not exist."""
    broken, pages, seen = [], [source / "README.md"], set()
    while pages:
        page = pages.pop()
        if page in seen:
            continue
        seen.add(page)
        for number, line in enumerate(page.read_text(encoding="utf-8").split("\n"), start=1):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                    continue
                path = (page.parent / target.split("#", 1)[0]).resolve()
                if not path.exists():
                    broken.append("%s:%d: %s does not exist" % (page.relative_to(source), number, target))
                elif path.suffix == ".md":
                    pages.append(path)
    return broken


def run_readme(source, build, work, reference, log):
    blocks = read_blocks(source / "README.md")
    (work / "build").mkdir(parents=True)
    (work / "build" / "native").symlink_to(build)
    for name in ("examples", "scripts"):
        (work / name).symlink_to(source / name)
    shutil.copytree(source / "python", work / "python", ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    prefix = str(work / "opt" / "zorvane")

    failures = broken_links(source)
    # A bound on memory, so that a runaway command fails instead of starving the machine.
    # set -P: `cd build/native` goes to the build tree itself, not a path through the link, which
    # cpack and a CMake re-run would take as the build directory.
    script = ["set -eo pipefail -P", "ulimit -v 8000000", "trap 'echo \"README.md:$readme_line: exit status $?\" >&2' ERR"]
    expected_output = []  # (README line, output file, expected text)
    for i, block in enumerate(blocks):
        if block.language in ("cpp", "cmake"):
            named = re.findall(r"`([^`\s]+\.(?:cpp|h)|[^`\s]*CMakeLists\.txt)`", block.before)
            if not named:
                failures.append("README.md:%d: a %s block names no file before it" % (block.first_line, block.language))
                continue
            path = source / named[-1]
            if not path.is_file() or path.read_text(encoding="utf-8") != block.text:
                failures.append("README.md:%d: the %s block is not %s as it stands" % (block.first_line, block.language,
                                                                                      named[-1]))
        elif block.language == "sh":
            for line, command in commands(block):
                reason = builds_this_tree(command, source)
                if reason is not None:
                    if reason.startswith("FAIL"):
                        failures.append("README.md:%d: %s" % (line, reason[6:]))
                    print("README.md:%d: not run (%s): %s" % (line, reason, command))
                    continue
                script.append("readme_line=%d" % line)
                script.append("echo '+ %s' >&2" % command.replace("'", "'\\''"))
                script.append(command.replace(PREFIX, prefix))
        elif block.language == "python":
            output = work / ("python-%d.out" % block.first_line)
            script.append("readme_line=%d" % block.first_line)
            script.append("env/bin/python3 - >'%s' <<'README_PYTHON_BLOCK'\n%sREADME_PYTHON_BLOCK" % (output, block.text))
            follows = blocks[i + 1] if i + 1 < len(blocks) else None
            if follows is not None and follows.language == "text":
                expected_output.append((block.first_line, output, follows.text))
        elif block.language == "text":
            pass  # the output of the block before it
        else:
            failures.append("README.md:%d: a code block of unknown kind %r" % (block.first_line, block.language))

    # A Debian user's shell: the system's programs first (python3 is Debian's, with its NumPy),
    # nothing of this build's or this machine's own Python, pip or library settings.
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("ZORVANE_", "PKG_CONFIG", "PYTHON", "PIP_", "VIRTUAL_ENV", "LD_"))}
    env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin"
    run = subprocess.run(["bash", "-c", "\n".join(script) + "\n"], cwd=work, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    log.write_text(run.stdout)
    print(run.stdout)
    if run.returncode != 0:
        failures.append("the README's commands stopped (above)")
    else:
        for line, output, text in expected_output:
            got = output.read_text()
            if got != text:
                failures.append("README.md:%d: the Python block printed\n%s\ninstead of\n%s" % (line, got, text))
        frame = work / "frame.pgm"
        if not frame.exists():
            failures.append("no host of the README wrote frame.pgm")
        else:
            same = subprocess.run([sys.executable, str(Path(__file__).with_name("same_frame.py")), str(frame), reference],
                                  stdout=subprocess.PIPE, text=True)
            if same.returncode != 0:
                failures.append("%s: %s" % (frame.relative_to(work), same.stdout.strip()))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
