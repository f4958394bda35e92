#!/usr/bin/env python3
"""Keeps the layers apart: reads every #include of engine/, gamedata/, server/ and src/, and the
libraries each CMake target links, and names every file and line (or target) that reaches a
layer it may not use. The README's "Layout" section describes the same rules.

    check_layers.py [--root DIR] [--links FILE]

FILE lists "target: lib;lib;..." lines, as the build writes them to layer_links.txt.
Exit status 1 when anything breaks a rule.
"""

import argparse
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".cpp", ".cc")

# The C++ and C standard library headers, and nothing else: all that gamedata/ may include.
STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution expected filesystem format forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory
memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())

# Where each layer's code looks for quoted includes, after the including file's own folder.
SEARCH = {
    "engine": [""],
    "gamedata": [""],
    "server": ["server", ""],
    "src": ["src", ""],
}
# Every place an include could come from, to name what a stray include reaches for.
ANYWHERE = ["src", "server", ""]


def layer_of(rel: str) -> str:
    """engine, gamedata, server, src/<subsystem>, or the top folder for anything else."""
    parts = rel.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return "src/" + parts[1]
    return parts[0]


def forbidden(src_layer: str, target_layer: str) -> bool:
    if src_layer == "engine":
        return target_layer in ("server", "gamedata") or target_layer.startswith("src")
    if src_layer == "gamedata":
        return target_layer != "gamedata"
    if src_layer == "server":
        return target_layer.startswith("src")
    if src_layer == "src/core":
        return target_layer in ("src/features", "src/ui", "src/entry", "src/battle", "src/app")
    if src_layer.startswith("src"):
        # The client shares only gamedata/ with the server; only app/ sees the composition root.
        return target_layer == "server" or (target_layer == "src/app" and src_layer != "src/app")
    return False


def resolve(root: Path, including: Path, name: str, quoted: bool, top: str):
    """The repository file an include names, as the compiler would find it, or None."""
    dirs = ([including.parent] if quoted else []) + [root / d for d in SEARCH[top]]
    for d in dirs:
        p = d / name
        if p.is_file():
            return p
    # Not on this layer's path (the build would fail too): name what it reaches for.
    for d in ANYWHERE:
        p = root / d / name
        if p.is_file():
            return p
    return None


def check_includes(root: Path):
    problems = []
    for top in SEARCH:
        base = root / top
        if not base.is_dir():
            continue
        for f in sorted(base.rglob("*")):
            if f.suffix not in SOURCES or not f.is_file():
                continue
            rel = f.relative_to(root).as_posix()
            here = layer_of(rel)
            for n, line in enumerate(f.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quoted, name = m.group(1) == '"', m.group(2)
                target = resolve(root, f, name, quoted, top)
                if target is None:
                    if here == "gamedata" and (quoted or name not in STANDARD):
                        shown = f'"{name}"' if quoted else f"<{name}>"
                        problems.append(f"{rel}:{n}: gamedata/ may include only the standard "
                                        f"library, not {shown}")
                    continue
                trel = target.resolve().relative_to(root.resolve()).as_posix()
                there = layer_of(trel)
                if forbidden(here, there):
                    problems.append(f"{rel}:{n}: {here}/ may not include {trel} ({there}/)")
    return problems


# The project libraries each layer's targets may link.
LINKS = {
    "xx_gamedata": set(),
    "xx_engine": set(),
    "xx_engine_sdl": {"xx_engine"},
    "xx_data": {"xx_gamedata"},
    "xx_net": set(),
    "xx_core": {"xx_engine", "xx_data", "xx_net"},
    "xx_game": {"xx_core"},
    "xx_app": {"xx_game"},
    "xx_server": {"xx_gamedata"},
    "xiuxian": {"xx_app", "xx_engine_sdl"},
    "xiuxian-server": {"xx_server"},
}


def check_links(path: Path):
    problems = []
    for n, line in enumerate(path.read_text().splitlines(), 1):
        if ":" not in line:
            continue
        target, libs = line.split(":", 1)
        target = target.strip()
        if target not in LINKS:
            continue
        for lib in filter(None, (x.strip() for x in libs.split(";"))):
            lib = re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", lib)
            if (lib.startswith("xx_") or lib.startswith("xiuxian")) and lib not in LINKS[target]:
                problems.append(f"{path.name}:{n}: target {target} may not link {lib}")
    return problems


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=str(Path(__file__).resolve().parent.parent))
    ap.add_argument("--links", help="the build's layer_links.txt")
    args = ap.parse_args()
    root = Path(args.root)
    problems = check_includes(root)
    if args.links:
        problems += check_links(Path(args.links))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} layer rule(s) broken; see the README's Layout section")
        return 1
    print("layers: every include and link within its layer's rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
