#!/usr/bin/env python3
"""The layer check on a small tree: quiet when every rule holds, and each breach named by file
and line (or by target)."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"

CLEAN = {
    "engine/scene.h": '#include <vector>\n#include "engine/math.h"\n',
    "engine/math.h": "#include <cmath>\n",
    "gamedata/catalogue.h": '#include <string>\n',
    "gamedata/formulas.cpp": '#include "gamedata/catalogue.h"\n#include <cstdint>\n',
    "server/game/rules.cpp":
        '#include "gamedata/formulas.h"\n#include "util/log.h"\n#include <asio.hpp>\n',
    "server/util/log.h": "",
    "gamedata/formulas.h": "",
    "src/data/globle.h": '#include "gamedata/catalogue.h"\n',
    "src/core/zhuye.h": '#include "data/globle.h"\n#include "engine/scene.h"\n',
    "src/features/alchemy.h": '#include "core/zhuye.h"\n',
    "src/app/game.cpp": '#include "features/alchemy.h"\n',
}
LINKS = "xx_core: xx_engine;xx_data;xx_net\nxx_server: PkgConfig::SQLITE3;xx_gamedata\n"


def run(files, links=LINKS):
    with tempfile.TemporaryDirectory() as d:
        root = Path(d)
        for rel, text in files.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        (root / "links.txt").write_text(links)
        r = subprocess.run([sys.executable, str(CHECK), "--root", d, "--links",
                            str(root / "links.txt")], capture_output=True, text=True)
        return r.returncode, r.stdout


class LayerCheck(unittest.TestCase):
    def test_a_tree_within_the_rules_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)

    def test_each_breach_is_named_by_file_and_line(self):
        cases = [
            ("engine/scene.h", '#include <vector>\n#include "data/globle.h"\n',
             "engine/scene.h:2: engine/ may not include src/data/globle.h"),
            ("engine/math.h", '#include "gamedata/catalogue.h"\n',
             "engine/math.h:1: engine/ may not include gamedata/catalogue.h"),
            ("engine/math.h", '#include "server/util/log.h"\n',
             "engine/math.h:1: engine/ may not include server/util/log.h"),
            ("server/game/rules.cpp", '#include "data/globle.h"\n',
             "server/game/rules.cpp:1: server/ may not include src/data/globle.h"),
            ("gamedata/catalogue.h", '#include <string>\n#include <sqlite3.h>\n',
             "gamedata/catalogue.h:2: gamedata/ may include only the standard library, "
             "not <sqlite3.h>"),
            ("gamedata/catalogue.h", '#include "engine/math.h"\n',
             "gamedata/catalogue.h:1: gamedata/ may not include engine/math.h"),
            ("src/core/zhuye.h", '#include "ui/panels.h"\n',
             "src/core/zhuye.h:1: src/core/ may not include src/ui/panels.h"),
            ("src/core/zhuye.h", '#include "battle/board.h"\n',
             "src/core/zhuye.h:1: src/core/ may not include src/battle/board.h"),
            ("src/core/zhuye.h", '#include "features/alchemy.h"\n',
             "src/core/zhuye.h:1: src/core/ may not include src/features/alchemy.h"),
        ]
        extra = {"src/ui/panels.h": "", "src/battle/board.h": ""}
        for rel, text, want in cases:
            with self.subTest(want=want):
                code, out = run({**CLEAN, **extra, rel: text})
                self.assertEqual(code, 1, out)
                self.assertIn(want, out)

    def test_a_library_linking_above_its_layer_is_named(self):
        code, out = run(CLEAN, LINKS + "xx_core: xx_engine;xx_game\n")
        self.assertEqual(code, 1, out)
        self.assertIn("target xx_core may not link xx_game", out)


if __name__ == "__main__":
    unittest.main()
