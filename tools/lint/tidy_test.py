#!/usr/bin/env python3
"""The lint driver on a small tree: a batch whose sources clash still reports each source's
finding, once; programs with their own main() share a parse; a clean tree passes.
Usage: tidy_test.py CLANG_TIDY"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
TIDY = sys.argv.pop(1) if len(sys.argv) > 1 else "clang-tidy-14"

# Two sources define the same local helper (they cannot share a parse); one of them moves a
# string and reads it after. Two more are programs of their own.
CLASHING = {
    "src/a.cpp": "namespace {\nint helper() { return 1; }\n}\nint a() { return helper(); }\n",
    "src/b.cpp": (
        "#include <string>\n#include <utility>\nnamespace {\nint helper() { return 2; }\n}\n"
        "int b() {\n    std::string s = \"x\";\n    std::string t = std::move(s);\n"
        "    return helper() + static_cast<int>(s.size() + t.size());\n}\n"
    ),
    "tools/one.cpp": "int main() { return 0; }\n",
    "tools/two.cpp": "int main() { return 1; }\n",
}


class LintBatches(unittest.TestCase):
    def lint(self, sources):
        root = tempfile.mkdtemp(prefix="hr-lint-")
        self.addCleanup(shutil.rmtree, root)
        shutil.copy(os.path.join(REPO, ".clang-tidy"), root)
        db = []
        for rel, text in sources.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(text)
            db.append({"directory": root, "file": rel, "command": "c++ -std=c++20 -Werror -c %s -o x.o" % rel})
        with open(os.path.join(root, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(db, f)
        p = subprocess.run(
            [sys.executable, os.path.join(HERE, "tidy.py"), "--tidy", TIDY, "--root", root, "--jobs", "2",
             "--work-dir", os.path.join(root, "lint"), "--db", os.path.join(root, "compile_commands.json"),
             "--verbose"],
            capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr

    def test_a_clashing_batch_reports_each_finding_once(self):
        code, out = self.lint(CLASHING)
        self.assertEqual(code, 1, out)
        self.assertIn("apart", out, "the two helpers were meant to clash:\n" + out)
        findings = [l for l in out.splitlines() if "[bugprone-use-after-move" in l]
        self.assertEqual(len(findings), 1, out)
        self.assertIn("src/b.cpp:9:", findings[0])
        self.assertIn("1 findings", out)

    def test_a_clean_tree_passes_and_programs_share_a_parse(self):
        clean = dict(CLASHING)
        clean["src/b.cpp"] = "int b() { return 2; }\n"
        code, out = self.lint(clean)
        self.assertEqual(code, 0, out)
        # All four in one parse, the two main()s included.
        self.assertIn("4 sources, 1 clang-tidy runs (0 sources alone)", out)
        self.assertIn("0 findings", out)


if __name__ == "__main__":
    unittest.main()
