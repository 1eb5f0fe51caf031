"""One file through every stage: the library's runs are done (referees.library), each stage compares
what one referee reads with what another does and adds its differences to the file's result."""

import os

from .model import EXTENSIONS, Difference
from .stages import STAGE_MODULES


class Context:
    """What the stages of one file share: the library's runs, the folder of its saves and exports,
    and the reads the stages before have made."""
    def __init__(self, lib, office, work, limits):
        self.lib, self.office, self.work, self.limits = lib, office, work, limits
        self.lo_error = None  # why LibreOffice did not read the file, or None
        self.lo_book = self.lo_calculated = None  # LibreOffice's read of the file, as read and calculated
        self.stop = False  # set by a stage after which nothing more compares
        self.saves = {}  # ext -> the library's save, where it wrote one

    def path(self, name):
        return os.path.join(self.work, name)

    def saved(self, ext):
        """The library's save as .ext when it wrote one."""
        save = self.path("lib." + ext)
        return save if os.path.exists(save) else None


def check_file(fr, lib, office, work, limits):
    ctx = Context(lib, office, work, limits)
    for stage in STAGE_MODULES:
        try:
            stage.run(fr, ctx)
        except Exception as e:
            # A stage that cannot run is an error of its stage, never a pass; the stages after it go on.
            fr.add(stage.STAGE, Difference("stage", "", "%s: %s" % (type(e).__name__, e)), limits)
            ctx.stop = ctx.stop or stage.STAGE == "read"
        if ctx.stop:
            return


def find_files(dirs):
    files = []
    for d in dirs:
        if os.path.isfile(d):
            files.append((d, d))
            continue
        for root, subdirs, names in os.walk(d):
            subdirs.sort()
            for n in sorted(names):
                if n.lower().endswith(EXTENSIONS):
                    p = os.path.join(root, n)
                    files.append((p, os.path.relpath(p, os.path.dirname(os.path.abspath(d)))))
    return files
