"""scripts/hooks/commit-msg: which subjects it refuses. Characters count, not bytes, so a subject in
Chinese is held to the same length as one in English. Run by ctest (label core)."""

import os
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
HOOK = os.path.join(ROOT, "scripts", "hooks", "commit-msg")


class CommitMsgHook(unittest.TestCase):
    def run_hook(self, message):
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".msg", delete=False) as f:
            f.write(message)
        try:
            return subprocess.run(["sh", HOOK, f.name], capture_output=True, text=True).returncode
        finally:
            os.unlink(f.name)

    def test_subjects(self):
        cases = [
            ("71 characters", "a" * 71 + "\n", 0),
            ("72 characters", "a" * 72 + "\n", 1),
            ("71 Chinese characters (213 bytes)", "读" * 71 + "\n", 0),
            ("72 Chinese characters", "读" * 72 + "\n", 1),
            ("a long body under a short subject", "Short\n\n" + "b" * 300 + "\n", 0),
            ("comment lines before the subject", "# " + "c" * 100 + "\n" + "a" * 72 + "\n", 1),
            ("comment lines are not the subject", "# " + "c" * 100 + "\nShort\n", 0),
        ]
        for name, message, status in cases:
            with self.subTest(name):
                self.assertEqual(self.run_hook(message), status)


if __name__ == "__main__":
    unittest.main()
